// Reduced decodes (the inverse transform stopped before the finest levels) against a second
// computation of what they must equal. The 9/7 pair reconstructs perfectly up to float rounding, so the
// forward transform's finest levels, run on a full decode's unrounded reconstruction, give back the low
// band that the early-stopping inverse leaves; a constant volume must come back as the same constant at
// every reduction, which holds the gain that brings the band to the pixel range.
#include <gtest/gtest.h>

#define CODING_SIDE dec_side
#include "coding_pipeline.h"
#undef CODING_SIDE

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "decoder_runs.h"
#include "golden_cases.h"
#include "volume.h"
#include "library_fixture.h"
#include "low_band.h"
#include "plain_twins.h"
#include "wavelet_reference.h"
#include "wavelet_transform.h"

using namespace lossy_gray::detail;

namespace {

std::vector<Skipped_Levels> Every_Skip() {
  std::vector<Skipped_Levels> skips;
  for (int s = 0; s <= 3; ++s)
    for (int t = 0; t <= 3; ++t) skips.push_back({s, t});
  return skips;
}

std::string Skip_Name(Skipped_Levels k) {
  return "scale " + std::to_string(1 << k.spatial) + ", frame step " + std::to_string(1 << k.temporal);
}

// A stream decoded to `rate`: the session's volume holds the coefficients, not yet inverted.
std::unique_ptr<dec_side::Coding_Session> Coefficients(const Bytes &file, float rate) {
  auto s = std::make_unique<dec_side::Coding_Session>();
  s->data_file.open_memory(file.data(), file.size());
  dec_side::Read_Header_Fields(*s);
  dec_side::Check_Header(*s, 0);
  dec_side::Decode_Volume(*s, rate);
  s->data_file.close_file();
  return s;
}

// The whole padded volume of an image, as a Volume_View lays it out.
std::vector<Pel_Type> Copy_Volume(const Image_BW &image) {
  const Image_Coord p = image.pyramid_dim();
  std::vector<Pel_Type> all(static_cast<size_t>(p.x) * static_cast<size_t>(p.y) * static_cast<size_t>(p.z));
  std::memcpy(all.data(), &image(0, 0, 0), all.size() * sizeof(Pel_Type));
  return all;
}

// The reference: the finest levels of the forward transform (temporal first, then spatial on the
// frames of the low temporal band, as the encoder runs them) on a recovered volume, its low block.
Low_Band Forward_Low_Band(const Image_BW &recovered, Skipped_Levels k) {
  const Image_Coord p = recovered.pyramid_dim();
  std::vector<Pel_Type> all = Copy_Volume(recovered);
  const Volume_View whole{all.data(), p.x, p.y, p.z, p.z};
  std::vector<Pel_Type> work(std::max(Temporal_Work_Size(whole), Spatial_Reference_Work_Size(whole)));
  Forward_Temporal(whole, k.temporal, work.data());
  const Volume_View low_frames{all.data(), p.x, p.y, p.z, p.z >> k.temporal};
  Forward_Spatial_Reference(low_frames, k.spatial, recovered.smoothing_factor(), work.data());
  Low_Band band;
  band.px = p.x >> k.spatial;
  band.py = p.y >> k.spatial;
  band.pz = p.z >> k.temporal;
  for (int x = 0; x < band.px; ++x)
    for (int y = 0; y < band.py; ++y)
      for (int z = 0; z < band.pz; ++z)
        band.values.push_back(all[(static_cast<size_t>(x) * static_cast<size_t>(p.y) + static_cast<size_t>(y)) *
                                      static_cast<size_t>(p.z) + static_cast<size_t>(z)]);
  return band;
}

Bytes Golden_File_Bytes(const Golden_File &g) { return Read_Bytes(Golden_Dir() + "/" + g.file); }

class ReducedGolden : public testing::TestWithParam<Golden_File> {};

// The partial inverse equals the forward transform of the full reconstruction to within the pair's
// reconstruction error (its taps have six decimals: a few thousandths of the 8-bit range), and the
// samples written are that reference divided by the gain, rounded.
TEST_P(ReducedGolden, LowBandIsTheForwardTransformOfTheFullDecode) {
  const Golden_File &g = GetParam();
  auto s = Coefficients(Golden_File_Bytes(g), std::stof(g.rate));
  std::vector<Low_Band> reduced;
  std::vector<lossy_gray::Group> samples;
  for (Skipped_Levels k : Every_Skip()) {
    reduced.push_back(Recover_Low_Band(s->image, k));
    samples.emplace_back();
    Store_Low_Band(reduced.back(), s->image, k, &samples.back());
  }
  s->image.recover();
  const double peak = g.bytes == 2 ? 65535.0 : 255.0;
  const double tolerance = 0.01 * peak / 255.0;
  const Image_Coord d = s->image.dimension();
  for (size_t i = 0; i < reduced.size(); ++i) {
    const Skipped_Levels k = Every_Skip()[i];
    const Low_Band reference = Forward_Low_Band(s->image, k);
    const double gain = static_cast<double>(Low_Band_Gain(g.smoothing, k));
    ASSERT_EQ(reference.values.size(), reduced[i].values.size()) << Skip_Name(k);
    const lossy_gray::Group &out = samples[i];
    ASSERT_EQ(out.width, (d.x + (1 << k.spatial) - 1) >> k.spatial) << Skip_Name(k);
    ASSERT_EQ(out.height, (d.y + (1 << k.spatial) - 1) >> k.spatial) << Skip_Name(k);
    ASSERT_EQ(out.samples.size(), static_cast<size_t>(out.width) * out.height * (16u >> k.temporal)) << Skip_Name(k);
    double worst = 0;
    int wrong_samples = 0;
    for (int z = 0; z < reference.pz; ++z)
      for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
          const double want = reference.at(x, y, z) / gain, got = reduced[i].at(x, y, z) / gain;
          worst = std::max(worst, std::fabs(want - got));
          // The sample is the rounding of a value within the tolerance of the reference (limited to
          // the depth's range).
          const double limited = std::min(peak, std::max(0.0, want));
          if (std::fabs(out.at(z, y, x) - limited) > 0.5 + tolerance)
            ++wrong_samples;
        }
    EXPECT_LT(worst, tolerance) << Skip_Name(k);
    EXPECT_EQ(wrong_samples, 0) << Skip_Name(k);
  }
}

