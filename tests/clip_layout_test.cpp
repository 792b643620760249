// Groups from frames: frame repetition for a short group, edge repetition up to the coder's minimum
// side, cropping back, and the per-plane rate rule.
#include <gtest/gtest.h>

#include "clip_layout.h"
#include "clip_reduction.h"

using namespace lossy_gray::detail;

using namespace lg_clip;

namespace {

Clip_Format Format(int w, int h, Chroma c, int depth = 8) {
  Clip_Format f;
  f.width = w;
  f.height = h;
  f.chroma = c;
  f.depth = depth;
  return f;
}

std::vector<Frame> Numbered_Frames(const Clip_Format &f, int count) {
  std::vector<Frame> frames(static_cast<size_t>(count), Blank_Frame(f));
  for (int t = 0; t < count; ++t)
    for (int p = 0; p < f.planes(); ++p)
      for (size_t i = 0; i < frames[static_cast<size_t>(t)].planes[static_cast<size_t>(p)].size(); ++i)
        frames[static_cast<size_t>(t)].planes[static_cast<size_t>(p)][i] = static_cast<uint16_t>(1000 * t + 100 * p + i);
  return frames;
}

} // namespace

TEST(Group_Layout, ShortGroupsRepeatTheLastFrameAndSmallPlanesTheirEdges) {
  const Clip_Format f = Format(3, 2, Chroma::c420);
  const std::vector<Frame> frames = Numbered_Frames(f, 2);
  const lossy_gray::Group y = Plane_Group(f, 0, frames);
  ASSERT_GE(y.width, lossy_gray::min_side);
  ASSERT_EQ(y.height, y.width);
  const int last = y.width - 1;
  EXPECT_EQ(y.at(0, 0, 0), 0);
  EXPECT_EQ(y.at(0, 1, 2), 5);
  EXPECT_EQ(y.at(0, 1, last), 5);  // right edge repeated
  EXPECT_EQ(y.at(0, last, 1), 4);  // bottom edge repeated
  EXPECT_EQ(y.at(1, 0, 0), 1000);
  EXPECT_EQ(y.at(15, last, last), 1005); // last frame repeated
  const lossy_gray::Group u = Plane_Group(f, 1, frames);
  EXPECT_EQ(u.at(0, 40, 40), 101); // the 2x1 chroma plane's last sample
}

TEST(Group_Layout, CroppingGivesBackTheFrames) {
  // 16 bits, so that the numbered samples lie within the depth.
  for (const Clip_Format &f : {Format(1, 1, Chroma::mono, 16), Format(33, 17, Chroma::c420, 16),
                                Format(70, 65, Chroma::c444, 16), Format(65, 3, Chroma::c422, 16)}) {
    const std::vector<Frame> frames = Numbered_Frames(f, 5);
    std::vector<Frame> back(5);
    for (Frame &b : back) b.planes.resize(static_cast<size_t>(f.planes()));
    for (int p = 0; p < f.planes(); ++p) Crop_Plane_Group(Plane_Group(f, p, frames), f, p, &back);
    for (size_t t = 0; t < 5; ++t) EXPECT_EQ(back[t].planes, frames[t].planes) << f.width << "x" << f.height;
  }
}

// The coder's reconstruction may overshoot the depth; the frames cropped from it never do.
TEST(Group_Layout, CroppingClampsToTheDepth) {
  for (int depth : {8, 10, 12, 16}) {
    const Clip_Format f = Format(5, 4, Chroma::mono, depth);
    lossy_gray::Group g = Plane_Group(f, 0, std::vector<Frame>(1, Blank_Frame(f)));
    g.at(0, 1, 2) = 65535;
    g.at(0, 2, 3) = static_cast<uint16_t>(f.max_value());
    g.at(0, 3, 4) = static_cast<uint16_t>(f.max_value() - 1);
    std::vector<Frame> back(1);
    back[0].planes.resize(1);
    Crop_Plane_Group(g, f, 0, &back);
    const std::vector<uint16_t> &plane = back[0].planes[0];
    EXPECT_EQ(plane[1 * 5 + 2], f.max_value()) << depth;
    EXPECT_EQ(plane[2 * 5 + 3], f.max_value()) << depth;
    EXPECT_EQ(plane[3 * 5 + 4], f.max_value() - 1) << depth;
    EXPECT_EQ(plane[0], 0) << depth;
  }
}

