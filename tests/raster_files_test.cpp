// Raster frame files: header and colormap reading, header making, round trips of whole sequences
// against independently built files, rounding of written pixels, frame names, and every read and write
// failure with its exact text and exit status.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exact_text.h"
#include "volume.h"
#include "sequence_output.h"
#include "written_pixels.h"
#include "process_runner.h"
#include "raster_fixture.h"
#include "raster_volume.h"

using namespace lossy_gray::detail;

namespace {

// The tests build raster files with the fixture helpers, run the reading and writing functions on
// them, and compare pixel values, file bytes and printed text with separately made expectations. A
// sequence is read through Load, which takes the size from the first frame before the pixels are
// read, and written by passing Written_Pixels of the volume to Write_Sequence. Failures end the
// process, so they run inside EXPECT_PROGRAM_EXIT, which checks the exit status and the exact
// text. Where that text goes to standard output, the statement first calls Stdout_Into_Stderr so
// that the text can be matched.
const std::string Read_Failure = Error_Report("< Image_BW > cannot read from file");
// Expected when data remain after the last pixel, even a single byte.
const std::string Larger_Failure = Error_Report("< Image_BW > larger than specified dimension");
const std::string Write_Failure = Error_Report("< Image_BW > cannot write to file");

// Reads frames first..last of keyword into img, as the encoder does.
void Load(Image_BW &img, std::string keyword, int first, int last, int bytes) {
  // Read_dim has to come first: it takes the size from frame `first` and records the frame range
  // but allocates nothing. read_sequence then fills a volume of that size.
  Raster_Volume::Read_dim(img, keyword.c_str(), first, last);
  Raster_Volume::read_sequence(img, keyword.c_str(), bytes);
}

// Everything f writes on standard output.
std::string Capture_Stdout(const std::function<void()> &f) {
  // Text that stdio still holds must go out while descriptor 1 is the real output; otherwise it
  // would land in the temporary file and count as written by f.
  std::fflush(stdout);
  FILE *tmp = std::tmpfile();
  // dup2 on the next line closes what descriptor 1 pointed to, so this copy is the only way back
  // to the real output.
  const int saved = dup(1);
  dup2(fileno(tmp), 1);
  f();
  // The text of f may still be in the stdio buffer. It has to reach the temporary file before
  // descriptor 1 is restored, or it would be printed for real and be missing from the result.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  // Descriptor 1 shared its file offset with tmp while f ran, so the offset now stands at the end
  // of the text.
  std::rewind(tmp);
  std::string text;
  // c is an int so that EOF stays distinct from a byte 0xff, which getc returns as 255.
  for (int c = std::getc(tmp); c != EOF; c = std::getc(tmp)) text.push_back(static_cast<char>(c));
  std::fclose(tmp);
  return text;
}

// In a death-test child: standard output joins standard error, unbuffered, so that one exact pattern
// checks both streams in the order they were written.
void Stdout_Into_Stderr() {
  // Anything buffered before the switch goes to the old standard output and cannot turn up in the
  // matched text.
  std::fflush(stdout);
  dup2(2, 1);
  // With a buffer, the text would arrive only at a flush or at exit, possibly after messages sent
  // straight to standard error, and the order of the two would be lost.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

// In a death-test child: files may grow to `bytes` bytes; a larger write fails instead of killing.
void Limit_File_Size(rlim_t bytes) {
  // Passing the limit raises SIGXFSZ, whose default action ends the process. With the signal
  // ignored the write returns an error instead, and the code under test gets to report it.
  signal(SIGXFSZ, SIG_IGN);
  const rlimit lim{bytes, bytes};
  // The limit holds for the rest of the process, and an unprivileged process cannot raise a
  // lowered hard limit again. Calling this outside a child would therefore break the tests that
  // follow.
  setrlimit(RLIMIT_FSIZE, &lim);
}

// The raw memory of the record, so that a comparison with Header_Bytes covers field order and byte
// order as well as values. The two can match only if the record is as long as the 32-byte file
// header.
std::string Header_Record_Bytes(const rasterfile &h) {
  return std::string(reinterpret_cast<const char *>(&h), sizeof h);
}

// ---- read_header, load_colormap, make_header, write_ras ----

TEST(ReadHeader, SizesAndMapFieldsInHostOrderTheRestAsInTheFile) {
  const std::string dir = Make_Temp_Dir("header");
  Raster_Header_Words w;
  // The words all differ, so a misplaced field cannot pass by chance. Most also change when their
  // bytes are reversed: 0x00012345 would become 0x45230100.
  w.magic = 0x01020304;
  w.width = 0x00012345;
  w.height = 300;
  w.depth = 0x0a0b0c0d;
  w.length = 0x11223344;
  w.type = 0x55667788;
  w.maptype = 2;
  w.maplength = 0x1234;
  const std::string bytes = Header_Bytes(w);
  Write_File(dir + "/h", bytes);
  FILE *f = std::fopen((dir + "/h").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  rasterfile rh;
  Raster_Volume::read_header(f, &rh);
  std::fclose(f);
  EXPECT_EQ(rh.ras_width, 0x12345);
  EXPECT_EQ(rh.ras_height, 300);
  EXPECT_EQ(rh.ras_maptype, 2);
  EXPECT_EQ(rh.ras_maplength, 0x1234);
  // These four words stay untranslated, so their memory must equal the file's bytes at the same
  // place. Each word takes 4 bytes, which puts magic at 0, depth at 12, length at 16 and type at
  // 20.
  EXPECT_EQ(std::memcmp(&rh.ras_magic, bytes.data() + 0, 4), 0);
  EXPECT_EQ(std::memcmp(&rh.ras_depth, bytes.data() + 12, 4), 0);
  EXPECT_EQ(std::memcmp(&rh.ras_length, bytes.data() + 16, 4), 0);
  EXPECT_EQ(std::memcmp(&rh.ras_type, bytes.data() + 20, 4), 0);
}

// The result is the number of map bytes consumed, 0 when the header announces no map, and -1 on
// failure. The file position is checked too because -1 alone does not tell how far the call got: a
// map without a length leaves the file at 32, while a map cut short after 100 bytes leaves it at
// 132.
TEST(LoadColormap, ReturnValuesAndWhatIsConsumed) {
  struct Case {
    uint32_t maptype, maplength;
    size_t map_bytes_present; // bytes after the header
    int result;
    long position_after;      // file position after the call
  };
  const std::vector<Case> cases = {
      {1, 768, 768, 768, 32 + 768}, // gray map skipped
      {1, 5000, 5000, 5000, 32 + 5000},
      {1, 0, 100, -1, 32},          // map announced without a length: nothing read
      {1, 768, 100, -1, 32 + 100},  // map cut short
      {0, 0, 100, 0, 32},           // no map
      {0, 768, 768, -1, 32},        // a length without a map type: nothing read
  };
  const std::string dir = Make_Temp_Dir("colormap");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.maptype) + "/" + std::to_string(c.maplength));
    Raster_Header_Words w;
    w.maptype = c.maptype;
    w.maplength = c.maplength;
    // Equal filler bytes will do for a map, since only counts and positions are checked here.
    Write_File(dir + "/m", Header_Bytes(w) + std::string(c.map_bytes_present, '\x07'));
    FILE *f = std::fopen((dir + "/m").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    rasterfile rh;
    Raster_Volume::read_header(f, &rh);
    EXPECT_EQ(Raster_Volume::load_colormap(f, &rh), c.result);
    EXPECT_EQ(std::ftell(f), c.position_after);
    std::fclose(f);
  }
}

// The length word counts pixel data alone, without header or colormap: 176 x 144 at depth 8 gives
// 25344, 131 x 125 at depth 16 gives 32750, and 320 x 240 at depth 24 gives 230400. Of these
// depths only 8 announces a map, three tables of 256 entries, hence 768 bytes.
TEST(MakeHeader, WordsInFileByteOrder) {
  struct Case {
    int w, h, depth;
    uint32_t length, maptype, maplength;
  };
  for (const Case &c : std::vector<Case>{{176, 144, 8, 176 * 144, 1, 768},
                                         {131, 125, 16, 131 * 125 * 2, 0, 0},
                                         {320, 240, 24, 320 * 240 * 3, 0, 0}}) {
    // The magic and type words are not set below, so the defaults of the struct are what
    // make_header must produce for them.
    Raster_Header_Words w;
    w.width = static_cast<uint32_t>(c.w);
    w.height = static_cast<uint32_t>(c.h);
    w.depth = static_cast<uint32_t>(c.depth);
    w.length = c.length;
    w.maptype = c.maptype;
    w.maplength = c.maplength;
    EXPECT_EQ(Header_Record_Bytes(Raster_Volume::make_header(c.w, c.h, c.depth)), Header_Bytes(w)) << c.depth;
  }
  // The magic number's bytes as they stand in every written file.
  EXPECT_EQ(Header_Record_Bytes(Raster_Volume::make_header(64, 64, 8)).substr(0, 4), std::string("\x59\xa6\x6a\x95"));
}

// write_ras takes from the header whether a map follows: the depth 8 file holds 32 + 768 bytes and
// the depth 16 file only 32. Pixels are not its task, so neither file has any.
TEST(WriteRas, HeaderAndColormapOrHeaderAlone) {
  const std::string dir = Make_Temp_Dir("write_ras");
  Raster_Volume::write_ras((dir + "/gray").c_str(), Raster_Volume::make_header(70, 65, 8));
  EXPECT_EQ(Read_File(dir + "/gray"), Header_Bytes(Standard_Header(70, 65, 1, true)) + Gray_Colormap());
  Raster_Volume::write_ras((dir + "/deep").c_str(), Raster_Volume::make_header(70, 65, 16));
  EXPECT_EQ(Read_File(dir + "/deep"), Header_Bytes(Standard_Header(70, 65, 2, false)));
  // An existing longer file is truncated.
  Write_File(dir + "/old", std::string(5000, 'x'));
  Raster_Volume::write_ras((dir + "/old").c_str(), Raster_Volume::make_header(70, 65, 16));
  // If the file were opened without truncation, only its first 32 bytes would change and the size
  // would stay 5000.
  EXPECT_EQ(Read_File(dir + "/old").size(), 32u);
}

// The parent directory does not exist, so opening fails for every user. A test built on missing
// permissions would not fail for root.
TEST(WriteRasDeathTest, CannotOpen) {
  const std::string name = Make_Temp_Dir("no_dir") + "/missing/frame";
  EXPECT_PROGRAM_EXIT(
      {
        Stdout_Into_Stderr();
        Raster_Volume::write_ras(name.c_str(), Raster_Volume::make_header(64, 64, 8));
      },
      ::testing::ExitedWithCode(1), Exactly("write_ras: can't open " + name + " for writing\n"));
}

// /dev/full can be opened for writing but fails each write as if the disk were full. The message
// can appear only if the header is really sent to the device and the outcome checked, not merely
// left in a buffer. The device does not exist on every system, hence the skip.
TEST(WriteRasDeathTest, CannotWriteHeader) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_PROGRAM_EXIT(
      {
        Stdout_Into_Stderr();
        Raster_Volume::write_ras("/dev/full", Raster_Volume::make_header(64, 64, 8));
      },
      ::testing::ExitedWithCode(1), Exactly("write_ras: can't write header to /dev/full\n"));
}

