// make_sequence: the files it writes (names, headers, lengths, value ranges), that they are the same on
// every run and carry signal in every bit-plane and across time, and its refusal of bad arguments.
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exact_text.h"
#include "volume.h"
#include "process_runner.h"
#include "raster_fixture.h"
#include "raster_volume.h"

using namespace lossy_gray::detail;

namespace {

// The usage cases compare the whole of stderr with this text, so its wording and closing newline
// must match the program's exactly.
const std::string Usage_Line = "usage: make_sequence KEYWORD WIDTH HEIGHT BYTES [FIRST [FRAMES]]\n";

// The program path goes first, as argv[0]. cwd matters for relative keywords, whose frames would
// land there.
Process_Result Make(const std::vector<std::string> &args, const std::string &cwd = "") {
  std::vector<std::string> argv{MAKE_SEQUENCE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run_Process(argv, "", cwd);
}

// Any failure of stat counts as absent, and a directory counts as present.
bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Pixel values of a written frame (header and map skipped, as described by its header).
std::vector<unsigned> Values(const std::string &file, int width, int height, int bytes) {
  const size_t count = static_cast<size_t>(width) * height;
  // Counting back from the end skips the header and map whatever their length: a 3x2 frame of 2
  // bytes takes the last 12 bytes. The file must hold at least count * bytes bytes, or the
  // unsigned subtraction wraps.
  const size_t start = file.size() - count * bytes;
  std::vector<unsigned> v(count);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(file.data()) + start + i * bytes;
    // Two-byte samples are stored high byte first: 0x0F, 0xFF gives 4095. Reading through unsigned
    // char keeps bytes above 127 from turning negative.
    v[i] = bytes == 2 ? (unsigned{p[0]} << 8) | p[1] : p[0];
  }
  return v;
}

// The 64-bit product is meant to wrap. Passing an earlier result as h continues that hash over
// more bytes.
uint64_t Fnv1a(const std::string &bytes, uint64_t h = 0xcbf29ce484222325ull) {
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

struct Shape {
  int width, height, bytes;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the shape in its
// messages.
void PrintTo(const Shape &s, std::ostream *os) { *os << s.width << "x" << s.height << " " << s.bytes << " byte"; }

class Written : public ::testing::TestWithParam<Shape> {};

TEST_P(Written, SixteenFramesWithTheAgreedHeadersAndLengths) {
  const Shape s = GetParam();
  const std::string dir = Make_Temp_Dir("mkseq");
  const Process_Result r = Make({dir + "/kw", std::to_string(s.width), std::to_string(s.height),
                                 std::to_string(s.bytes)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // With FIRST and FRAMES left out the run is 001 to 016, so the numbers just outside it must not
  // exist.
  EXPECT_FALSE(Exists(dir + "/kw000"));
  EXPECT_FALSE(Exists(dir + "/kw017"));
  // Two-byte frames carry 12-bit values, hence 4095 rather than 65535.
  const unsigned top = s.bytes == 2 ? 4095u : 255u;
  // Only one-byte frames have a colormap between header and pixels, and the last header argument
  // changes with it.
  const std::string prefix = Header_Bytes(Standard_Header(s.width, s.height, s.bytes, s.bytes == 1)) +
                             (s.bytes == 1 ? Gray_Colormap() : std::string());
  for (int t = 1; t <= 16; ++t) {
    const std::string file = Read_File(Frame_Name(dir + "/kw", t));
    // Fatal, because the prefix and pixel checks below rely on this length. Rows carry no padding:
    // 131x125 at one byte must add exactly 16375 bytes to the prefix.
    ASSERT_EQ(file.size(), prefix.size() + static_cast<size_t>(s.width) * s.height * s.bytes) << t;
    EXPECT_EQ(file.substr(0, prefix.size()), prefix) << t;
    for (unsigned v : Values(file, s.width, s.height, s.bytes)) ASSERT_LE(v, top);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Written,
                         ::testing::Values(Shape{1, 1, 1}, Shape{3, 2, 2}, Shape{63, 64, 1}, Shape{131, 125, 1},
                                           Shape{176, 144, 2}),
                         [](const ::testing::TestParamInfo<Shape> &i) {
                           // Test names may hold only letters, digits and underscores, so a shape
                           // reads as 176x144_2byte.
                           return std::to_string(i.param.width) + "x" + std::to_string(i.param.height) + "_" +
                                  std::to_string(i.param.bytes) + "byte";
                         });

TEST(MakeSequence, FirstFrameNumber) {
  const std::string dir = Make_Temp_Dir("mkseq_first");
  // Sixteen frames from 5 end at 5 + 15 = 20.
  ASSERT_EQ(Make({dir + "/kw", "8", "8", "1", "5"}).status, 0);
  EXPECT_FALSE(Exists(dir + "/kw004"));
  EXPECT_TRUE(Exists(dir + "/kw005"));
  EXPECT_TRUE(Exists(dir + "/kw020"));
  EXPECT_FALSE(Exists(dir + "/kw021"));
  // Three digits are a minimum width, not a limit: 995 + 15 gives the name big1010.
  ASSERT_EQ(Make({dir + "/big", "8", "8", "1", "995"}).status, 0);
  EXPECT_TRUE(Exists(dir + "/big1010"));
}

TEST(MakeSequence, LongerSequencesGoOnMoving) {
  const std::string dir = Make_Temp_Dir("mkseq_frames");
  ASSERT_EQ(Make({dir + "/long", "24", "16", "1", "1", "40"}).status, 0);
  // The default run must equal the first 16 frames of the 40-frame run, so the frame count may not
  // influence the content of a frame.
  ASSERT_EQ(Make({dir + "/std", "24", "16", "1"}).status, 0);
  EXPECT_TRUE(Exists(dir + "/long040"));
  EXPECT_FALSE(Exists(dir + "/long041"));
  std::set<std::string> distinct;
  for (int t = 1; t <= 40; ++t) {
    const std::string frame = Read_File(Frame_Name(dir + "/long", t));
    if (t <= 16) {
      EXPECT_TRUE(frame == Read_File(Frame_Name(dir + "/std", t))) << t;
    }
    distinct.insert(frame);
  }
  // A set of 40 means no frame repeats an earlier one, even far apart, so the motion does not
  // cycle within the run.
  EXPECT_EQ(distinct.size(), 40u);
}

TEST(MakeSequence, SameBytesOnEveryRunAndEveryMachine) {
  // Pinned: make demo's sample and other tests rely on this content. Change these only together with
  // a deliberate change of the generator.
  struct Case {
    Shape shape;
    uint64_t hash; // FNV-1a over frames 001 to 016 in order
  };
  for (const Case &c : std::vector<Case>{{{176, 144, 1}, 0xe9eb7d4f19a7802ull}, {{131, 125, 2}, 0xda83c15359908e9dull}}) {
    std::string all[2];
    for (int run = 0; run < 2; ++run) {
      // Each run gets its own directory, so the second cannot pass on files left by the first.
      const std::string dir = Make_Temp_Dir("mkseq_det");
      ASSERT_EQ(Make({dir + "/s", std::to_string(c.shape.width), std::to_string(c.shape.height),
                      std::to_string(c.shape.bytes)})
                    .status,
                0);
      // The pinned hash depends on this order, and it covers headers and maps as well as pixels.
      for (int t = 1; t <= 16; ++t) all[run] += Read_File(Frame_Name(dir + "/s", t));
    }
    EXPECT_TRUE(all[0] == all[1]);
    EXPECT_EQ(Fnv1a(all[0]), c.hash) << std::hex << Fnv1a(all[0]);
  }
}

TEST(MakeSequence, EveryBitPlaneAndTheTimeAxisCarrySignal) {
  for (int bytes : {1, 2}) {
    SCOPED_TRACE(bytes);
    const std::string dir = Make_Temp_Dir("mkseq_signal");
    ASSERT_EQ(Make({dir + "/s", "176", "144", std::to_string(bytes)}).status, 0);
    // Matches the value range: 12 planes for values up to 4095, 8 for values up to 255.
    const int planes = bytes == 2 ? 12 : 8;
    std::set<std::vector<unsigned>> distinct;
    std::vector<double> frame_means;
    for (int t = 1; t <= 16; ++t) {
      const std::vector<unsigned> v = Values(Read_File(Frame_Name(dir + "/s", t)), 176, 144, bytes);
      for (int b = 0; b < planes; ++b) {
        // A 176x144 frame has 25344 pixels and a fiftieth is 506, so each plane needs 507 to 24837
        // ones.
        size_t ones = 0;
        for (unsigned p : v) ones += (p >> b) & 1u;
        // Neither (almost) all zeros nor all ones in any plane of any frame.
        EXPECT_GT(ones, v.size() / 50) << "frame " << t << " plane " << b;
        EXPECT_LT(ones, v.size() - v.size() / 50) << "frame " << t << " plane " << b;
      }
      distinct.insert(v);
      double sum = 0;
      for (unsigned p : v) sum += p;
      frame_means.push_back(sum / v.size());
    }
    EXPECT_EQ(distinct.size(), 16u); // content changes from every frame to the next
    // The lowest temporal band differs between the two halves of the group.
    double first_half = 0, second_half = 0;
    // frame_means[0] belongs to frame 001, so the halves are frames 1 to 8 and 9 to 16.
    for (int t = 0; t < 8; ++t) {
      first_half += frame_means[t];
      second_half += frame_means[t + 8];
    }
    // Dividing by 8 turns the sums into the difference of the halves' mean levels. The limits of
    // 16 and 1 are about the same share of the 12-bit and 8-bit ranges.
    EXPECT_GT(std::abs(second_half - first_half) / 8, bytes == 2 ? 16.0 : 1.0);
  }
}

TEST(MakeSequence, FramesFeedTheSequenceReader) {
  const std::string dir = Make_Temp_Dir("mkseq_read");
  ASSERT_EQ(Make({dir + "/s", "131", "125", "2", "3"}).status, 0);
  std::string keyword = dir + "/s";
  Image_BW img;
  // Frames written from 3 on end at 3 + 15 = 18, which gives the depth of 16 checked below.
  const Image_Coord d = Raster_Volume::Read_dim(img, keyword.c_str(), 3, 18);
  Raster_Volume::read_sequence(img, keyword.c_str(), 2);
  EXPECT_EQ(d.x, 131);
  EXPECT_EQ(d.y, 125);
  EXPECT_EQ(d.z, 16);
  const std::vector<unsigned> last = Values(Read_File(dir + "/s018"), 131, 125, 2);
  // Indices start at 0, so this is the last pixel of frame 018. A wrong offset, byte order or axis
  // order in the reader would probably show here.
  EXPECT_EQ(img(130, 124, 15), static_cast<Pel_Type>(last.back()));
}

TEST(MakeSequence, LongKeyword) {
  std::string keyword = Make_Temp_Dir("mkseq_long");
  for (char c : {'a', 'b'}) {
    keyword += "/" + std::string(100, c);
    // mkdir makes one level at a time, so the parent has to be created in the pass before.
    ASSERT_EQ(mkdir(keyword.c_str(), 0755), 0);
  }
  // Pads the keyword to exactly 300 characters, less one for the slash. The two directories add
  // 202, so the temporary path must stay under 97 characters to leave a name here.
  keyword += "/" + std::string(300 - keyword.size() - 1, 'c');
  ASSERT_EQ(keyword.size(), 300u);
  ASSERT_EQ(Make({keyword, "4", "4", "1"}).status, 0);
  EXPECT_TRUE(Exists(keyword + "016"));
}

TEST(MakeSequence, Failures) {
  const std::string dir = Make_Temp_Dir("mkseq_fail");
  // The keyword alone fills File_Name_Size, leaving no room for a frame number. This error is
  // expected on stderr, while the one for an unopenable file below is expected on stdout.
  Process_Result r = Make({std::string(File_Name_Size, 'k'), "4", "4", "1"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Error_Report("< Image_BW > file name is too long"));
  r = Make({dir + "/missing/kw", "4", "4", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "write_ras: can't open " + dir + "/missing/kw001 for writing\n");
}

TEST(MakeSequence, BadArgumentsPrintTheUsageLine) {
  const std::string dir = Make_Temp_Dir("mkseq_usage");
  // The rows cover wrong argument counts, zero, negative and oversized numbers, an empty string,
  // and text that is not wholly a number, such as 12x. A count of 1000 frames is refused, while
  // the 40 used above is accepted.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"kw", "8", "8"},
      {"kw", "8", "8", "1", "1", "extra"},
      {"kw", "8", "8", "1", "1", "16", "extra"},
      {"kw", "8", "8", "1", "1", "0"},
      {"kw", "8", "8", "1", "1", "1000"},
      {"kw", "0", "8", "1"},
      {"kw", "8", "-1", "1"},
      {"kw", "8", "8", "3"},
      {"kw", "8", "8", "0"},
      {"kw", "12x", "8", "1"},
      {"kw", "", "8", "1"},
      {"kw", "8", "8", "1", "-1"},
      {"kw", "8", "8", "1", "one"},
      {"kw", "70000", "8", "1"},
      {"kw", "65535", "65535", "2"}, // larger than the raster length word
  };
  for (const std::vector<std::string> &args : cases) {
    std::string shown;
    // Brackets keep an empty argument visible: [kw][][8][1] differs from a row with the width left
    // out.
    for (const std::string &a : args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const Process_Result r = Make(args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Usage_Line);
  }
  // All the cases ran in this one directory with the relative keyword kw, so a single look
  // afterwards covers those that would start at frame 1.
  EXPECT_FALSE(Exists(dir + "/kw001"));
}

} // namespace