TEST(Group_Layout, AMonoClipOfFullGroupsIsCodedAtTheRateItself) {
  for (float rate : {0.05f, 0.1f, 0.3f, 1.0f, 2.5f})
    EXPECT_EQ(Plane_Rate(Format(176, 144, Chroma::mono), 0, 16, rate), rate);
}

TEST(Group_Layout, EveryPlaneGetsTheSameBitsPerRealSample) {
  for (const Clip_Format &f : {Format(176, 144, Chroma::c420), Format(33, 17, Chroma::c444), Format(321, 243, Chroma::c422),
                                Format(40, 100, Chroma::mono)})
    for (int frames : {16, 5}) {
      const double rate = 0.8;
      double total_bits = 0;
      std::vector<double> per_sample;
      for (int p = 0; p < f.planes(); ++p) {
        const double coded = static_cast<double>(Coded_Side(f.plane_width(p))) * Coded_Side(f.plane_height(p)) * 16;
        const double bits = Plane_Rate(f, p, frames, rate) * coded;
        total_bits += bits;
        per_sample.push_back(bits / (static_cast<double>(f.plane_samples(p)) * frames));
      }
      for (double b : per_sample) EXPECT_NEAR(b, per_sample[0], 1e-6) << f.width << "x" << f.height;
      EXPECT_NEAR(total_bits, rate * static_cast<double>(f.plane_samples(0)) * frames, 1e-3 * total_bits) << f.width << "x" << f.height;
    }
}

// A reduced clip's format: sizes rounded up (each chroma plane then its own size divided alike), the
// frame rate divided by the step in the smaller fraction, or in the numerator when the denominator
// would overflow.
TEST(ReducedFormat, SizesRoundUpAndTheFrameRateDivides) {
  struct Case {
    int width, height;
    Chroma chroma;
    uint32_t num, den;
    int scale, step;
    int width_out, height_out, chroma_width, chroma_height;
    uint32_t num_out, den_out;
  };
  const Case cases[] = {
      {720, 405, Chroma::c420, 25, 1, 4, 2, 180, 102, 90, 51, 25, 2},
      {45, 33, Chroma::c420, 30000, 1001, 2, 4, 23, 17, 12, 9, 7500, 1001},
      {45, 33, Chroma::c422, 24000, 1001, 8, 8, 6, 5, 3, 5, 3000, 1001},
      {1, 1, Chroma::mono, 7, 4294967295u, 8, 2, 1, 1, 1, 1, 3, 4294967295u},
      {99, 77, Chroma::c444, 50, 1, 1, 1, 99, 77, 99, 77, 50, 1},
  };
  for (const Case &c : cases) {
    Clip_Format f = Format(c.width, c.height, c.chroma);
    f.rate_num = c.num;
    f.rate_den = c.den;
    const Clip_Format r = Reduced_Format(f, {c.scale, c.step});
    EXPECT_EQ(r.width, c.width_out) << c.width << "x" << c.height << " / " << c.scale;
    EXPECT_EQ(r.height, c.height_out) << c.width << "x" << c.height << " / " << c.scale;
    EXPECT_EQ(r.plane_width(r.planes() - 1), c.chroma_width) << c.width << "x" << c.height << " / " << c.scale;
    EXPECT_EQ(r.plane_height(r.planes() - 1), c.chroma_height) << c.width << "x" << c.height << " / " << c.scale;
    // Each plane's own size divided by the scale, rounded up: what the plane's low band holds.
    EXPECT_EQ(r.plane_width(r.planes() - 1), (f.plane_width(f.planes() - 1) + c.scale - 1) / c.scale);
    EXPECT_EQ(r.rate_num, c.num_out) << c.num << "/" << c.den << " / " << c.step;
    EXPECT_EQ(r.rate_den, c.den_out) << c.num << "/" << c.den << " / " << c.step;
  }
}