// The limit of 100 lies between the end of the header at 32 and the end of the map at 800, so the
// header succeeds and at most 68 bytes of the map can be written.
TEST(WriteRasDeathTest, CannotWriteColormap) {
  const std::string name = Make_Temp_Dir("map_full") + "/frame";
  EXPECT_PROGRAM_EXIT(
      {
        Stdout_Into_Stderr();
        Limit_File_Size(100); // room for the header, not for the map
        Raster_Volume::write_ras(name.c_str(), Raster_Volume::make_header(64, 64, 8));
      },
      ::testing::ExitedWithCode(1), Exactly("write_ras: can't write colormap to " + name + "(gray)\n"));
}

// ---- frame names ----

TEST(FrameNames, Examples) {
  char name[File_Name_Size];
  // Three digits are the least width, not the greatest: 7 is filled up to 007, while 1000 keeps
  // its four digits.
  Raster_Volume::mk_f_name("football", name, 7);
  EXPECT_STREQ(name, "football007");
  Raster_Volume::mk_f_name("football", name, 1000);
  EXPECT_STREQ(name, "football1000");
  Raster_Volume::mk_f_name("f", name, 0);
  EXPECT_STREQ(name, "f000");
  // Frame_File_Name puts a suffix between keyword and number. "R" is the suffix that the files
  // from Write_Sequence carry.
  Frame_File_Name(name, "out", "R", 12);
  EXPECT_STREQ(name, "outR012");
}

