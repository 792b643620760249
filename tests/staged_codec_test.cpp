// The staged encoder and decoder of codec.h (what enc3d and dec3d run, one timed stage at a time) give
// exactly the bytes, frames and counts of encode() and decode(), and fail at the stage that meets a fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "decoder_runs.h"
#include "library_fixture.h"

namespace {

Bytes Staged_Encode(const lossy_gray::Group &g, float rate, int smoothing) {
  lossy_gray::Staged_Encoder encoder(rate, g.pel_bytes, smoothing);
  encoder.set_frame_size(g.width, g.height);
  encoder.check_frame_size(g.width, g.height);
  encoder.load(g);
  encoder.transform();
  encoder.compute_maxima();
  return encoder.code();
}

struct Twin_Case {
  int width, height, bytes;
  float rate;
  int smoothing;
};

class StagedTwins : public testing::TestWithParam<Twin_Case> {};

TEST_P(StagedTwins, EncodeAndDecodeAsTheWholeCalls) {
  const Twin_Case c = GetParam();
  const lossy_gray::Group g = Synthetic_Group(c.width, c.height, c.bytes, 5);
  const Bytes coded = lossy_gray::encode(g, c.rate, c.smoothing);
  ASSERT_EQ(Staged_Encode(g, c.rate, c.smoothing), coded);

  // The whole file at a lower rate, and a prefix cut inside the coded planes.
  for (size_t size : {coded.size(), coded.size() / 2}) {
    SCOPED_TRACE(size);
    const float rate = c.rate / 2;
    const lossy_gray::Decoded whole = lossy_gray::decode(coded.data(), size, rate);
    lossy_gray::Staged_Decoder decoder(coded.data(), size);
    decoder.check_header();
    decoder.size_volume(rate);
    decoder.decode_coefficients();
    decoder.inverse_transform();
    const lossy_gray::Header h = decoder.header();
    EXPECT_EQ(h.width, whole.header.width);
    EXPECT_EQ(h.height, whole.header.height);
    EXPECT_EQ(h.threshold_bits, whole.header.threshold_bits);
    EXPECT_EQ(h.smoothing, c.smoothing);
    EXPECT_EQ(h.mean, whole.header.mean);
    EXPECT_EQ(h.mean_shift, whole.header.mean_shift);
    EXPECT_EQ(decoder.bytes_used(), whole.bytes_used);
    EXPECT_EQ(decoder.frames().samples, whole.frames.samples);

    char text[32];
    std::snprintf(text, sizeof text, "%6.3f", whole.rate());
    EXPECT_EQ(lossy_gray::rate_text(whole.bytes_used, h.width, h.height, 6, 3), text);
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, StagedTwins,
                         testing::Values(Twin_Case{120, 113, 1, 0.7f, 2}, Twin_Case{176, 144, 2, 1.0f, 0}));

void Expect_Failure(const std::function<void()> &call, const std::string &message) {
  try {
    call();
    ADD_FAILURE() << "no failure, expected " << message;
  } catch (const lossy_gray::Error &e) {
    EXPECT_EQ(e.what(), message);
  }
}

TEST(StagedFailures, EachStageRefusesWhatItMeets) {
  lossy_gray::Staged_Encoder encoder(1.0f, 1, 0);
  Expect_Failure([&] { encoder.set_frame_size(lossy_gray::max_side + 1, 128); }, "Image is too large!");
  lossy_gray::Staged_Encoder three_bytes(1.0f, 3, 0);
  Expect_Failure([&] { three_bytes.check_frame_size(128, 128); }, "Invalid number of < Image_BW > bytes");
  encoder.set_frame_size(120, 113);
  Expect_Failure([&] { encoder.load(Synthetic_Group(120, 113, 2, 1)); }, "< Image_BW > group depth differs from the coder's");

  const Bytes garbage{'x', 1, 2, 3};
  Expect_Failure([&] { lossy_gray::Staged_Decoder d(garbage.data(), garbage.size()); }, "invalid < Decoder > file");

  // A header of 15 frames: read and given as it is, refused by the check.
  const std::string header = Header_Only_File(176, 144, 15, 5, 1, 0, 0, 100);
  const Bytes frames_15(header.begin(), header.end());
  lossy_gray::Staged_Decoder decoder(frames_15.data(), frames_15.size());
  EXPECT_EQ(decoder.header().frames, 15);
  EXPECT_EQ(decoder.header().width, 176);
  Expect_Failure([&] { decoder.check_header(); }, "invalid < Decoder > file header");
}

} // namespace
