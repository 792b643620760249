// clip3d decode --scale / --frame-step: the Y4M it writes has the reduced size and frame rate and holds
// the frames the library's reduced decode gives; a clip cut short decodes reduced with --partial;
// scales and steps the streams do not hold are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "c_interface_fixture.h"
#include "clip_fixture.h"

namespace {

// A 4:2:0 clip of odd size and 21 frames (groups of 16 and 5) and its clip file.
struct Reduced_Fixture {
  std::string dir;
  Test_Clip clip;
  std::string file;
};

// Version 2: the partial case below cuts the file at a record's marker.
const Reduced_Fixture &Fixture() {
  static const Reduced_Fixture f = [] {
    Reduced_Fixture r;
    r.dir = Make_Temp_Dir("clip3d_reduced");
    r.clip = Synthetic_Clip(45, 33, 21, 8, "420");
    Write_File(r.dir + "/in.y4m", Y4M_Bytes(r.clip));
    const Process_Result e =
        Run_Clip3d({"encode", "in.y4m", "c.clip", "--rate", "0.8", "--quiet", "--clip-version", "2"}, "", r.dir);
    EXPECT_EQ(e.status, 0) << e.err;
    r.file = Read_File(r.dir + "/c.clip");
    return r;
  }();
  return f;
}

std::string Header_Line(const std::string &y4m) { return y4m.substr(0, y4m.find('\n')); }

// The frames the C interface gives with the same reduction.
Test_Frames Library_Frames(const std::string &file, const Test_Clip &shape, uint32_t scale, uint32_t step, uint32_t count) {
  Decoder_Handle d = Decoder_For(file);
  EXPECT_EQ(lg_decoder_set_reduction(d.get(), scale, step), LG_OK);
  Test_Frames frames;
  EXPECT_EQ(C_Read(d.get(), shape, 0, count, LG_RATE_ALL, &frames), LG_OK) << lg_decoder_message(d.get());
  return frames;
}

TEST(Clip3d_Reduced, OutputHasTheReducedSizeRateAndFrames) {
  const Reduced_Fixture &f = Fixture();
  struct Case {
    std::vector<std::string> options;
    uint32_t scale, step;
    const char *header;
    uint32_t frames;
  };
  const Case cases[] = {
      {{"--scale", "2"}, 2, 1, "YUV4MPEG2 W23 H17 F25:1", 21},
      {{"--frame-step", "2"}, 1, 2, "YUV4MPEG2 W45 H33 F25:2", 11},
      {{"--scale", "4", "--frame-step", "4"}, 4, 4, "YUV4MPEG2 W12 H9 F25:4", 6},
      {{"--scale=8", "--frame-step=8"}, 8, 8, "YUV4MPEG2 W6 H5 F25:8", 3},
      {{"--scale", "1", "--frame-step", "1"}, 1, 1, "YUV4MPEG2 W45 H33 F25:1", 21},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"decode", "c.clip", "-", "--quiet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Process_Result r = Run_Clip3d(args, "", f.dir);
    ASSERT_EQ(r.status, 0) << c.header << ": " << r.err;
    EXPECT_EQ(Header_Line(r.out).substr(0, std::string(c.header).size()), c.header);
    const Test_Clip out = Parse_Test_Y4M(r.out);
    ASSERT_EQ(out.frames.size(), c.frames) << c.header;
    Test_Clip shape = out;
    shape.frames.clear();
    EXPECT_TRUE(out.frames == Library_Frames(f.file, shape, c.scale, c.step, c.frames)) << c.header;
  }
}

// Cut at the head of its second group, the clip gives its first group reduced as the whole file does,
// and says where it ends.
TEST(Clip3d_Reduced, PartialClipsDecodeReduced) {
  const Reduced_Fixture &f = Fixture();
  const std::string dir = Make_Temp_Dir("clip3d_reduced_partial");
  Write_File(dir + "/cut.clip", f.file.substr(0, f.file.rfind("CLGR") + 12));
  const Process_Result r = Run_Clip3d({"decode", "cut.clip", "-", "--partial", "--scale", "2", "--frame-step", "2"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const Test_Clip out = Parse_Test_Y4M(r.out);
  ASSERT_EQ(out.frames.size(), 8u);
  Test_Clip shape = out;
  shape.frames.clear();
  EXPECT_TRUE(out.frames == Library_Frames(f.file, shape, 2, 2, 8));
  EXPECT_NE(r.err.find("cut.clip: clip file cut short in group 2"), std::string::npos) << r.err;
}

TEST(Clip3d_Reduced, ScalesAndStepsTheStreamsDoNotHoldAreRefused) {
  const Reduced_Fixture &f = Fixture();
  struct Case {
    std::vector<std::string> options;
    int status;
    const char *message;
  };
  const Case cases[] = {
      {{"--scale", "16"}, 1, "c.clip: scale 16 is not available: the streams hold 1/2, 1/4 and 1/8 of the size"},
      {{"--scale", "3"}, 1, "c.clip: scale 3 is not available"},
      {{"--frame-step", "6"}, 1, "c.clip: frame step 6 is not available: the streams hold 1/2, 1/4 and 1/8 of the frame rate"},
      {{"--scale", "0"}, 2, "--scale"},
      {{"--frame-step", "two"}, 2, "--frame-step"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"decode", "c.clip", "out.y4m", "--quiet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Process_Result r = Run_Clip3d(args, "", f.dir);
    EXPECT_EQ(r.status, c.status) << c.message << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(f.dir + "/out.y4m").good()) << c.message;
  }
}

} // namespace