TEST(FrameNames, LongestNameThatFits) {
  char name[File_Name_Size];
  const std::string keyword(File_Name_Size - 4, 'k'); // name of File_Name_Size - 1 characters
  // With its terminating null the name fills the array exactly. One more letter is refused in the
  // next test.
  Raster_Volume::mk_f_name(keyword.c_str(), name, 1);
  EXPECT_EQ(std::string(name), keyword + "001");
}

TEST(FrameNamesDeathTest, NameBeyondTheLimitIsRefused) {
  const std::string report = Exactly(Error_Report("< Image_BW > file name is too long"));
  const std::string keyword(File_Name_Size - 3, 'k'); // name of File_Name_Size characters
  EXPECT_PROGRAM_EXIT(
      {
        char name[File_Name_Size];
        Raster_Volume::mk_f_name(keyword.c_str(), name, 1);
      },
      ::testing::ExitedWithCode(1), report);
  // The suffix makes this name File_Name_Size + 1 characters, two more than fit. The other naming
  // function must refuse it with the same report.
  EXPECT_PROGRAM_EXIT(
      {
        char name[File_Name_Size];
        Frame_File_Name(name, keyword.c_str(), "R", 1);
      },
      ::testing::ExitedWithCode(1), report);
  // Here the keyword alone is beyond the limit, so the length has to be checked before anything is
  // copied into the array.
  const std::string huge(100000, 'k');
  EXPECT_PROGRAM_EXIT(
      {
        char name[File_Name_Size];
        Raster_Volume::mk_f_name(huge.c_str(), name, 1);
      },
      ::testing::ExitedWithCode(1), report);
}

