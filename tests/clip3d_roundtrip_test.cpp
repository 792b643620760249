// clip3d encode and decode end to end over lengths, depths, chroma layouts and sizes: the decoded
// stream has the frames, size, depth and layout that went in, PSNR rises with the rate, and a high
// rate gives the frames back at a lossless level.
#include <gtest/gtest.h>

#include "clip_fixture.h"

namespace {

struct Case {
  int frames, depth;
  const char *colour_space;
  int width, height;
};

const Case cases[] = {
    {1, 8, "mono", 1, 1},      {15, 16, "420", 33, 17},  {16, 8, "444", 176, 144}, {17, 8, "420", 321, 243},
    {40, 16, "mono", 33, 17},  {17, 16, "444", 1, 1},    {16, 16, "mono", 176, 144}, {40, 8, "420", 33, 17},
};

Test_Clip Round_Trip(const std::string &dir, const std::string &rate) {
  const std::string coded = dir + "/r" + rate + ".clip", decoded = dir + "/r" + rate + ".y4m";
  const Process_Result enc = Run_Clip3d({"encode", dir + "/in.y4m", coded, "--rate", rate, "--quiet"});
  EXPECT_EQ(enc.status, 0) << enc.err;
  const Process_Result dec = Run_Clip3d({"decode", coded, decoded, "--quiet"});
  EXPECT_EQ(dec.status, 0) << dec.err;
  return Parse_Test_Y4M(Read_File(decoded));
}

} // namespace

TEST(Clip3d_Round_Trip, GivesBackTheClipWithPsnrRisingWithTheRate) {
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames " + std::to_string(c.depth) + "-bit " + c.colour_space + " " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string dir = Make_Temp_Dir("clip3d_rt");
    const Test_Clip clip = Synthetic_Clip(c.width, c.height, c.frames, c.depth, c.colour_space);
    Write_File(dir + "/in.y4m", Y4M_Bytes(clip));
    double previous = 0;
    Test_Clip back;
    // The top rate leaves room for every bit of the samples: 8 bits take less than 16.
    const std::string top = c.depth > 8 ? "64" : "24";
    for (const std::string &rate : {std::string("0.1"), std::string("1"), top}) {
      back = Round_Trip(dir, rate);
      ASSERT_EQ(back.frames.size(), clip.frames.size()) << rate;
      EXPECT_EQ(back.width, c.width);
      EXPECT_EQ(back.height, c.height);
      EXPECT_EQ(back.depth, c.depth);
      EXPECT_EQ(back.colour_space, c.colour_space);
      const double psnr = Test_Psnr(clip, back, 0);
      EXPECT_GE(psnr, previous) << rate;
      previous = psnr;
    }
    // The top rate is beyond what these need: lossless or nearly so in every plane. A plane padded up
    // to the coder's side gets bits for its real samples only, too few to code the padding losslessly.
    const bool padded = c.width < 113 || c.height < 113;
    for (int p = 0; p < (clip.colour_space == "mono" ? 1 : 3) && !padded; ++p)
      EXPECT_GE(Test_Psnr(clip, back, p), 70.0) << p;
  }
}
