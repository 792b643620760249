// Sharing a group's bytes among its planes by distortion: the equal-slope choice on small tables, and
// whole groups (synthetic and real footage) against the uniform rule: never more bytes, never more
// squared error, and readable at lower rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "clip_allocation.h"
#include "clip_fixture.h"
#include "clip_layer_fixture.h"
#include "clip_psnr_target.h"
#include "clip_layout.h"
#include "clip_quality.h"
#include "process_runner.h"

using namespace lossy_gray::detail;

using namespace lg_clip;

namespace {

// A cut point pairs a byte count with the squared error left at that size, as the tables below
// show: {10, 100} is 10 bytes with error 100. planes holds one list per plane in rising byte
// order. expected gives, per plane, the index of the chosen cut and not its bytes, and is empty
// when even the smallest cuts together exceed the budget.
struct Slope_Case {
  const char *name;
  std::vector<std::vector<Cut_Point>> planes;
  long budget;
  std::vector<size_t> expected;
};

// Planes start at their smallest cut and the step saving most error per byte goes next. With
// budget 30, two planes at 10 bytes leave 10 to spend: plane 0 offers 10 less error for 10 bytes,
// plane 1 offers 80, so plane 1 moves and the result is {0, 1}. In the closing case the steeper
// step costs 30 more bytes and cannot fit, yet the other plane still gets its 5-byte step.
TEST(Equal_Slope_Cuts, ChoosesTheSteepestStepsThatFit) {
  const std::vector<Slope_Case> cases = {
      {"one plane takes all it can", {{{10, 100}, {20, 50}, {30, 40}}}, 25, {1}},
      {"the steeper plane first", {{{10, 100}, {20, 90}}, {{10, 100}, {20, 20}}}, 30, {0, 1}},
      {"both when they fit", {{{10, 100}, {20, 90}}, {{10, 100}, {20, 20}}}, 40, {1, 1}},
      // (20, 95) lies above the chord from (10, 100) to (30, 50): its plane goes straight to 30 bytes.
      {"a point above the hull is passed over", {{{10, 100}, {20, 95}, {30, 50}}}, 30, {2}},
      {"a cut that costs bytes and saves nothing is never taken", {{{10, 100}, {20, 100}}}, 100, {0}},
      {"a step that does not fit closes its plane only",
       {{{10, 100}, {40, 0}}, {{10, 100}, {15, 90}}}, 30, {0, 1}},
      {"exactly the budget", {{{5, 9}, {10, 1}}, {{5, 9}, {10, 1}}}, 20, {1, 1}},
      {"the smallest cuts do not fit", {{{10, 1}}, {{10, 1}}}, 19, {}},
  };
  for (const Slope_Case &c : cases) EXPECT_EQ(Equal_Slope_Cuts(c.planes, c.budget), c.expected) << c.name;
}

// Here the answer is bytes per plane instead of indices, so a plane may stop inside a step. With
// budget 35 the two planes start at 20 together; plane 1's steeper step takes 10 more, and the 5
// left go to plane 0, giving {15, 20}. A point above the hull is ignored again: 25 bytes is a
// place on the chord from 10 to 30.
TEST(Equal_Slope_Bytes, FillsTheBudgetAlongTheSteepestSegment) {
  struct Case {
    const char *name;
    std::vector<std::vector<Cut_Point>> planes;
    long budget;
    std::vector<long> expected;
  };
  const std::vector<Case> cases = {
      {"part of a plane's only step", {{{10, 100}, {20, 50}}}, 14, {14}},
      {"the steeper plane whole, the other in part", {{{10, 100}, {20, 90}}, {{10, 100}, {20, 20}}}, 35, {15, 20}},
      {"every step fits: the budget is not spent", {{{10, 100}, {20, 90}}, {{10, 100}, {20, 20}}}, 100, {20, 20}},
      {"a point above the hull: the chord is walked", {{{10, 100}, {20, 95}, {30, 50}}}, 25, {25}},
      {"a step that saves nothing takes nothing", {{{10, 100}, {20, 100}}}, 15, {10}},
      {"the smallest cuts do not fit", {{{10, 1}}, {{10, 1}}}, 19, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(Equal_Slope_Bytes(c.planes, c.budget), c.expected) << c.name;
}

// The sum is unweighted: a chroma sample counts as much as a luma sample. The frame count comes
// from a, so b needs at least as many frames, with planes of the same sizes.
double All_Plane_Squared_Error(const Clip_Format &f, const std::vector<Frame> &a, const std::vector<Frame> &b) {
  double squares = 0;
  for (size_t t = 0; t < a.size(); ++t)
    for (int p = 0; p < f.planes(); ++p) {
      // The length of x is used for both planes; a shorter plane in b would be read past its end.
      const std::vector<uint16_t> &x = a[t].planes[static_cast<size_t>(p)];
      squares += Squared_Error(x.data(), b[t].planes[static_cast<size_t>(p)].data(), x.size());
    }
  return squares;
}

// Counts the coded streams alone, without any record or file fields around them.
uint64_t Stream_Bytes(const Clip_Group &g) {
  uint64_t bytes = 0;
  for (const std::string &s : g.planes) bytes += s.size();
  return bytes;
}

// The group coded both ways at each rate: shared never more bytes than uniform and, when it shares
// otherwise, within the budgets the uniform rule's coder stops at (so within rate x luma pixels x
// frames; the uniform streams themselves run a few bytes past them), no more squared error, and
// decodable at lower rates.
void Check_Against_Uniform(const std::string &what, const Clip_Format &f, const std::vector<Frame> &frames,
                           const std::vector<float> &rates, int smoothing = 0) {
  const int n = static_cast<int>(frames.size());
  for (float rate : rates) {
    SCOPED_TRACE(what + " at " + std::to_string(rate));
    Encode_Settings s;
    s.rate = rate;
    s.smoothing = smoothing;
    s.allocation = Allocation::uniform;
    // Both encodings use the same settings apart from allocation, so a difference in bytes or
    // error comes from the way the planes share them.
    const Clip_Group uniform = Encode_Group(f, frames, s);
    s.allocation = Allocation::shared;
    const Clip_Group shared = Encode_Group(f, frames, s);
    // The budget adds up what byte_budget grants each plane at its uniform rate, taken over the
    // plane's coded sides and not its plain width and height.
    long budget = 0;
    for (int p = 0; p < f.planes(); ++p)
      budget += lossy_gray::byte_budget(Plane_Rate(f, p, n, rate), Coded_Side(f.plane_width(p)), Coded_Side(f.plane_height(p)));
    // The rate is in bits per luma pixel, hence the division by 8. For 64x48 luma, 16 frames and
    // rate 0.25 this is 0.25 x 3072 x 16 / 8 = 1536 bytes, chroma included.
    const double nominal = static_cast<double>(rate) * f.plane_samples(0) * n / 8;
    EXPECT_LE(static_cast<double>(budget), nominal + 1);
    if (shared.plane_rates != uniform.plane_rates) {
      EXPECT_LE(Stream_Bytes(shared), static_cast<uint64_t>(budget));
    }
    EXPECT_LE(Stream_Bytes(shared), Stream_Bytes(uniform));
    // Both groups are decoded at the rate they were coded at and measured against the source
    // frames, not against each other.
    const double shared_error = All_Plane_Squared_Error(f, frames, Decode_Group(f, shared, 0, n, rate));
    const double uniform_error = All_Plane_Squared_Error(f, frames, Decode_Group(f, uniform, 0, n, rate));
    EXPECT_LE(shared_error, uniform_error);
    // Read at half the rate, each plane keeps its share and stays within its stream.
    uint64_t half_bytes = 0;
    // The decoder reports through half_bytes how much of the streams it used; the check that
    // follows allows 16 bytes above half.
    const std::vector<Frame> half = Decode_Group(f, shared, 0, n, rate / 2, {}, &half_bytes);
    EXPECT_LE(half_bytes, Stream_Bytes(shared) / 2 + 16);
    // Reading fewer bytes may leave the error equal but must not lower it.
    EXPECT_GE(All_Plane_Squared_Error(f, frames, half), shared_error);
    // Cutting the group first and reading it whole must match reading the uncut group at half
    // rate. The sums can be compared exactly because they add the same values in the same order;
    // frames themselves are not compared.
    const Clip_Group cut = Cut_Group(f, shared, n, rate / 2);
    EXPECT_EQ(All_Plane_Squared_Error(f, frames, Decode_Group(f, cut, 0, n, rate / 2)),
              All_Plane_Squared_Error(f, frames, half));
  }
}

TEST(Shared_Allocation, SyntheticGroupsNeverCostMoreBytesOrError) {
  struct Case {
    int width, height, frames;
    const char *colour_space;
    int smoothing;
  };
  // The cases vary chroma layout, odd sides, a group of 5 frames and smoothing. Frames_Of is asked
  // for 16 frames even then; the check takes its count from the vector it receives.
  for (const Case &c : {Case{64, 48, 16, "420", 0}, Case{120, 120, 16, "444", 0}, Case{33, 17, 5, "420", 0},
                        Case{120, 120, 16, "420", 5}}) {
    const Test_Clip clip = Synthetic_Clip(c.width, c.height, c.frames, 8, c.colour_space);
    Check_Against_Uniform(std::to_string(c.width) + "x" + c.colour_space + " smoothing " + std::to_string(c.smoothing),
                          Format_Of(clip), Frames_Of(clip, 0, 16), {0.05f, 0.25f, 1.0f}, c.smoothing);
  }
}

// The first encoding sets no allocation, so it is the default of Encode_Settings that is held
// against the uniform rule. With one plane there is nothing to share, and the streams must be
// identical.
TEST(Shared_Allocation, AMonoGroupIsCodedAsByTheUniformRule) {
  const Test_Clip clip = Synthetic_Clip(64, 48, 16, 8, "mono");
  const Clip_Format f = Format_Of(clip);
  Encode_Settings s;
  s.rate = 0.3f;
  const Clip_Group shared = Encode_Group(f, Frames_Of(clip, 0, 16), s);
  s.allocation = Allocation::uniform;
  EXPECT_EQ(shared.planes, Encode_Group(f, Frames_Of(clip, 0, 16), s).planes);
}

TEST(Shared_Allocation, RealFootageNeverCostsMoreBytesOrError) {
  const std::string source = std::string(TEST_DATA_DIR) + "/../../footage/realshort.mp4";
  // Opening the file serves as the test for its existence; a missing clip skips the test instead
  // of failing it.
  if (std::FILE *file = std::fopen(source.c_str(), "rb"))
    std::fclose(file);
  else
    GTEST_SKIP() << "no real footage (tools/fetch_footage.sh fetches it)";
  const std::string ffmpeg = Program_Path("ffmpeg");
  if (ffmpeg.empty()) GTEST_SKIP() << "FFmpeg is not installed";
  // FFmpeg writes the first 32 frames as 4:2:0 Y4M to its standard output, which is parsed from
  // r.out.
  const Process_Result r = Run_Process({ffmpeg, "-nostdin", "-v", "error", "-i", source, "-frames:v", "32", "-pix_fmt",
                                        "yuv420p", "-f", "yuv4mpegpipe", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Test_Clip clip = Parse_Test_Y4M(r.out);
  // Exactly two groups of 16 are needed, since the loop below reads frames 0 to 15 and 16 to 31.
  ASSERT_EQ(clip.frames.size(), 32u);
  for (size_t first : {0, 16})
    Check_Against_Uniform("real group from frame " + std::to_string(first), Format_Of(clip), Frames_Of(clip, first, 16),
                          {0.1f, 0.25f, 0.5f});
}

} // namespace