// ---- sequences: reading and writing ----

struct Round_Trip_Case {
  // bytes is the size of a pixel, 1 or 2. colormap says whether the input files carry a gray map,
  // which must change neither the values read nor the files written.
  int width, height, bytes;
  bool colormap;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// namespace of Round_Trip_Case. Without it a failing parameter is shown as raw bytes.
void PrintTo(const Round_Trip_Case &c, std::ostream *os) {
  *os << c.width << "x" << c.height << " " << c.bytes << " byte" << (c.colormap ? " map" : " no map");
}

class RoundTrip : public ::testing::TestWithParam<Round_Trip_Case> {};

TEST_P(RoundTrip, ReadsTheValuesAndWritesTheSameFilesBack) {
  const Round_Trip_Case c = GetParam();
  const std::string dir = Make_Temp_Dir("round_trip");
  // The largest value a pixel of this size can hold, so that 2-byte files also get values above
  // 255.
  const unsigned top = c.bytes == 2 ? 65535u : 255u;
  std::vector<std::vector<unsigned>> frames;
  for (int t = 0; t < 3; ++t) frames.push_back(Test_Pattern(c.width, c.height, t, top));
  // The files are numbered 4 to 6 while the volume counts its frames 0 to 2, so code that confuses
  // the two numberings fails.
  Write_Raster_Sequence(dir + "/in", 4, c.width, c.height, c.bytes, frames, c.colormap);

  Image_BW img;
  Load(img, dir + "/in", 4, 6, c.bytes);
  // The level count is -1 after Read_dim alone, as the ReadDim test shows, so 0 here means that
  // read_sequence has allocated the volume.
  EXPECT_EQ(img.pyramid_levels(), 0);
  EXPECT_EQ(img.temporal_levels(), 3);
  EXPECT_EQ(img.pixel_bytes(), c.bytes);
  EXPECT_EQ(img.no_frames(), 3);
  // Exact equality is right here: a float already holds every integer up to 2^24, far above 65535.
  for (int t = 0; t < 3; ++t)
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(img(x, y, t), static_cast<Pel_Type>(frames[t][static_cast<size_t>(y) * c.width + x]))
            << x << "," << y << "," << t;

  // first_frame() carries the input's numbering over to the output, so the files end in R004 to
  // R006.
  const std::string out = Capture_Stdout([&] { Write_Sequence(Written_Pixels(img), img.first_frame(), (dir + "/out").c_str()); });
  std::string expected_out;
  for (int t = 0; t < 3; ++t) {
    const std::string name = Frame_Name(dir + "/outR", 4 + t);
    expected_out += "\n  File to be written = " + name + "\n";
    // Written files: a gray map exactly for 1-byte pixels, whatever the input had.
    const std::string bytes = Read_File(name);
    // A 64 x 64 file of 1-byte pixels takes 32 + 768 + 4096 = 4896 bytes; a 70 x 65 file of 2-byte
    // pixels takes 32 + 9100 = 9132.
    EXPECT_EQ(bytes.size(), c.bytes == 1 ? 32u + 768u + static_cast<size_t>(c.width) * c.height
                                         : 32u + static_cast<size_t>(c.width) * c.height * 2);
    // A mismatch prints only the file name; EXPECT_EQ on the strings would dump the binary
    // contents of both files.
    EXPECT_TRUE(bytes == Raster_Bytes(c.width, c.height, c.bytes, frames[t], c.bytes == 1)) << name;
  }
  EXPECT_EQ(out, expected_out);
}

// The 131 x 125 case has rows of odd byte length. They are written without a padding byte, so the
// pixel data take exactly 16375 bytes.
INSTANTIATE_TEST_SUITE_P(Frames, RoundTrip,
                         ::testing::Values(Round_Trip_Case{64, 64, 1, true}, Round_Trip_Case{64, 64, 1, false},
                                           Round_Trip_Case{70, 65, 2, false}, Round_Trip_Case{70, 65, 2, true},
                                           Round_Trip_Case{131, 125, 1, true}),
                         [](const ::testing::TestParamInfo<Round_Trip_Case> &i) {
                           // GoogleTest allows only letters, digits and underscores in these names
                           // and needs them to be unique. The last part keeps the two 64 x 64
                           // cases apart.
                           return std::to_string(i.param.width) + "x" + std::to_string(i.param.height) + "_" +
                                  std::to_string(i.param.bytes) + "byte_" + (i.param.colormap ? "map" : "nomap");
                         });

TEST(ReadSequence, TwoBytesAreBigEndian) {
  const std::string dir = Make_Temp_Dir("two_bytes");
  // 258 is 0x0102, whose two bytes differ: read in the wrong order it would be 513. Likewise 1
  // would become 256, while 65535 covers the top of the range.
  std::vector<unsigned> v(64 * 64, 258);
  v[1] = 65535;
  v[2] = 1;
  Write_Raster_Sequence(dir + "/s", 1, 64, 64, 2, {v}, false);
  // The file itself is checked before the reader, at offset 32 because there is no map. Otherwise
  // a fixture and a reader that both swapped bytes would agree with each other.
  EXPECT_EQ(Read_File(Frame_Name(dir + "/s", 1)).substr(32, 2), std::string("\x01\x02"));
  Image_BW img;
  Load(img, dir + "/s", 1, 1, 2);
  EXPECT_EQ(img(0, 0, 0), 258.0f);
  EXPECT_EQ(img(1, 0, 0), 65535.0f);
  EXPECT_EQ(img(2, 0, 0), 1.0f);
}

TEST(ReadSequence, LengthIsNotChecked) {
  const std::string dir = Make_Temp_Dir("length");
  Raster_Header_Words w = Standard_Header(64, 64, 1, false);
  // The pixel data really take 64 x 64 = 4096 bytes. The reader has to go by the dimensions, so a
  // wrong length word changes nothing.
  w.length = 3;
  const std::vector<unsigned> v = Test_Pattern(64, 64, 0, 255);
  Write_File(Frame_Name(dir + "/s", 1), Header_Bytes(w) + Pixel_Bytes(v, 1));
  Image_BW img;
  Load(img, dir + "/s", 1, 1, 1);
  EXPECT_EQ(img(5, 7, 0), static_cast<Pel_Type>(v[7 * 64 + 5]));
}

TEST(ReadSequenceDeathTest, LaterFrameOfAnotherSizeIsRefusedByName) {
  // Same byte count as the first frame: it used to be read with the first frame's width.
  const std::string dir = Make_Temp_Dir("other_size");
  // Both frames hold 8192 pixel bytes, so neither the check for missing data nor the one for
  // left-over data can notice the change. Only comparing width and height does.
  Write_Raster_Frame(Frame_Name(dir + "/s", 1), 64, 128, 1, Test_Pattern(64, 128, 0, 255));
  Write_Raster_Frame(Frame_Name(dir + "/s", 2), 128, 64, 1, Test_Pattern(128, 64, 1, 255));
  EXPECT_PROGRAM_EXIT({ Image_BW img; Load(img, dir + "/s", 1, 2, 1); }, ::testing::ExitedWithCode(1),
                      Exactly(Error_Report("< Image_BW > " + Frame_Name(dir + "/s", 2) +
                                           " is 128 x 64, not the first frame's 64 x 128")));
}

TEST(ReadSequence, MapWithoutLengthIsNotSkipped) {
  // Map type 1 with length 0: nothing is skipped and the pixels follow the header.
  const std::string dir = Make_Temp_Dir("map_no_length");
  Raster_Header_Words w = Standard_Header(64, 64, 1, true);
  // load_colormap returns -1 for this pair of words, yet the sequence must still be readable. The
  // last pixel is the one checked because a wrong starting point would shift it or run past the
  // end of the file.
  w.maplength = 0;
  const std::vector<unsigned> v = Test_Pattern(64, 64, 0, 255);
  Write_File(Frame_Name(dir + "/s", 1), Header_Bytes(w) + Pixel_Bytes(v, 1));
  Image_BW img;
  Load(img, dir + "/s", 1, 1, 1);
  EXPECT_EQ(img(63, 63, 0), static_cast<Pel_Type>(v[64 * 64 - 1]));
}

TEST(ReadSequenceDeathTest, ReadFailures) {
  const std::string dir = Make_Temp_Dir("read_fail");
  const std::vector<unsigned> v = Test_Pattern(65, 64, 0, 255);
  Write_Raster_Sequence(dir + "/ok", 1, 65, 64, 1, {v, v});
  const std::string full = Raster_Bytes(65, 64, 1, v);
  // These are the smallest errors in either direction: one pixel byte missing, and one byte after
  // the last pixel.
  Write_File(Frame_Name(dir + "/short", 1), full.substr(0, full.size() - 1));
  Write_File(Frame_Name(dir + "/extra", 1), full + "x");
  // A map length without a map type: the map is read as pixels and 768 bytes are left over.
  Raster_Header_Words w = Standard_Header(65, 64, 1, true);
  w.maptype = 0;
  Write_File(Frame_Name(dir + "/badmap", 1), Header_Bytes(w) + Gray_Colormap() + Pixel_Bytes(v, 1));
  struct Case {
    std::string keyword;
    int first, last, bytes;
    std::string report;
  };
  // A frame that ends early and a frame file that does not exist give the same report; data left
  // after the last pixel give the other one.
  const std::vector<Case> cases = {
      {"/short", 1, 1, 1, Read_Failure},
      {"/extra", 1, 1, 1, Larger_Failure},  {"/badmap", 1, 1, 1, Larger_Failure},
      {"/ok", 1, 3, 1, Read_Failure}, // frame 3 is missing
      {"/absent", 1, 1, 1, Read_Failure},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keyword);
    EXPECT_PROGRAM_EXIT({ Image_BW img; Load(img, dir + c.keyword, c.first, c.last, c.bytes); },
                ::testing::ExitedWithCode(1), Exactly(c.report));
  }
}

