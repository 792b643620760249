// Reduced decodes of whole clips through the C interface: the sizes, frame rate and frame counts the
// decoder reports follow the reduction, and every frame is the low band of its group's plane stream
// (each plane extracted as the plain file of its group and reduced by the group codec), which also
// resembles the full decode shrunk by boxes centred on the low band's samples, in space and in time.
// Short last groups, odd sizes, 4:2:0 chroma and deep samples; refusals; an older caller's info.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "c_interface_fixture.h"
#include "lossy_gray/codec.h"

namespace {

struct Reduced_Case {
  const char *what;
  int width, height, frames, depth;
  const char *colour_space;
};

const Reduced_Case Cases[] = {
    {"mono, odd size, a short last group", 37, 29, 21, 8, "mono"},
    {"4:2:0, odd size, a short last group", 45, 33, 21, 8, "420"},
    {"4:4:4 at 10 bits, wider than the coder's side", 130, 40, 18, 10, "444"},
};

struct Reduction {
  uint32_t scale, step;
};
const Reduction Reductions[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {4, 4}, {8, 8}, {4, 1}, {8, 2}};

uint32_t Up(uint32_t n, uint32_t d) { return (n + d - 1) / d; }

Test_Clip Shape(const Test_Clip &c, uint32_t scale) {
  Test_Clip s;
  s.width = static_cast<int>(Up(static_cast<uint32_t>(c.width), scale));
  s.height = static_cast<int>(Up(static_cast<uint32_t>(c.height), scale));
  s.depth = c.depth;
  s.colour_space = c.colour_space;
  return s;
}


// Frame z of group g's reduction, plane by plane, from the plane streams the clip holds.
std::vector<std::vector<uint16_t>> Frame_From_Streams(const std::vector<lossy_gray::Decoded> &planes,
                                                      const Test_Clip &reduced_shape, int z) {
  std::vector<std::vector<uint16_t>> frame;
  for (size_t p = 0; p < planes.size(); ++p) {
    const lossy_gray::Group &g = planes[p].frames;
    const int w = Test_Plane_Width(reduced_shape, static_cast<int>(p)), h = Test_Plane_Height(reduced_shape, static_cast<int>(p));
    // The clip decoder clamps what the codec reconstructs to the clip's depth.
    const uint16_t top = static_cast<uint16_t>((1u << reduced_shape.depth) - 1);
    std::vector<uint16_t> plane;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) plane.push_back(std::min(g.at(z, y, x), top));
    frame.push_back(plane);
  }
  return frame;
}

// One plane shrunk by boxes of scale x scale samples centred where the low band's samples are (on
// every scale-th sample from the first: the low-pass filters are centred on even samples), the ends of
// each box at half weight, the plane mirrored at its edges as the transform extends it.
std::vector<double> Box_Shrunk(const std::vector<uint16_t> &plane, int w, int h, int scale) {
  auto mirror = [](int i, int n) { return n == 1 ? 0 : i < 0 ? std::min(-i, n - 1) : i >= n ? std::max(0, 2 * (n - 1) - i) : i; };
  auto weight = [&](int d) { return scale == 1 ? 1.0 : 2 * std::abs(d) == scale ? 0.5 : 1.0; };
  const int reach = scale / 2;
  std::vector<double> out;
  for (int by = 0; by < h; by += scale)
    for (int bx = 0; bx < w; bx += scale) {
      double sum = 0;
      for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
          sum += weight(dx) * weight(dy) *
                 plane[static_cast<size_t>(mirror(by + dy, h) * w + mirror(bx + dx, w))];
      out.push_back(sum / (scale * scale));
    }
  return out;
}

