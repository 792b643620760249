// Deep clips with sharp edges, whose reconstructions overshoot the depth in the group codec: every
// sample read through the C interface and the C++ wrapper lies within the clip's depth and equals the
// sample clip3d writes, at every rate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "c_interface_fixture.h"
#include "lossy_gray/codec.h"
#include "lossy_gray/lossy_gray.hpp"

namespace {

bool Within(const Test_Frames &frames, int depth) {
  for (const auto &frame : frames)
    for (const auto &plane : frame)
      for (uint16_t v : plane)
        if (v > (1u << depth) - 1) return false;
  return true;
}

// The frames through the C++ wrapper, one by one, in the Test_Frames layout.
Test_Frames Wrapper_Read(const std::string &file, size_t frames, double rate) {
  lg::Decoder d(lg::Bytes(reinterpret_cast<const uint8_t *>(file.data()), file.size()));
  d.set_threads(1);
  Test_Frames out;
  for (size_t t = 0; t < frames; ++t) {
    const lg::Picture picture = d.read_frame(t, rate);
    out.emplace_back();
    for (int p = 0; p < picture.planes(); ++p) {
      std::vector<uint16_t> plane;
      for (uint32_t y = 0; y < picture.height(p); ++y)
        for (uint32_t x = 0; x < picture.width(p); ++x) plane.push_back(static_cast<uint16_t>(picture.sample(p, x, y)));
      out.back().push_back(plane);
    }
  }
  return out;
}

} // namespace

TEST(C_Interface_Depth, EdgeHeavyDeepClipsDecodeWithinTheDepthAsClip3dWritesThem) {
  struct Case {
    int depth;
    const char *colour_space;
  };
  const std::string dir = Make_Temp_Dir("c_interface_depth");
  for (const Case &c : {Case{10, "422"}, Case{12, "420"}, Case{10, "420"}, Case{12, "422"}}) {
    SCOPED_TRACE(std::to_string(c.depth) + "-bit " + c.colour_space);
    const Test_Clip clip = Edge_Clip(32, 20, c.depth, c.colour_space);
    C_Encoding e;
    e.rate = 3;
    const std::string file = C_Encode(clip, e);
    Write_File(dir + "/edge.clip", file);

    // The fixture does what it is for: the group codec alone gives luma samples above the depth.
    Context_Handle context;
    {
      lg_context *raw = nullptr;
      ASSERT_EQ(lg_context_create(&raw), LG_OK);
      context.reset(raw);
    }
    lg_buffer luma{};
    ASSERT_EQ(lg_clip_extract(context.get(), file.data(), file.size(), 1, 0, &luma), LG_OK);
    Decoder_Handle d = Decoder_For(file);
    lg_group_info first;
    lg_group_info_init(&first);
    ASSERT_EQ(lg_decoder_group_info(d.get(), 0, &first), LG_OK);
    const lossy_gray::Decoded raw = lossy_gray::decode(luma.data, luma.size, static_cast<float>(first.plane_rate[0]));
    lg_buffer_free(&luma);
    uint16_t highest = 0;
    for (uint16_t v : raw.frames.samples) highest = std::max(highest, v);
    EXPECT_GT(highest, (1u << c.depth) - 1);

    // Rates as clip3d reads them from its command line (single precision); "" is the whole stream.
    for (const char *rate_text : {"0.05", "0.1", "0.3", "0.5", "0.7", "1", "2", ""}) {
      SCOPED_TRACE(rate_text);
      const bool all = *rate_text == '\0';
      const double rate = all ? LG_RATE_ALL : static_cast<double>(std::strtof(rate_text, nullptr));
      Test_Frames frames;
      ASSERT_EQ(C_Read(d.get(), clip, 0, static_cast<uint32_t>(clip.frames.size()), rate, &frames), LG_OK)
          << lg_decoder_message(d.get());
      EXPECT_TRUE(Within(frames, c.depth));
      EXPECT_TRUE(Wrapper_Read(file, clip.frames.size(), rate) == frames);
      std::vector<std::string> args = {"decode", "edge.clip", "edge.y4m", "--quiet", "--force"};
      if (!all) args.insert(args.end(), {"--rate", rate_text});
      const Process_Result run = Run_Clip3d(args, "", dir);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(Parse_Test_Y4M(Read_File(dir + "/edge.y4m")).frames == frames);
    }
  }
}