// A status keeps only its low 8 bits, so -1 reaches the parent as 255. This message goes to
// standard output and has no newline at its end.
TEST(ReadSequenceDeathTest, ShortHeaderEndsWithStatusMinusOneOnStandardOutput) {
  const std::string dir = Make_Temp_Dir("short_header");
  // One byte less than a whole header, the longest file that must still fail this way. The empty
  // file below is the other extreme.
  Write_File(Frame_Name(dir + "/s", 1), Header_Bytes(Standard_Header(64, 64, 1, true)).substr(0, 31));
  Write_File(Frame_Name(dir + "/e", 1), "");
  for (const char *keyword : {"/s", "/e"}) {
    EXPECT_PROGRAM_EXIT(
        {
          Stdout_Into_Stderr();
          Image_BW img;
          Load(img, dir + keyword, 1, 1, 1);
        },
        ::testing::ExitedWithCode(255), Exactly("Error: In Reading Header"));
  }
}

TEST(ReadDim, SizeFromTheFirstFrameOnly) {
  const std::string dir = Make_Temp_Dir("read_dim");
  Write_Raster_Frame(Frame_Name(dir + "/s", 5), 176, 144, 1, Test_Pattern(176, 144, 0, 255));
  std::string keyword = dir + "/s";
  Image_BW img;
  const Image_Coord d = Raster_Volume::Read_dim(img, keyword.c_str(), 5, 20); // frames 6 to 20 need not exist
  EXPECT_EQ(d.x, 176);
  EXPECT_EQ(d.y, 144);
  // Both ends count: 20 - 5 + 1 = 16. The number comes from the arguments, not from the files
  // present.
  EXPECT_EQ(d.z, 16);
  EXPECT_EQ(img.first_frame(), 5);
  EXPECT_EQ(img.last_frame(), 20);
  EXPECT_EQ(img.no_frames(), 16);
  EXPECT_EQ(img.pyramid_levels(), -1); // nothing allocated
}