TEST(ReducedClips, FollowTheReductionAndHoldTheLowBands) {
  for (const Reduced_Case &c : Cases) {
    const Test_Clip clip = Synthetic_Clip(c.width, c.height, c.frames, c.depth, c.colour_space);
    const std::string file = C_Encode(clip, C_Encoding{1.0});
    Context_Handle context;
    {
      lg_context *raw = nullptr;
      ASSERT_EQ(lg_context_create(&raw), LG_OK);
      context.reset(raw);
    }
    Decoder_Handle full = Decoder_For(file);
    Test_Frames full_frames;
    ASSERT_EQ(C_Read(full.get(), clip, 0, static_cast<uint32_t>(c.frames), LG_RATE_ALL, &full_frames), LG_OK);
    const double peak = std::ldexp(1.0, c.depth) - 1;

    for (const Reduction &r : Reductions) {
      const std::string what = std::string(c.what) + ", scale " + std::to_string(r.scale) + ", step " + std::to_string(r.step);
      Decoder_Handle d = Decoder_For(file);
      ASSERT_EQ(lg_decoder_set_reduction(d.get(), r.scale, r.step), LG_OK) << lg_decoder_message(d.get());
      lg_clip_info info;
      lg_clip_info_init(&info);
      ASSERT_EQ(lg_decoder_info(d.get(), &info), LG_OK);
      const Test_Clip shape = Shape(clip, r.scale);
      EXPECT_EQ(info.width, static_cast<uint32_t>(shape.width)) << what;
      EXPECT_EQ(info.height, static_cast<uint32_t>(shape.height)) << what;
      const uint32_t frames = Up(static_cast<uint32_t>(c.frames), r.step);
      EXPECT_EQ(info.frames, frames) << what;
      EXPECT_EQ(static_cast<double>(info.fps_num) / info.fps_den, 25.0 / r.step) << what;
      EXPECT_EQ(info.scale, r.scale) << what;
      EXPECT_EQ(info.frame_step, r.step) << what;
      lg_group_info last;
      lg_group_info_init(&last);
      ASSERT_EQ(lg_decoder_group_info(d.get(), 1, &last), LG_OK);
      EXPECT_EQ(last.first_frame, 16u / r.step) << what;
      EXPECT_EQ(last.frames, Up(static_cast<uint32_t>(c.frames - 16), r.step)) << what;

      Test_Frames got;
      // A frame past the reduced clip is refused, and the decoder reads on after the refusal.
      EXPECT_EQ(C_Read(d.get(), shape, frames, 1, LG_RATE_ALL, &got), LG_ERROR_INVALID_ARGUMENT) << what;
      ASSERT_EQ(C_Read(d.get(), shape, 0, frames, LG_RATE_ALL, &got), LG_OK) << what << ": " << lg_decoder_message(d.get());

      for (uint32_t g = 0; g < 2; ++g) {
        lg_group_info group;
        lg_group_info_init(&group);
        ASSERT_EQ(lg_decoder_group_info(d.get(), g, &group), LG_OK);
        std::vector<lossy_gray::Decoded> planes;
        for (int p = 0; p < Test_Plane_Count(clip); ++p) {
          lg_buffer stream{nullptr, 0};
          ASSERT_EQ(lg_clip_extract(context.get(), file.data(), file.size(), g + 1, p, &stream), LG_OK);
          planes.push_back(lossy_gray::decode_reduced(stream.data, stream.size, static_cast<float>(group.plane_rate[p]),
                                                      {static_cast<int>(r.scale), static_cast<int>(r.step)}));
          lg_buffer_free(&stream);
        }
        const uint32_t first = g * 16 / r.step, count = g == 0 ? 16 / r.step : last.frames;
        for (uint32_t z = 0; z < count; ++z) {
          ASSERT_TRUE(got[first + z] == Frame_From_Streams(planes, shape, static_cast<int>(z))) << what << ", frame " << first + z;
          // Shrinking the full decode by boxes, in space and in time, gives nearly the same picture.
          for (int p = 0; p < Test_Plane_Count(clip); ++p) {
            const int group_frames = g == 0 ? 16 : c.frames - 16;
            std::vector<double> box;
            const int reach = static_cast<int>(r.step) / 2;
            for (int dt = -reach; dt <= reach; ++dt) {
              // The group's time line mirrored at its ends, its last frame repeated past the clip's end.
              const int t = static_cast<int>(z * r.step) + dt, mirrored = t < 0 ? -t : t > 15 ? 30 - t : t;
              const std::vector<double> frame_box =
                  Box_Shrunk(full_frames[g * 16 + static_cast<uint32_t>(std::min(mirrored, group_frames - 1))]
                                        [static_cast<size_t>(p)],
                             Test_Plane_Width(clip, p), Test_Plane_Height(clip, p), static_cast<int>(r.scale));
              const double weight = (r.step > 1 && 2 * std::abs(dt) == static_cast<int>(r.step) ? 0.5 : 1.0) / r.step;
              box.resize(frame_box.size(), 0.0);
              for (size_t i = 0; i < box.size(); ++i) box[i] += weight * frame_box[i];
            }
            const std::vector<uint16_t> &mine = got[first + z][static_cast<size_t>(p)];
            ASSERT_EQ(box.size(), mine.size()) << what;
            double squares = 0;
            for (size_t i = 0; i < box.size(); ++i) squares += (box[i] - mine[i]) * (box[i] - mine[i]);
            const double psnr = 10 * std::log10(peak * peak * box.size() / std::max(squares, 1e-9));
            EXPECT_GT(psnr, 27) << what << ", frame " << first + z << ", plane " << p;
          }
        }
      }
    }
  }
}

