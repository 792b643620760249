// Groups coded to a PSNR target: each kind of target met by a real decode, close above it where the
// coder can land there, the outcome the clip reports equal to what decoding gives, and a ceiling that
// cannot reach the target reported as such.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "clip_fixture.h"
#include "clip_layer_fixture.h"
#include "clip_group_coding.h"
#include "clip_psnr_target.h"
#include "clip_quality.h"

using namespace lossy_gray::detail;

using namespace lg_clip;

namespace {

// All-plane squared error of each frame of a decode.
std::vector<double> Decoded_Errors(const Clip_Format &f, const std::vector<Frame> &in, const Clip_Group &g) {
  const std::vector<Frame> out = Decode_Group(f, g, 0, static_cast<int>(in.size()), g.rate);
  std::vector<double> errors;
  for (size_t t = 0; t < in.size(); ++t) {
    double e = 0;
    for (int p = 0; p < f.planes(); ++p) {
      const std::vector<uint16_t> &a = in[t].planes[static_cast<size_t>(p)];
      e += Squared_Error(a.data(), out[t].planes[static_cast<size_t>(p)].data(), a.size());
    }
    errors.push_back(e);
  }
  return errors;
}

TEST(Psnr_Target, EachKindIsMetCloseAboveTheTarget) {
  struct Case {
    const char *name;
    const char *colour_space;
    int frames;
    Psnr_Kind kind;
    Allocation allocation;
    double target;
  };
  const Case cases[] = {
      {"clip, shared", "420", 16, Psnr_Kind::clip, Allocation::shared, 36},
      {"clip, uniform", "420", 16, Psnr_Kind::clip, Allocation::uniform, 36},
      {"group, short group", "420", 7, Psnr_Kind::each_group, Allocation::shared, 34},
      {"every frame", "420", 16, Psnr_Kind::each_frame, Allocation::shared, 35},
      {"mono", "mono", 16, Psnr_Kind::clip, Allocation::shared, 38},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Test_Clip clip = Synthetic_Clip(64, 48, c.frames, 8, c.colour_space);
    const Clip_Format f = Format_Of(clip);
    const std::vector<Frame> frames = Frames_Of(clip);
    Encode_Settings s;
    s.rate = 8;
    s.psnr_target = c.target;
    s.psnr_kind = c.kind;
    s.allocation = c.allocation;
    Psnr_Outcome outcome;
    const Clip_Group g = Encode_Group(f, frames, s, 0, &outcome);
    EXPECT_TRUE(outcome.reached);
    const std::vector<double> real = Decoded_Errors(f, frames, g);
    EXPECT_EQ(outcome.frame_errors, real);
    const double got = Psnr_Of(f, real, c.kind);
    EXPECT_GE(got, c.target);
    if (c.kind != Psnr_Kind::each_frame) {
      EXPECT_LE(got, c.target + 0.3);
    }
    // The fewest bytes: well below the ceiling's.
    s.psnr_target = 0;
    size_t target_bytes = 0, ceiling_bytes = 0;
    for (const std::string &p : g.planes) target_bytes += p.size();
    for (const std::string &p : Encode_Group(f, frames, s).planes) ceiling_bytes += p.size();
    EXPECT_LT(target_bytes * 2, ceiling_bytes);
  }
}

TEST(Psnr_Target, AnUnreachableTargetGivesTheCeiling) {
  const Test_Clip clip = Synthetic_Clip(64, 48, 16, 8, "420");
  const Clip_Format f = Format_Of(clip);
  const std::vector<Frame> frames = Frames_Of(clip);
  for (Allocation allocation : {Allocation::shared, Allocation::uniform}) {
    Encode_Settings s;
    s.rate = 0.2f;
    s.psnr_target = 60;
    s.allocation = allocation;
    Psnr_Outcome outcome;
    const Clip_Group g = Encode_Group(f, frames, s, 0, &outcome);
    EXPECT_FALSE(outcome.reached);
    EXPECT_EQ(outcome.frame_errors, Decoded_Errors(f, frames, g));
    EXPECT_LT(Psnr_Of(f, outcome.frame_errors, Psnr_Kind::clip), 60);
    s.psnr_target = 0; // the group as coding at the ceiling gives it
    EXPECT_EQ(g.planes, Encode_Group(f, frames, s).planes);
    EXPECT_EQ(g.rate, 0.2f);
  }
}

TEST(Psnr_Target, MeasuresAsTheirKinds) {
  Clip_Format f;
  f.width = 10;
  f.height = 10; // mono: 100 samples a frame, peak 255
  const std::vector<double> errors = {100, 300}; // MSE 1 and 3
  auto db = [](double mse) { return 10 * std::log10(255.0 * 255.0 / mse); };
  EXPECT_NEAR(Psnr_Of(f, errors, Psnr_Kind::clip), db(2), 1e-12);
  EXPECT_NEAR(Psnr_Of(f, errors, Psnr_Kind::each_group), db(2), 1e-12);
  EXPECT_NEAR(Psnr_Of(f, errors, Psnr_Kind::each_frame), db(3), 1e-12);
  // Error-free frames count as the one error-free figure.
  EXPECT_EQ(Psnr_Of(f, {0, 0}, Psnr_Kind::clip), error_free_psnr);
}

} // namespace