TEST(LongKeyword, ThreeHundredCharactersReadAndWritten) {
  std::string keyword = Make_Temp_Dir("long");
  // Directories of 100 characters each (a single name is limited to 255), then the frame prefix.
  for (char c : {'a', 'b'}) {
    keyword += "/" + std::string(100, c);
    ASSERT_EQ(mkdir(keyword.c_str(), 0755), 0);
  }
  keyword += "/";
  // The last name fills the path up to 300 characters. The two directories take 202 and the slash
  // 1, so this works while the temporary path has at most 97; beyond that the unsigned subtraction
  // would wrap.
  keyword += std::string(300 - keyword.size(), 'c');
  ASSERT_EQ(keyword.size(), 300u);
  const std::vector<unsigned> v = Test_Pattern(64, 64, 0, 255);
  Write_Raster_Sequence(keyword, 1, 64, 64, 1, {v});
  Image_BW img;
  Load(img, keyword, 1, 1, 1);
  EXPECT_EQ(img(10, 20, 0), static_cast<Pel_Type>(v[20 * 64 + 10]));
  Capture_Stdout([&] { Write_Sequence(Written_Pixels(img), img.first_frame(), keyword.c_str()); });
  EXPECT_EQ(Read_File(keyword + "R001"), Raster_Bytes(64, 64, 1, v));
}

