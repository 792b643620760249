// The viewer's glue compiled natively: its pictures against the library's frames through the page's
// colour rule (odd sizes, 4:2:0, 10 bits), frames past a short last group refused, a clip fed in chunks
// decoding as it arrives, a clip read by the byte ranges the glue plans, and damaged and truncated
// clips named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "c_interface_fixture.h"
#include "viewer_glue.h"

namespace {

int To_8_Bits(uint16_t sample, int depth) {
  if (depth == 8) return sample;
  const int peak = (1 << depth) - 1;
  return (sample * 255 + peak / 2) / peak;
}
uint8_t Clamp(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

// The page's rule, written out for one frame of the library's samples.
std::vector<uint8_t> Expected_Rgba(const Test_Clip &shape, const std::vector<std::vector<uint16_t>> &frame) {
  std::vector<uint8_t> out;
  const int cw = shape.colour_space == "mono" ? 0 : Test_Plane_Width(shape, 1);
  const bool half_x = cw && cw < shape.width, half_y = cw && Test_Plane_Height(shape, 1) < shape.height;
  for (int y = 0; y < shape.height; ++y)
    for (int x = 0; x < shape.width; ++x) {
      const int luma = To_8_Bits(frame[0][y * shape.width + x], shape.depth);
      if (shape.colour_space == "mono") {
        out.insert(out.end(), {uint8_t(luma), uint8_t(luma), uint8_t(luma), 255});
        continue;
      }
      const size_t ci = (y >> (half_y ? 1 : 0)) * cw + (x >> (half_x ? 1 : 0));
      const int c = luma - 16, d = To_8_Bits(frame[1][ci], shape.depth) - 128,
                e = To_8_Bits(frame[2][ci], shape.depth) - 128;
      out.insert(out.end(), {Clamp((298 * c + 409 * e + 128) >> 8), Clamp((298 * c - 100 * d - 208 * e + 128) >> 8),
                             Clamp((298 * c + 516 * d + 128) >> 8), 255});
    }
  return out;
}

std::vector<uint8_t> Shown(const Test_Clip &shape, double rate, uint32_t frame) {
  const uint8_t *rgba = viewer_frame_rgba(rate, frame);
  EXPECT_NE(rgba, nullptr) << viewer_message();
  if (!rgba) return {};
  return std::vector<uint8_t>(rgba, rgba + size_t(shape.width) * shape.height * 4);
}

struct Glue_Case {
  const char *name;
  int width, height, frames, depth;
  const char *colour_space;
};
const Glue_Case glue_cases[] = {
    {"mono_odd", 37, 21, 20, 8, "mono"},
    {"c420_odd", 33, 19, 18, 8, "420"},
    {"mono_10bit", 24, 16, 3, 10, "mono"},
    {"c444_12bit", 20, 18, 17, 12, "444"},
};

class Viewer_Glue : public ::testing::TestWithParam<Glue_Case> {};

TEST_P(Viewer_Glue, PicturesFollowTheColourRuleOnTheLibrarysFrames) {
  const Glue_Case &g = GetParam();
  const Test_Clip clip = Synthetic_Clip(g.width, g.height, g.frames, g.depth, g.colour_space);
  const std::string file = C_Encode(clip, C_Encoding{1.0});
  ASSERT_EQ(viewer_open(), 0);
  ASSERT_EQ(viewer_feed(file.data(), file.size()), 0) << viewer_message();
  ASSERT_EQ(viewer_feed_end(), 0) << viewer_message();
  Decoder_Handle reference = Decoder_For(file);
  for (double rate : {0.2, LG_RATE_ALL})
    for (uint32_t frame : {0u, uint32_t(g.frames - 1)}) {
      Test_Frames frames;
      ASSERT_EQ(C_Read(reference.get(), clip, frame, 1, rate, &frames), LG_OK);
      EXPECT_EQ(Shown(clip, rate, frame), Expected_Rgba(clip, frames[0])) << "frame " << frame << " rate " << rate;
    }
  // Past the last frame (in the short last group): refused, and the page's next frame still shows.
  EXPECT_EQ(viewer_frame_rgba(LG_RATE_ALL, uint32_t(g.frames)), nullptr);
  EXPECT_STREQ(viewer_message(), "no such frame");
  EXPECT_NE(viewer_frame_rgba(LG_RATE_ALL, 0), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Clips, Viewer_Glue, ::testing::ValuesIn(glue_cases),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

// Versions 2 and 3 (a first group large enough for several layers: a small one has two, which give
// few rates between).
TEST(ViewerGlueFeed, ChunksDecodeAsTheyArriveAndEndAsTheWholeFile) {
  const Test_Clip clip = Synthetic_Clip(96, 64, 20, 8, "420");
  for (int version : {2, 3}) {
    SCOPED_TRACE(version);
    C_Encoding encoding{2.0};
    encoding.file_version = version;
    const std::string file = C_Encode(clip, encoding);
    const size_t chunk = file.size() / 30;
    ASSERT_EQ(viewer_open(), 0);
    double last_rate = 0;
    int pictures = 0;
    for (size_t at = 0; at < file.size(); at += chunk) {
      ASSERT_EQ(viewer_feed(file.data() + at, std::min<size_t>(chunk, file.size() - at)), 0) << viewer_message();
      if (viewer_frame_rgba(LG_RATE_ALL, 0)) {
        EXPECT_GE(viewer_rate_reached(), last_rate);
        last_rate = viewer_rate_reached();
        ++pictures;
      }
    }
    ASSERT_EQ(viewer_feed_end(), 0) << viewer_message();
    EXPECT_GT(pictures, 2);
    Decoder_Handle reference = Decoder_For(file);
    Test_Frames frames;
    ASSERT_EQ(C_Read(reference.get(), clip, 19, 1, LG_RATE_ALL, &frames), LG_OK);
    EXPECT_EQ(Shown(clip, LG_RATE_ALL, 19), Expected_Rgba(clip, frames[0]));
  }
}

TEST(ViewerGlueFeed, DamagedAndTruncatedClipsAreNamedAndTheNextClipShows) {
  const Test_Clip clip = Synthetic_Clip(40, 30, 20, 8, "mono");
  // Version 2, whose damage is named without a layer.
  const std::string file = C_Encode(clip, C_Encoding{1.0, 0, 1, 2});
  std::string damaged = file;
  damaged[damaged.size() * 3 / 10] ^= 0x55;
  ASSERT_EQ(viewer_open(), 0);
  ASSERT_EQ(viewer_feed(damaged.data(), damaged.size()), 0);
  EXPECT_EQ(viewer_feed_end(), int(LG_ERROR_CORRUPT));
  EXPECT_STREQ(viewer_message(), "group 1 damaged (checksum mismatch)");
  EXPECT_EQ(viewer_frame_rgba(LG_RATE_ALL, 0), nullptr);
  EXPECT_NE(std::string(viewer_message()).find("group 1 damaged"), std::string::npos) << viewer_message();

  ASSERT_EQ(viewer_open(), 0);
  ASSERT_EQ(viewer_feed(file.data(), file.size() * 7 / 10), 0);
  EXPECT_EQ(viewer_feed_end(), int(LG_ERROR_NEED_MORE_DATA));
  EXPECT_NE(std::string(viewer_message()).find("cut short"), std::string::npos) << viewer_message();

  ASSERT_EQ(viewer_open(), 0);
  ASSERT_EQ(viewer_feed(file.data(), file.size()), 0);
  ASSERT_EQ(viewer_feed_end(), 0);
  EXPECT_NE(viewer_frame_rgba(0.5, 17), nullptr) << viewer_message();
}

// The ranges the glue plans, as JSON pairs [offset, size].
std::vector<std::pair<uint64_t, uint64_t>> Planned(uint32_t group, double rate) {
  const char *json = viewer_plan_rate_json(group, 1, rate);
  EXPECT_NE(json, nullptr) << viewer_message();
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  unsigned long long offset = 0, size = 0;
  int used = 0;
  for (const char *at = json ? json + 1 : ""; std::sscanf(at, "[%llu,%llu]%n", &offset, &size, &used) == 2; at += used + (at[used] == ',')) // NOLINT
    ranges.emplace_back(offset, size);
  return ranges;
}

// A clip read as the page streams it: its last bytes, the header and index the planner asks for, then a
// group at a low rate and the range that continues it to a higher one. Each picture is the whole file's
// at that rate, no byte is asked for twice, and a group read before its bytes were all held is read
// again once its record grows.
TEST(ViewerGlueRanges, PlannedRangesGiveTheWholeFilesPicturesAndNoByteTwice) {
  const Test_Clip clip = Synthetic_Clip(64, 48, 20, 8, "420");
  const std::string file = C_Encode(clip, C_Encoding{2.0});
  Decoder_Handle reference = Decoder_For(file);
  ASSERT_EQ(viewer_open(), 0);
  ASSERT_EQ(viewer_set_file_size(double(file.size())), 0) << viewer_message();
  std::vector<std::pair<uint64_t, uint64_t>> fetched;
  auto fetch = [&](uint64_t offset, uint64_t size) {
    for (const auto &held : fetched)
      EXPECT_TRUE(offset + size <= held.first || held.first + held.second <= offset) << "bytes at " << offset << " asked twice";
    fetched.emplace_back(offset, size);
    ASSERT_EQ(viewer_feed_at(double(offset), file.data() + offset, size), 0) << viewer_message();
  };
  fetch(file.size() - LG_TRAILER_BYTES, LG_TRAILER_BYTES);
  for (int round = 0; round < 4; ++round) {
    const char *info = viewer_info_json();
    if (info && std::string(info).find("\"recordBytes\":0,") == std::string::npos) break;
    for (const auto &range : Planned(0, 0)) fetch(range.first, range.second);
  }
  ASSERT_NE(viewer_info_json(), nullptr) << viewer_message();
  for (double rate : {0.2, 1.0}) {
    const double before = viewer_group_bytes(0, rate);
    // Read at the rate before its bytes are all held (the glue keeps that read): the bytes to come
    // must make it read again.
    if (rate > 0.2) EXPECT_NE(viewer_frame_rgba(rate, 3), nullptr) << viewer_message();
    for (const auto &range : Planned(0, rate)) fetch(range.first, range.second);
    EXPECT_TRUE(Planned(0, rate).empty());
    EXPECT_EQ(viewer_group_bytes(0, rate), before);
    Test_Frames frames;
    ASSERT_EQ(C_Read(reference.get(), clip, 3, 1, rate, &frames), LG_OK);
    EXPECT_EQ(Shown(clip, rate, 3), Expected_Rgba(clip, frames[0])) << "rate " << rate;
  }
  EXPECT_LT(viewer_group_bytes(0, 0.2), viewer_group_bytes(0, 1.0));
  EXPECT_EQ(viewer_frame_rgba(0.2, 16), nullptr) << "group 1 was never fetched";
}

// Sharp edges of a deep clip overshoot the depth inside the codec: the pictures follow the colour rule
// on the library's samples, which stay within the depth (a mono sample above it would wrap to black).
TEST(ViewerGlueDepth, EdgesOfDeepClipsShowAsTheirSamplesWithinTheDepth) {
  for (const char *colour_space : {"mono", "422"}) {
    SCOPED_TRACE(colour_space);
    const Test_Clip clip = Edge_Clip(32, 16, 10, colour_space);
    const std::string file = C_Encode(clip, C_Encoding{3.0});
    Decoder_Handle reference = Decoder_For(file);
    ASSERT_EQ(viewer_open(), 0);
    ASSERT_EQ(viewer_feed(file.data(), file.size()), 0);
    ASSERT_EQ(viewer_feed_end(), 0);
    for (double rate : {0.5, LG_RATE_ALL}) {
      Test_Frames frames;
      ASSERT_EQ(C_Read(reference.get(), clip, 3, 1, rate, &frames), LG_OK);
      EXPECT_EQ(Shown(clip, rate, 3), Expected_Rgba(clip, frames[0]));
    }
  }
}

// The page's PSNR is the library's: of the summed error over the samples, an error-free one 100 dB.
TEST(ViewerGlueDepth, PsnrIsTheLibrarys) {
  const Test_Clip clip = Synthetic_Clip(20, 10, 3, 12, "420");
  const std::string file = C_Encode(clip, C_Encoding{1.0});
  ASSERT_EQ(viewer_open(), 0);
  EXPECT_EQ(viewer_psnr(10, 100), -1); // no clip yet
  ASSERT_EQ(viewer_feed(file.data(), file.size()), 0);
  for (double error : {0.0, 1.0, 12345.0}) {
    double expected = 0;
    ASSERT_EQ(lg_psnr(&error, 1, 300, 4095, LG_PSNR_OF_MEAN, &expected), LG_OK);
    EXPECT_EQ(viewer_psnr(error, 300), expected);
  }
  EXPECT_EQ(viewer_psnr(0, 300), LG_PSNR_ERROR_FREE);
}

} // namespace
