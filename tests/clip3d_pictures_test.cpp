// Single-picture parsers (PGM and raster frames) and the numbered sequences built from them: sizes,
// depths, byte order, and the errors of broken, missing and mismatched frames.
#include <gtest/gtest.h>

#include "clip_error_text.h"
#include "frame_pattern.h"
#include "image_sequence.h"
#include "pgm_format.h"
#include "process_runner.h"
#include "raster_fixture.h"
#include "raster_format.h"

using namespace clip3d;

namespace {

// The parser is given the fixed name "pic", which the raster cases below expect in front of some
// of their messages.
std::string Error_Of(Gray_Parser parse, const std::string &bytes) {
  return Clip_Error_Text([&] { parse(bytes, "pic"); });
}

} // namespace

TEST(PGM, ReadsEightAndSixteenBitsWithComments) {
  // The length 29 counts 26 bytes of header, comment line included, and the three samples.
  const Gray_Image a = Parse_PGM(std::string("P5\n# made by hand\n3 1\n255\n\x01\x02\xff", 29), "a");
  EXPECT_EQ(a.width, 3);
  EXPECT_EQ(a.height, 1);
  EXPECT_EQ(a.depth, 8);
  EXPECT_EQ(a.samples, (std::vector<uint16_t>{1, 2, 255}));
  // A maximum above 255 takes two bytes a sample, high byte first: 0x01 0x02 is 1 * 256 + 2 = 258,
  // where the other order would give 513. Here single spaces part the header fields, not line
  // ends.
  const Gray_Image b = Parse_PGM(std::string("P5 1 2 4095\n\x0f\xff\x01\x02", 16), "b");
  EXPECT_EQ(b.depth, 12);
  EXPECT_EQ(b.samples, (std::vector<uint16_t>{4095, 258}));
}

TEST(PGM, WrittenPicturesReadBack) {
  for (int depth : {8, 10, 16}) {
    // The third sample is the largest the depth holds (255, 1023, 65535); the others fit in 8
    // bits, so one list serves all three depths.
    const std::vector<uint16_t> samples = {0, 1, static_cast<uint16_t>((1u << depth) - 1), 77, 200, 3};
    const Gray_Image image = Parse_PGM(PGM_Bytes(3, 2, depth, samples), "p");
    EXPECT_EQ(image.depth, depth);
    EXPECT_EQ(image.samples, samples);
  }
}

TEST(PGM, DepthFollowsTheMaximumValue) {
  // Bit counts without a depth of their own go up to the next one: 2047 needs 11 bits and gives
  // 12, 8191 needs 13 and gives 14, 32767 needs 15 and gives 16. Nothing goes below 8.
  const std::pair<unsigned, int> cases[] = {{1, 8}, {255, 8}, {256, 9}, {1023, 10}, {2047, 12}, {4095, 12},
                                            {8191, 14}, {16383, 14}, {32767, 16}, {65535, 16}};
  for (const auto &c : cases) EXPECT_EQ(Depth_For_Max(c.first), c.second) << c.first;
}

TEST(PGM, RefusesBrokenPictures) {
  // Each literal becomes a string that ends at its first zero byte, so the samples here must not
  // be \x00. The 9000 wide picture has no samples yet must fail as too large, so the size is
  // checked before the data. With maximum 300 the single sample needs two bytes and has one.
  const std::pair<std::string, const char *> cases[] = {
      {"P6\n1 1\n255\n\x01", "not a binary PGM"},
      {"", "not a binary PGM"},
      {"P5\n1 1\n0\n\x01", "broken PGM header"},
      {"P5\n1 1\n65536\n\x01\x01", "broken PGM header"},
      {"P5\n1 1\n255", "broken PGM header"},
      {"P5\n2 2\n255\n\x01\x02\x03", "samples cut short"},
      {"P5\n9000 1\n255\n", "too large"},
      {"P5\n99999999999 1\n255\n", "broken PGM header"},
      {"P5\n1 1\n300\n\x01", "samples cut short"},
  };
  for (const auto &c : cases) {
    const std::string message = Error_Of(Parse_PGM, c.first);
    EXPECT_NE(message.find(c.second), std::string::npos) << c.first << " -> " << message;
  }
}

TEST(Raster, ReadsFramesAsEnc3dWritesThem) {
  for (int bytes : {1, 2})
    for (bool colormap : {true, false}) {
      // Two-byte values stop at 4095, yet the depth expected below is 16: a raster's depth follows
      // its bytes per sample, not its largest value. The samples must also come out the same with
      // and without a colormap.
      const std::vector<unsigned> values = Test_Pattern(5, 3, 0, bytes == 2 ? 4095 : 255);
      const Gray_Image image = Parse_Raster(Raster_Bytes(5, 3, bytes, values, colormap), "r");
      EXPECT_EQ(image.depth, 8 * bytes);
      EXPECT_EQ(std::vector<unsigned>(image.samples.begin(), image.samples.end()), values);
    }
}