// ---- writing: rounding and failures ----

// A one-frame 64 x 64 volume in the pixel state, 1 or 2 bytes, first frame number `first`.
void Pixel_Volume(Image_BW &img, const std::string &dir, int bytes, int first = 1) {
  // Going through a file leaves the volume with the pixel size, frame number and state of a real
  // read. All pixels are 0 until a test overwrites the ones it checks.
  Write_Raster_Sequence(dir + "/base", first, 64, 64, bytes, {std::vector<unsigned>(64 * 64, 0)}, bytes == 1);
  Load(img, dir + "/base", first, first, bytes);
}

// A value is written as the integer part of value + 0.499, limited to the range of the pixel size.
// So 254.5 gives 254.999 and is written as 254, while 254.501 just reaches 255. 300.7 becomes 301,
// which is 0x012d in two bytes but is limited to 255 in one.
TEST(WriteSequence, Rounding) {
  struct Case {
    Pel_Type value;
    // Expected bytes in file order. Strings containing a zero byte are built with an explicit
    // length, because a plain literal would end at the zero.
    std::string one_byte, two_bytes;
  };
  // Negative values and NaN must give 0, and huge values the largest pixel. The limits have to act
  // before the conversion to an integer, since C++ leaves the conversion of NaN or of a value out
  // of range undefined.
  const std::vector<Case> cases = {
      {254.501f, "\xff", std::string("\x00\xff", 2)},
      {254.5f, "\xfe", std::string("\x00\xfe", 2)},
      {-3.2f, std::string(1, '\0'), std::string(2, '\0')},
      {300.7f, "\xff", "\x01\x2d"},
      {70000.0f, "\xff", "\xff\xff"},
      {65534.5f, "\xff", "\xff\xfe"},
      // 0.501f is 0.50099998...; with 0.499 added in double it stays below 1 (in float it would reach 1).
      {0.501f, std::string(1, '\0'), std::string(2, '\0')},
      {0.6f, "\x01", std::string("\x00\x01", 2)},
      {-0.4f, std::string(1, '\0'), std::string(2, '\0')},
      {1e30f, "\xff", "\xff\xff"},
      {-1e30f, std::string(1, '\0'), std::string(2, '\0')},
      {std::nanf(""), std::string(1, '\0'), std::string(2, '\0')},
  };
  for (int bytes : {1, 2}) {
    const std::string dir = Make_Temp_Dir("rounding");
    Image_BW img;
    Pixel_Volume(img, dir, bytes);
    // Case i sits at x = i in the first row, so its bytes start i * bytes into the pixel data. The
    // 12 cases fit in the 64 pixels of a row.
    for (size_t i = 0; i < cases.size(); ++i) img(static_cast<int>(i), 0, 0) = cases[i].value;
    Capture_Stdout([&] { Write_Sequence(Written_Pixels(img), img.first_frame(), (dir + "/o").c_str()); });
    const std::string file = Read_File(dir + "/oR001");
    const size_t start = bytes == 1 ? 32 + 768 : 32;
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(std::to_string(bytes) + " bytes, value " + std::to_string(cases[i].value));
      EXPECT_EQ(file.substr(start + i * bytes, bytes), bytes == 1 ? cases[i].one_byte : cases[i].two_bytes);
    }
  }
}