// Skipping nothing is recover() bit for bit, and the public reduced decode at scale and step 1 is
// decode() itself.
TEST_P(ReducedGolden, SkippingNothingIsTheFullDecode) {
  const Golden_File &g = GetParam();
  const Bytes file = Golden_File_Bytes(g);
  auto s = Coefficients(file, std::stof(g.rate));
  const Low_Band band = Recover_Low_Band(s->image, {0, 0});
  s->image.recover();
  EXPECT_TRUE(band.values == Copy_Volume(s->image));
  const lossy_gray::Decoded full = lossy_gray::decode(file.data(), file.size(), std::stof(g.rate));
  const lossy_gray::Decoded same = lossy_gray::decode_reduced(file.data(), file.size(), std::stof(g.rate), {1, 1});
  EXPECT_EQ(same.frames.samples, full.frames.samples);
  EXPECT_EQ(same.frames.width, full.frames.width);
  EXPECT_EQ(same.bytes_used, full.bytes_used);
}

// The plain stages give the fast ones' bits on real coefficients, for every reduction, and the public
// call gives what the pieces give.
TEST_P(ReducedGolden, FastAndPlainFormsAgree) {
  const Golden_File &g = GetParam();
  const Bytes file = Golden_File_Bytes(g);
  auto s = Coefficients(file, std::stof(g.rate));
  for (Skipped_Levels k : Every_Skip()) {
    const Low_Band fast = Recover_Low_Band(s->image, k);
    const Low_Band plain = Recover_Low_Band_Plain(s->image, k);
    EXPECT_EQ(0, std::memcmp(fast.values.data(), plain.values.data(), fast.values.size() * sizeof(Pel_Type)))
        << Skip_Name(k);
    lossy_gray::Group fast_samples, plain_samples;
    Store_Low_Band(fast, s->image, k, &fast_samples);
    Store_Low_Band_Plain(fast, s->image, k, &plain_samples);
    EXPECT_EQ(fast_samples.samples, plain_samples.samples) << Skip_Name(k);
    const lossy_gray::Decoded d = lossy_gray::decode_reduced(file.data(), file.size(), std::stof(g.rate),
                                                             {1 << k.spatial, 1 << k.temporal});
    EXPECT_EQ(d.frames.samples, fast_samples.samples) << Skip_Name(k);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ReducedGolden, testing::ValuesIn(Golden_Files()),
                         [](const testing::TestParamInfo<Golden_File> &p) { return p.param.keyword; });

// Random coefficients of every magnitude, the mean and every smoothing: fast and plain agree bit for bit.
TEST(ReducedRandom, FastAndPlainFormsAgree) {
  std::mt19937 rng(17);
  for (int smoothing = 0; smoothing <= 7; ++smoothing) {
    Image_BW image;
    const Image_Coord d{113 + static_cast<int>(rng() % 60u), 113 + static_cast<int>(rng() % 60u), 16};
    image.reset(d, 1 + smoothing % 2, static_cast<int>(rng() % 1000u), smoothing % 3, 1, 16, smoothing);
    const Image_Coord p = image.pyramid_dim();
    for (int x = 0; x < p.x; ++x)
      for (int y = 0; y < p.y; ++y)
        for (int z = 0; z < p.z; ++z)
          image(x, y, z) = std::ldexp(static_cast<float>(static_cast<int>(rng() % 20001u) - 10000), static_cast<int>(rng() % 9u) - 6);
    for (Skipped_Levels k : Every_Skip()) {
      const Low_Band fast = Recover_Low_Band(image, k);
      const Low_Band plain = Recover_Low_Band_Plain(image, k);
      EXPECT_EQ(0, std::memcmp(fast.values.data(), plain.values.data(), fast.values.size() * sizeof(Pel_Type)))
          << "smoothing " << smoothing << ", " << Skip_Name(k);
    }
  }
}

// A constant clip comes back as that constant at every reduction: the gain (the low-pass filter's,
// with each skipped level's smoothing) is right at both depths and every smoothing.
TEST(ReducedGain, ConstantVolumesKeepTheirValue) {
  struct Case {
    int bytes, smoothing;
    uint16_t value;
  };
  const Case cases[] = {{1, 0, 128}, {1, 7, 255}, {1, 3, 1}, {2, 5, 40000}, {2, 0, 65535}};
  for (const Case &c : cases) {
    lossy_gray::Group group(131, 117, c.bytes);
    std::fill(group.samples.begin(), group.samples.end(), c.value);
    Image_BW image;
    image.load(group);
    image.transform(c.smoothing);
    for (Skipped_Levels k : Every_Skip()) {
      lossy_gray::Group out;
      Store_Low_Band(Recover_Low_Band(image, k), image, k, &out);
      const auto wrong = std::find_if(out.samples.begin(), out.samples.end(), [&](uint16_t v) { return v != c.value; });
      EXPECT_TRUE(wrong == out.samples.end()) << c.value << " at smoothing " << c.smoothing << ", " << Skip_Name(k)
                                              << ": " << *wrong;
    }
  }
}

// What the stream cannot give is refused by name, before anything is decoded or after, never guessed.
TEST(ReducedRefusals, ScalesAndStepsTheStreamDoesNotHold) {
  const Bytes file = Read_Bytes(Golden_Dir() + "/cmp/syn128_r0.5_s3.cmp");
  struct Case {
    int scale, step;
    const char *message;
  };
  const Case cases[] = {
      {3, 1, "a scale of 3 is not a power of two"},
      {0, 1, "a scale of 0 is not a power of two"},
      {1, 6, "a frame step of 6 is not a power of two"},
      {16, 1, "a reduction by 16 in size needs 4 spatial levels; the stream has 3"},
      {1, 16, "a reduction by 16 in frames needs 4 temporal levels; the stream has 3"},
  };
  for (const Case &c : cases) {
    try {
      lossy_gray::decode_reduced(file.data(), file.size(), 0.5f, {c.scale, c.step});
      ADD_FAILURE() << c.message << ": not refused";
    } catch (const lossy_gray::Error &e) {
      EXPECT_EQ(e.kind(), lossy_gray::Error::Kind::failure);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

} // namespace