// Back to 1 and 1, the decoder gives the full frames again, exactly.
TEST(ReducedClips, NoReductionIsTheFullDecode) {
  const Test_Clip clip = Synthetic_Clip(40, 24, 17, 8, "420");
  const std::string file = C_Encode(clip, C_Encoding{0.5});
  Decoder_Handle d = Decoder_For(file);
  Test_Frames before, after;
  ASSERT_EQ(C_Read(d.get(), clip, 0, 17, LG_RATE_ALL, &before), LG_OK);
  ASSERT_EQ(lg_decoder_set_reduction(d.get(), 4, 2), LG_OK);
  ASSERT_EQ(lg_decoder_set_reduction(d.get(), 1, 1), LG_OK);
  ASSERT_EQ(C_Read(d.get(), clip, 0, 17, LG_RATE_ALL, &after), LG_OK);
  EXPECT_TRUE(before == after);
}

TEST(ReducedClips, ScalesAndStepsTheStreamsDoNotHoldAreRefused) {
  const Test_Clip clip = Synthetic_Clip(24, 24, 16, 8, "mono");
  Decoder_Handle d = Decoder_For(C_Encode(clip, C_Encoding{0.5}));
  struct Case {
    uint32_t scale, step;
    const char *message;
  };
  const Case cases[] = {
      {16, 1, "scale 16 is not available: the streams hold 1/2, 1/4 and 1/8 of the size (scale 1, 2, 4 or 8)"},
      {3, 1, "scale 3 is not available: the streams hold 1/2, 1/4 and 1/8 of the size (scale 1, 2, 4 or 8)"},
      {0, 1, "scale 0 is not available: the streams hold 1/2, 1/4 and 1/8 of the size (scale 1, 2, 4 or 8)"},
      {1, 16, "frame step 16 is not available: the streams hold 1/2, 1/4 and 1/8 of the frame rate (step 1, 2, 4 or 8)"},
      {1, 4294967295u,
       "frame step 4294967295 is not available: the streams hold 1/2, 1/4 and 1/8 of the frame rate (step 1, 2, 4 or 8)"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(lg_decoder_set_reduction(d.get(), c.scale, c.step), LG_ERROR_INVALID_ARGUMENT);
    EXPECT_STREQ(lg_decoder_message(d.get()), c.message);
  }
  EXPECT_EQ(lg_decoder_set_reduction(nullptr, 2, 2), LG_ERROR_INVALID_ARGUMENT);
  // A refusal leaves the reduction as it was.
  lg_clip_info info;
  lg_clip_info_init(&info);
  ASSERT_EQ(lg_decoder_info(d.get(), &info), LG_OK);
  EXPECT_EQ(info.width, 24u);
  EXPECT_EQ(info.scale, 1u);
}

// A caller built before the reduction fields knows a shorter info: nothing past it is written, and what
// it knows (the size) follows the reduction.
TEST(ReducedClips, AnOlderInfoStructureIsFilledToItsSize) {
  const Test_Clip clip = Synthetic_Clip(30, 20, 16, 8, "mono");
  Decoder_Handle d = Decoder_For(C_Encode(clip, C_Encoding{0.5}));
  ASSERT_EQ(lg_decoder_set_reduction(d.get(), 2, 4), LG_OK);
  lg_clip_info info;
  lg_clip_info_init(&info);
  info.size = offsetof(lg_clip_info, scale);
  info.scale = 77;
  info.frame_step = 77;
  ASSERT_EQ(lg_decoder_info(d.get(), &info), LG_OK);
  EXPECT_EQ(info.width, 15u);
  EXPECT_EQ(info.height, 10u);
  EXPECT_EQ(info.frames, 4u);
  EXPECT_EQ(info.scale, 77u);
  EXPECT_EQ(info.frame_step, 77u);
}

} // namespace