TEST(WriteSequence, NameOfFrameTwelve) {
  const std::string dir = Make_Temp_Dir("frame12");
  Image_BW img;
  // The only frame has index 0 in the volume, so the 012 in the name can come only from the first
  // frame number.
  Pixel_Volume(img, dir, 1, 12);
  const std::string out = Capture_Stdout([&] { Write_Sequence(Written_Pixels(img), img.first_frame(), (dir + "/out").c_str()); });
  EXPECT_EQ(out, "\n  File to be written = " + dir + "/outR012\n");
  EXPECT_EQ(Read_File(dir + "/outR012").size(), 32u + 768u + 64u * 64u);
}

// In the second case the size limit is set after Pixel_Volume, whose own input file takes 4896
// bytes and would not fit under it. The limit of 1000 then lets the 800 bytes of header and map
// through and stops within the 4096 pixel bytes.
TEST(WriteSequenceDeathTest, Failures) {
  const std::string dir = Make_Temp_Dir("write_fail");
  // The name is announced before the file is opened, so it appears twice in the expected text.
  const std::string missing = dir + "/missing/o";
  EXPECT_PROGRAM_EXIT(
      {
        Image_BW img;
        Pixel_Volume(img, dir, 1);
        Stdout_Into_Stderr();
        Write_Sequence(Written_Pixels(img), img.first_frame(), missing.c_str());
      },
      ::testing::ExitedWithCode(1),
      Exactly("\n  File to be written = " + missing + "R001\nwrite_ras: can't open " + missing +
              "R001 for writing\n"));
  // Header and colormap fit, the pixels do not.
  EXPECT_PROGRAM_EXIT(
      {
        Image_BW img;
        Pixel_Volume(img, dir, 1);
        Stdout_Into_Stderr();
        Limit_File_Size(1000);
        Write_Sequence(Written_Pixels(img), img.first_frame(), (dir + "/o").c_str());
      },
      ::testing::ExitedWithCode(1), Exactly("\n  File to be written = " + dir + "/oR001\n" + Write_Failure));
}

} // namespace