TEST(Raster, RefusesBrokenFrames) {
  const std::string good = Raster_Bytes(4, 2, 1, Test_Pattern(4, 2, 0, 255));
  Raster_Header_Words deep = Standard_Header(4, 2, 1, false);
  // The case gives this header 4 * 2 * 3 = 24 bytes of data, the right amount for 24 bits, so only
  // the depth can be at fault.
  deep.depth = 24;
  Raster_Header_Words huge_map = Standard_Header(4, 2, 1, false);
  huge_map.maptype = 1;
  // The map claims far more bytes than the 8 that follow the header.
  huge_map.maplength = 0x7fffffffu;
  Raster_Header_Words wide = Standard_Header(4, 2, 1, false);
  // This width turns negative if it is read as a signed 32-bit number.
  wide.width = 0x80000000u;
  const std::pair<std::string, const char *> cases[] = {
      {good.substr(0, 20), "pic: raster frame header cut short"},
      {"x" + good.substr(1), "pic: raster frame: is not a raster file"},
      {good.substr(0, good.size() - 1), "cannot read"},
      {good + "z", "larger than"},
      {Header_Bytes(deep) + std::string(24, 'a'), "depth 24"},
      {Header_Bytes(huge_map) + std::string(8, 'a'), "colormap longer"},
      {Header_Bytes(wide) + std::string(8, 'a'), "outside 1x1"},
  };
  for (const auto &c : cases) {
    const std::string message = Error_Of(Parse_Raster, c.first);
    EXPECT_NE(message.find(c.second), std::string::npos) << c.second << " -> " << message;
  }
}

TEST(Frame_Pattern, MakesAndRecognisesNames) {
  const Frame_Pattern p("dir/f%03d.pgm");
  EXPECT_EQ(p.name(7), "dir/f007.pgm");
  // The 3 in %03d is a least width, so larger numbers simply grow longer.
  EXPECT_EQ(p.name(1234), "dir/f1234.pgm");
  EXPECT_EQ(p.number_of("f007.pgm"), 7);
  // A name counts only if the pattern would write it just so: 7 is written f007, not f7. Names are
  // passed without the directory.
  EXPECT_EQ(p.number_of("f7.pgm"), -1);
  EXPECT_EQ(p.number_of("f007.pgmx"), -1);
  EXPECT_EQ(p.number_of("f0a7.pgm"), -1);
  EXPECT_EQ(Frame_Pattern("100%%_%d").name(3), "100%_3");
  EXPECT_EQ(Frame_Pattern("x%4d").name(3), "x   3");
  // Refused are patterns with no number, two numbers, another conversion, a lone percent sign, or
  // the number in the directory part.
  for (const char *bad : {"f.pgm", "f%s.pgm", "f%d_%d.pgm", "d%d/f.pgm", "f%", "f%x"})
    EXPECT_THROW(Frame_Pattern{bad}, Usage_Error) << bad;
}

TEST(Image_Sequence, ReadsConsecutiveFramesAndRefusesGapsAndMismatches) {
  const std::string dir = Make_Temp_Dir("clip3d_seq");
  const std::string pattern = dir + "/f%02d.pgm";
  const Frame_Pattern names(pattern);
  // Numbering starts at 3 to show that a sequence may begin at any number its files have.
  for (int n = 3; n <= 5; ++n) Write_File(names.name(n), PGM_Bytes(2, 1, 8, {static_cast<uint16_t>(n), 9}));
  // The pattern writes 4 as f04.pgm, so this file must be passed over; the count of 3 below would
  // show it if it were taken.
  Write_File(dir + "/f4.pgm", "not a frame of the pattern");
  {
    Image_Sequence seq(names, 0, Parse_PGM, pattern);
    EXPECT_EQ(seq.total_frames(), 3);
    Frame frame = Blank_Frame(seq.format());
    for (uint16_t n = 3; n <= 5; ++n) {
      ASSERT_TRUE(seq.next(frame));
      EXPECT_EQ(frame.planes[0][0], n);
    }
    EXPECT_FALSE(seq.next(frame));
  }
  // With frames 3, 4, 5 and 7 present, the constructor itself must report number 6, before any
  // frame is asked for.
  Write_File(names.name(7), PGM_Bytes(2, 1, 8, {1, 2}));
  try {
    Image_Sequence seq(names, 0, Parse_PGM, pattern);
    ADD_FAILURE() << "a gap was accepted";
  } catch (const Clip_Error &e) {
    EXPECT_NE(std::string(e.what()).find("f06.pgm: frame missing"), std::string::npos) << e.what();
  }
  // This fills the gap with a picture of another width, so construction now succeeds and the
  // mismatch shows only when the fourth frame is read.
  Write_File(names.name(6), PGM_Bytes(3, 1, 8, {1, 2, 3}));
  Image_Sequence seq(names, 0, Parse_PGM, pattern);
  Frame frame = Blank_Frame(seq.format());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(seq.next(frame));
  try {
    seq.next(frame);
    ADD_FAILURE() << "a frame of another size was accepted";
  } catch (const Clip_Error &e) {
    EXPECT_NE(std::string(e.what()).find("f06.pgm: frame is 3x1 8-bit, the first frame 2x1"), std::string::npos)
        << e.what();
  }
  EXPECT_THROW(Image_Sequence(Frame_Pattern(dir + "/none%d"), 0, Parse_PGM, "none"), Clip_Error);
}
