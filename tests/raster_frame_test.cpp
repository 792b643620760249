// Parsing raster frame files in memory: the forms other tools write (run-length bodies, odd widths with
// rows padded to 16 bits, old and RGB-ordered types, gray colormaps) give exactly the values of the
// plain file, and every header the reader does not take is refused with a message naming the file.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lossy_gray/codec.h"
#include "raster_fixture.h"
#include "raster_frame.h"

using namespace lossy_gray::detail;

namespace {

// The tests assemble whole raster files as strings, give them to the two parsing functions through
// Parse, and compare the result with the values the file was built from; no file on disk is
// involved. The header is parsed first, because the pixel step works from the frame it returns.
// Forms holds the variants that must read like a plain file, and Refused holds a table of faulty
// files, each with the exact text of the error that must be thrown.
constexpr int W = 65, H = 64; // odd width: 1-byte rows get a padding byte

// Sun run-length code of `raw`: runs of three or more, and every escape byte, as escape sequences.
std::string Run_Length(const std::string &raw) {
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    // The length of the run starting at i. It stops at 256 because the count byte stores n - 1, at
    // most 255; a longer run goes on as a new one.
    size_t n = 1;
    while (i + n < raw.size() && raw[i + n] == raw[i] && n < 256) ++n;
    // A run of two would grow from two bytes to three, so it stays plain. The byte 0x80 can never
    // stand plain, since a decoder would take it for the start of an escape.
    if (n >= 3 || raw[i] == '\x80') {
      // A lone 0x80 is coded as 80 00. Everything else is 80, n - 1, value: five bytes 07 become
      // 80 04 07, and two bytes 80 become 80 01 80.
      if (n == 1) {
        out += "\x80";
        out += '\0';
      } else {
        out += '\x80';
        out += static_cast<char>(n - 1);
        out += raw[i];
      }
    } else {
      out.append(n, raw[i]);
    }
    i += n;
  }
  return out;
}

// Pixel bytes with each row padded to an even byte count.
std::string Padded_Rows(const std::vector<unsigned> &v, int width, int height, int bytes) {
  std::string out;
  for (int y = 0; y < height; ++y) {
    std::string row = Pixel_Bytes(std::vector<unsigned>(v.begin() + y * width, v.begin() + (y + 1) * width), bytes);
    // Only 1-byte pixels in an odd width need this: 65 pixels become 66 bytes, while rows of
    // 2-byte pixels are even already.
    if (row.size() % 2 != 0) row += '\0';
    out += row;
  }
  return out;
}

// Values with long runs and the escape byte 0x80, so that a run-length code has both.
std::vector<unsigned> Runs_Pattern(int width, int height, unsigned max_value) {
  std::vector<unsigned> v(static_cast<size_t>(width) * height);
  // Every fifth stretch of 7 pixels is 0x80, and the values between change every 13 pixels.
  // Indices 0 to 6 give 0x80, 7 to 12 give 0, 13 to 25 give 37, 26 to 34 give 74, and 35 to 41
  // give 0x80 again.
  for (size_t i = 0; i < v.size(); ++i) v[i] = (i / 7) % 5 == 0 ? 0x80 : ((i / 13) * 37) % (max_value + 1);
  return v;
}

std::string Map_Of(const std::vector<unsigned> &r, const std::vector<unsigned> &g, const std::vector<unsigned> &b) {
  std::string out;
  // The file stores the whole red table, then the green, then the blue, not one triple per entry.
  for (const auto *t : {&r, &g, &b})
    for (unsigned x : *t) out += static_cast<char>(x);
  return out;
}

// The name "f" is what the expected messages contain. Either step may throw, and the error passes
// on to the test.
std::vector<uint16_t> Parse(const std::string &file, int bytes) {
  const Raster_Frame f = Parse_Raster_Header(reinterpret_cast<const unsigned char *>(file.data()), file.size(),
                                             "f", bytes);
  std::vector<uint16_t> out(static_cast<size_t>(f.width) * f.height);
  Parse_Raster_Pixels(f, bytes, out.data());
  return out;
}

// type goes into the header's type word; 2 also makes the test run-length code the body. padded
// gives each row an even byte count before any coding.
struct Form {
  const char *name;
  int width;
  int bytes;
  int type;
  bool padded;
};

