// clip3d encode and decode end to end over lengths, depths, chroma layouts and sizes: the decoded
// stream has the frames, size, depth and layout that went in, PSNR rises with the rate, and a rate high
// enough for the padded planes gives the frames back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "clip_fixture.h"
#include "lossy_gray/codec.h"

namespace {

struct Case {
  int frames, depth;
  const char *colour_space;
  int width, height;
};

std::ostream &operator<<(std::ostream &out, const Case &c) {
  return out << c.frames << " frames " << c.depth << "-bit " << c.colour_space << " " << c.width << "x" << c.height;
}

const Case cases[] = {
    {1, 8, "mono", 1, 1},      {15, 16, "420", 33, 17},  {16, 8, "444", 176, 144}, {16, 8, "420", 321, 243},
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


// A rate (bits per luma pixel) that gives every plane of every group `coder_rate` bits per coded pixel:
// the bits go to real samples only, while the coder counts the padded plane and 16 frames.
std::string Rate_For_Coder_Rate(const Test_Clip &c, double coder_rate) {
  double all = 0, padding = 1;
  for (int p = 0; p < Test_Plane_Count(c); ++p) {
    const double w = Test_Plane_Width(c, p), h = Test_Plane_Height(c, p);
    all += w * h;
    const double side = lossy_gray::min_side;
    padding = std::max(padding, std::max(w, side) * std::max(h, side) / (w * h));
  }
  const double luma = static_cast<double>(c.width) * c.height;
  const size_t last_group = (c.frames.size() - 1) % 16 + 1;
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", coder_rate * all / luma * padding * 16 / static_cast<double>(last_group));
  return text;
}

} // namespace

class Clip3d_Round_Trip : public testing::TestWithParam<Case> {};

TEST_P(Clip3d_Round_Trip, GivesBackTheClipWithPsnrRisingWithTheRate) {
  const Case &c = GetParam();
  const std::string dir = Make_Temp_Dir("clip3d_rt");
  const Test_Clip clip = Synthetic_Clip(c.width, c.height, c.frames, c.depth, c.colour_space);
  Write_File(dir + "/in.y4m", Y4M_Bytes(clip));
  double previous = 0;
  Test_Clip back;
  // The top rate leaves the coder room for every bit of these samples: 8 bits take less than 16.
  const std::string top = Rate_For_Coder_Rate(clip, c.depth > 8 ? 16 : 10);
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
  EXPECT_TRUE(back.frames == clip.frames) << "not lossless at " << top;
}

INSTANTIATE_TEST_SUITE_P(Clips, Clip3d_Round_Trip, testing::ValuesIn(cases));
