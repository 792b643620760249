// The distortion an encode predicts from its coefficients against the squared error of real decodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "clip_fixture.h"
#include "encode_curve.h"

using namespace lossy_gray::detail;

namespace {

lossy_gray::Group Luma_Group(const Test_Clip &c, int side) {
  lossy_gray::Group g(side, side, 1);
  for (int t = 0; t < lossy_gray::group_frames; ++t) {
    const std::vector<uint16_t> &plane = c.frames[static_cast<size_t>(std::min<int>(t, static_cast<int>(c.frames.size()) - 1))][0];
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        g.at(t, y, x) = plane[static_cast<size_t>(std::min(y, c.height - 1) * c.width + std::min(x, c.width - 1))];
  }
  return g;
}

double Visible_Error(const lossy_gray::Group &a, const lossy_gray::Group &b, int w, int h, int frames) {
  double sum = 0;
  for (int t = 0; t < frames; ++t)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double d = static_cast<double>(a.at(t, y, x)) - b.at(t, y, x);
        sum += d * d;
      }
  return sum;
}

// Every point of the curve past its first eighth of bytes (where the error is still the picture
// itself, whose samples are far from independent) lies within 16% of a real decode at that budget.
// Weights that ignored the padding or the short group, or a wrong reconstruction offset, miss it.
TEST(Pass_Distortion, EstimatesFollowRealDecodes) {
  struct Case {
    const char *name;
    int width, height, frames;
    float rate;
  };
  const Case cases[] = {
      {"a whole group", 128, 128, 16, 1.0f},
      {"padded sides and a short group", 100, 90, 5, 0.5f},
      {"a low rate", 128, 128, 16, 0.1f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Test_Clip clip = Synthetic_Clip(c.width, c.height, c.frames, 8, "mono");
    const lossy_gray::Group g = Luma_Group(clip, 128);
    lossy_gray::detail::Curve_Request req;
    req.visible_width = c.width;
    req.visible_height = c.height;
    req.visible_frames = c.frames;
    const lossy_gray::detail::Curve_Encoded e = lossy_gray::detail::encode_with_curve(g, c.rate, 0, req);
    EXPECT_EQ(e.stream, lossy_gray::encode(g, c.rate, 0)) << "the stream is the plain encode's";
    ASSERT_GE(e.curve.size(), 6u);
    const long last = e.curve.back().bytes;
    EXPECT_GE(last, lossy_gray::byte_budget(c.rate, 128, 128));
    for (size_t i = 1; i < e.curve.size(); ++i) {
      EXPECT_GE(e.curve[i].bytes, e.curve[i - 1].bytes);
      EXPECT_LE(e.curve[i].squared_error, e.curve[i - 1].squared_error * 1.0001);
    }
    for (const lossy_gray::detail::Curve_Point &p : e.curve) {
      if (p.bytes < last / 8) continue;
      const float r = lossy_gray::detail::Rate_For_Budget(p.bytes, 128, 128);
      const lossy_gray::Decoded d = lossy_gray::decode(e.stream.data(), e.stream.size(), r);
      const double real = Visible_Error(d.frames, g, c.width, c.height, c.frames);
      EXPECT_NEAR(p.squared_error / real, 1.0, 0.16) << "at " << p.bytes << " bytes";
    }
  }
}

// A run asked to stop at an error ends a pass after the estimate reaches it: a prefix of the full
// stream whose curve reaches the error.
TEST(Pass_Distortion, ARunStopsPastTheErrorAskedFor) {
  const Test_Clip clip = Synthetic_Clip(128, 128, 16, 8, "mono");
  const lossy_gray::Group g = Luma_Group(clip, 128);
  lossy_gray::detail::Curve_Request req;
  req.visible_width = req.visible_height = 128;
  const lossy_gray::detail::Curve_Encoded full = lossy_gray::detail::encode_with_curve(g, 2.0f, 0, req);
  req.stop_at_error = full.curve[full.curve.size() / 2].squared_error;
  const lossy_gray::detail::Curve_Encoded part = lossy_gray::detail::encode_with_curve(g, 2.0f, 0, req);
  EXPECT_LT(part.stream.size(), full.stream.size());
  EXPECT_LE(part.curve.back().squared_error, req.stop_at_error);
  const long budget = part.curve.back().bytes - 8;
  const float r = lossy_gray::detail::Rate_For_Budget(budget, 128, 128);
  EXPECT_EQ(lossy_gray::cut(part.stream.data(), part.stream.size(), r), lossy_gray::encode(g, r, 0));
}

TEST(Rate_For_Budget, IsTheLargestRateWithinTheBytes) {
  for (long bytes : {0L, 1L, 100L, 12345L, 1000000L}) {
    const float r = lossy_gray::detail::Rate_For_Budget(bytes, 176, 144);
    EXPECT_LE(lossy_gray::byte_budget(r, 176, 144), bytes);
    EXPECT_GT(lossy_gray::byte_budget(std::nextafter(r, 1e30f), 176, 144), bytes);
  }
}

} // namespace