class Forms : public ::testing::TestWithParam<Form> {};

TEST_P(Forms, GiveThePlainFilesValues) {
  const Form c = GetParam();
  const std::vector<unsigned> v = Runs_Pattern(c.width, H, c.bytes == 1 ? 255 : 65535);
  Raster_Header_Words w = Standard_Header(c.width, H, c.bytes, c.bytes == 1);
  w.type = static_cast<uint32_t>(c.type);
  // Padding comes before the run-length coding because the padding bytes are part of the coded
  // data. Runs may therefore continue across the end of a row.
  std::string body = c.padded ? Padded_Rows(v, c.width, H, c.bytes) : Pixel_Bytes(v, c.bytes);
  if (c.type == 2) body = Run_Length(body);
  // The padded and unpadded files have the same header words, so only the amount of data tells
  // them apart: 65 x 64 = 4160 bytes against 66 x 64 = 4224.
  const std::string file = Header_Bytes(w) + (c.bytes == 1 ? Gray_Colormap() : "") + body;
  const std::vector<uint16_t> got = Parse(file, c.bytes);
  ASSERT_EQ(got.size(), v.size());
  for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(got[i], v[i]) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(Files, Forms,
                         ::testing::Values(Form{"plain_odd", W, 1, 1, false}, Form{"padded_odd", W, 1, 1, true},
                                           Form{"rle_even", 64, 1, 2, false}, Form{"rle_padded_odd", W, 1, 2, true},
                                           Form{"rle_unpadded_odd", W, 1, 2, false},
                                           Form{"old_type", W, 1, 0, false}, Form{"rgb_type", 64, 1, 3, false},
                                           Form{"rle_two_bytes", W, 2, 2, false},
                                           Form{"two_bytes_odd", W, 2, 1, false}),
                         [](const ::testing::TestParamInfo<Form> &i) { return std::string(i.param.name); });

TEST(GrayColormap, OtherThanTheIdentityIsApplied) {
  std::vector<unsigned> ramp(256), inverted(256);
  for (unsigned i = 0; i < 256; ++i) {
    ramp[i] = i;
    inverted[i] = 255 - i;
  }
  const std::vector<unsigned> v = Test_Pattern(64, H, 0, 255);
  const std::string header = Header_Bytes(Standard_Header(64, H, 1, true));
  std::vector<uint16_t> got = Parse(header + Map_Of(inverted, inverted, inverted) + Pixel_Bytes(v, 1), 1);
  // Pixel value 0 must come out as 255, so a reader that skipped the map and returned the stored
  // bytes would fail.
  for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(got[i], 255 - v[i]);
  // A short map of four levels, as a 2-bit palette writer gives.
  Raster_Header_Words w = Standard_Header(64, H, 1, true);
  // Three tables of 4 entries. The pixels start 12 bytes after the header, and index 2 stands for
  // 170.
  w.maplength = 12;
  const std::vector<unsigned> levels = {0, 85, 170, 255};
  std::vector<unsigned> index(v.size());
  // The remainder keeps each index within the four entries; an index beyond the map is refused.
  for (size_t i = 0; i < v.size(); ++i) index[i] = v[i] % 4;
  got = Parse(Header_Bytes(w) + Map_Of(levels, levels, levels) + Pixel_Bytes(index, 1), 1);
  for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(got[i], levels[index[i]]);
}

struct Bad {
  const char *name;
  std::string file;
  int bytes;
  std::string message;
};

class Refused : public ::testing::TestWithParam<Bad> {};

TEST_P(Refused, WithItsMessage) {
  const Bad c = GetParam();
  try {
    Parse(c.file, c.bytes);
    // FAIL records the failure and returns, so a file that is accepted cannot pass by never
    // reaching the catch.
    FAIL() << "accepted";
  } catch (const lossy_gray::Error &e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
}

// A pointer to member lets one helper change whichever header word a case needs. The other words
// describe a 64 x 64 frame without a map, so the changed word is what the reader must object to.
Raster_Header_Words Header_With(uint32_t Raster_Header_Words::*field, uint32_t value, int bytes = 1) {
  Raster_Header_Words w = Standard_Header(64, H, bytes, false);
  w.*field = value;
  return w;
}

std::string Frame_With(uint32_t Raster_Header_Words::*field, uint32_t value) {
  return Header_Bytes(Header_With(field, value)) + Pixel_Bytes(Test_Pattern(64, H, 0, 255), 1);
}

std::string With_Map(const std::string &map, uint32_t maptype = 1) {
  Raster_Header_Words w = Standard_Header(64, H, 1, true);
  w.maptype = maptype;
  // The length follows the map actually given, so a case can pass 767 bytes and reach the check
  // for three equal tables.
  w.maplength = static_cast<uint32_t>(map.size());
  return Header_Bytes(w) + map + Pixel_Bytes(Test_Pattern(64, H, 0, 255), 1);
}

std::vector<Bad> Bad_Files() {
  const std::string plain = Frame_With(&Raster_Header_Words::type, 1);
  std::vector<unsigned> r(256), g(256);
  for (unsigned i = 0; i < 256; ++i) r[i] = g[i] = i;
  std::vector<unsigned> b = g;
  // Blue differs from red and green in a single entry, so every entry of all three tables has to
  // be compared to see that the map is not gray.
  b[9] = 10;
  const std::string rle_header = Header_Bytes(Header_With(&Raster_Header_Words::type, 2));
  const std::string pixels = Run_Length(Pixel_Bytes(Test_Pattern(64, H, 0, 255), 1));
  // 767 is not divisible by 3. The two-entry map allows only indices 0 and 1. The cut run ends
  // after its count, without a value; the long one adds a run of three after the last pixel; the
  // short one codes 4095 of the 4096 pixels. The map cut at 500 bytes keeps 468 of its 768. The
  // "a" is a literal of its own because directly after \x02 it would be read as another
  // hexadecimal digit.
  return {
      {"magic", Frame_With(&Raster_Header_Words::magic, 0x59a66a94), 1, "< Image_BW > f is not a raster file (wrong magic number)"},
      {"depth24", Frame_With(&Raster_Header_Words::depth, 24), 1, "< Image_BW > f has depth 24: depths 8 and 16 are read"},
      {"depth32", Frame_With(&Raster_Header_Words::depth, 32), 1, "< Image_BW > f has depth 32: depths 8 and 16 are read"},
      {"depth1", Frame_With(&Raster_Header_Words::depth, 1), 1, "< Image_BW > f has depth 1: depths 8 and 16 are read"},
      {"depth8_as_two_bytes", plain, 2, "< Image_BW > f has depth 8, not 16 for 2 byte(s) per pixel"},
      {"depth16_as_one_byte", Frame_With(&Raster_Header_Words::depth, 16), 1, "< Image_BW > f has depth 16, not 8 for 1 byte(s) per pixel"},
      {"type4", Frame_With(&Raster_Header_Words::type, 4), 1, "< Image_BW > f has raster type 4: types 0 to 3 are read"},
      {"colour_map", With_Map(Map_Of(r, g, b)), 1, "< Image_BW > f has a colour colormap: only gray ones are read"},
      {"uneven_map", With_Map(std::string(767, 'x')), 1, "< Image_BW > f has a colormap that is not three equal tables"},
      {"raw_map", With_Map(std::string(768, 'x'), 2), 1, "< Image_BW > f has colormap type 2: only type 1 is read"},
      {"beyond_map", With_Map(Map_Of({9, 8}, {9, 8}, {9, 8})), 1, "< Image_BW > f has a pixel value beyond its colormap"},
      {"rle_cut_in_run", rle_header + pixels.substr(0, 100) + "\x80\x05", 1, "< Image_BW > cannot read from file"},
      {"rle_too_long", rle_header + pixels + "\x80\x02" + "a", 1, "< Image_BW > larger than specified dimension"},
      {"rle_short", rle_header + Run_Length(Pixel_Bytes(Test_Pattern(64, H, 0, 255), 1).substr(1)), 1, "< Image_BW > cannot read from file"},
      {"map_beyond_file", With_Map(Map_Of(r, g, g)).substr(0, 500), 1, "< Image_BW > cannot read from file"},
      {"short_header", plain.substr(0, 31), 1, "Error: In Reading Header"},
  };
}

// The case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, Refused, ::testing::ValuesIn(Bad_Files()),
                         [](const ::testing::TestParamInfo<Bad> &i) { return std::string(i.param.name); });

} // namespace
