// The fast stages against the plain ones, bit for bit, with every instruction set this processor runs
// and with one thread or several: random volumes of random sizes and value ranges, and outputs planted
// exactly halfway between two floats, where only the long double sum decides the rounding; and how many
// threads a stage takes when left to choose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "plain_twins.h"
#include "wavelet_fast.h"
#include "wavelet_reference.h"
#include "wavelet_transform.h"

using namespace lossy_gray::detail;

namespace {

constexpr int Levels = 3;

enum class Values {
  Bytes,     // 8-bit pixels
  Two_Bytes, // 16-bit pixels
  Integers,  // whole numbers up to 2^22, on both sides of 2^20, below which integer sums need no test
  Mixed,     // fractions of mixed magnitudes and signs, zeros of both signs
  Huge,      // up to 2^115 beside small values: cancellation without overflow
  Any_Float, // random bit patterns of finite floats, subnormals included: overflow to infinity, NaN
};

const char *Values_Name(Values v) {
  const char *const names[] = {"Bytes", "TwoBytes", "Integers", "Mixed", "Huge", "AnyFloat"};
  return names[static_cast<int>(v)];
}

float Random_Value(std::mt19937 &rng, Values kind) {
  switch (kind) {
  case Values::Bytes:
    return static_cast<float>(rng() % 256u);
  case Values::Two_Bytes:
    return static_cast<float>(rng() % 65536u);
  case Values::Integers: {
    const int magnitude = static_cast<int>(rng() % 4194304u) >> static_cast<int>(rng() % 3u);
    return static_cast<float>(rng() % 2u ? magnitude : -magnitude);
  }
  case Values::Mixed: {
    const unsigned r = rng() % 16u;
    if (r == 0) return 0.0f;
    if (r == 1) return -0.0f;
    const float v = static_cast<float>(static_cast<int>(rng() % 2000001u) - 1000000) / 1024.0f;
    return std::ldexp(v, static_cast<int>(rng() % 41u) - 20);
  }
  case Values::Huge: {
    const float sign = rng() % 2u ? 1.0f : -1.0f;
    if (rng() % 3u == 0) return sign * static_cast<float>(rng() % 1000u);
    return sign * std::ldexp(1.0f + static_cast<float>(rng() % 8388608u) / 8388608.0f, 90 + static_cast<int>(rng() % 25u));
  }
  case Values::Any_Float:
    for (;;) {
      const uint32_t bits = static_cast<uint32_t>(rng());
      float v;
      std::memcpy(&v, &bits, sizeof v);
      if (std::isfinite(v)) return v;
    }
  }
  return 0.0f;
}

bool Same_Bits(const std::vector<float> &a, const std::vector<float> &b, size_t *first_difference) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
      *first_difference = i;
      return false;
    }
  }
  return true;
}

// One stage in its plain and fast forms, applied in place.
struct Stage {
  const char *name;
  std::function<void(const Volume_View &, int smoothing)> plain;
  std::function<void(const Volume_View &, int smoothing, const Fast_Options &, Fast_Counts *)> fast;
};

const Stage Stages[] = {
    {"forward temporal",
     [](const Volume_View &v, int) {
       std::vector<float> work(Temporal_Work_Size(v));
       Forward_Temporal(v, Levels, work.data());
     },
     [](const Volume_View &v, int, const Fast_Options &o, Fast_Counts *c) { Forward_Temporal_Fast(v, Levels, o, c); }},
    {"forward spatial",
     [](const Volume_View &v, int smoothing) {
       std::vector<float> work(Spatial_Reference_Work_Size(v));
       Forward_Spatial_Reference(v, Levels, smoothing, work.data());
     },
     [](const Volume_View &v, int smoothing, const Fast_Options &o, Fast_Counts *c) {
       Forward_Spatial_Fast(v, Levels, smoothing, o, c);
     }},
    {"inverse spatial",
     [](const Volume_View &v, int smoothing) {
       std::vector<float> work(Spatial_Reference_Work_Size(v));
       Inverse_Spatial_Reference(v, Levels, smoothing, work.data());
     },
     [](const Volume_View &v, int smoothing, const Fast_Options &o, Fast_Counts *c) {
       Inverse_Spatial_Fast(v, Levels, smoothing, o, c);
     }},
    {"inverse temporal",
     [](const Volume_View &v, int) {
       std::vector<float> work(Temporal_Work_Size(v));
       Inverse_Temporal(v, Levels, work.data());
     },
     [](const Volume_View &v, int, const Fast_Options &o, Fast_Counts *c) { Inverse_Temporal_Fast(v, Levels, o, c); }},
};

// Every available set on one thread; the split among threads does not depend on the set, so the best
// set alone runs on three (an uneven split).
std::vector<Fast_Options> Runs() {
  std::vector<Fast_Options> runs;
  for (Kernel_Set s : {Kernel_Set::Scalar, Kernel_Set::Sse2, Kernel_Set::Avx2, Kernel_Set::Avx512})
    if (Kernel_Set_Available(s)) runs.push_back(Fast_Options{1, s});
  runs.push_back(Fast_Options{3, Best_Kernel_Set()});
  return runs;
}

struct Volume {
  int px, py, pz, frames;
  std::vector<float> data;
  int first_level = 0;
  Volume_View view(std::vector<float> &copy) const { return Volume_View{copy.data(), px, py, pz, frames, first_level}; }
};

// Runs every stage on `input` in its plain form and in its fast form with every set and thread count;
// the fast results must be the plain ones bit for bit. Returns the fallbacks of the one-thread runs
// with the best set, summed over the stages.
unsigned long long Expect_Fast_Equals_Plain(const Volume &input, int smoothing, const std::string &what) {
  unsigned long long fallbacks = 0;
  for (const Stage &stage : Stages) {
    std::vector<float> plain = input.data;
    stage.plain(input.view(plain), smoothing);
    for (const Fast_Options &options : Runs()) {
      std::vector<float> fast = input.data;
      Fast_Counts counts{0, 0, 0};
      stage.fast(input.view(fast), smoothing, options, &counts);
      size_t at = 0;
      EXPECT_TRUE(Same_Bits(plain, fast, &at))
          << what << ", " << stage.name << ", set " << static_cast<int>(options.kernels) << ", " << options.threads
          << " threads: first difference at " << at << ": plain " << plain[at] << ", fast " << fast[at];
      EXPECT_LE(counts.fallbacks, counts.outputs);
      if (options.threads == 1 && options.kernels == Best_Kernel_Set()) fallbacks += counts.fallbacks;
    }
  }
  return fallbacks;
}

class RandomVolumes : public ::testing::TestWithParam<Values> {};

// Sizes are multiples of 16 from 64 up, every smoothing factor comes up, and some volumes have fewer
// frames than their time lines (the spatial stages then work on lanes that fill no whole vector).
TEST_P(RandomVolumes, FastStagesGiveThePlainBits) {
  std::mt19937 rng(static_cast<unsigned>(GetParam()) * 7919u + 11u);
  for (int smoothing = 0; smoothing <= 7; ++smoothing) {
    Volume v{64 + 16 * static_cast<int>(rng() % 5u), 64 + 16 * static_cast<int>(rng() % 5u), 16,
             smoothing % 4 == 3 ? 13 : 16, {}};
    v.data.resize(static_cast<size_t>(v.px) * static_cast<size_t>(v.py) * static_cast<size_t>(v.pz));
    for (float &x : v.data) x = Random_Value(rng, GetParam());
    Expect_Fast_Equals_Plain(v, smoothing,
                             std::to_string(v.px) + "x" + std::to_string(v.py) + " smoothing " + std::to_string(smoothing));
  }
}

// The low band of a reduced decode: a smaller volume whose levels are a larger pyramid's from
// first_level up, with those levels' smoothing gains.
TEST_P(RandomVolumes, LowBandViewsGiveThePlainBits) {
  std::mt19937 rng(static_cast<unsigned>(GetParam()) * 104729u + 3u);
  for (int smoothing = 1; smoothing <= 7; smoothing += 3) {
    for (int first_level = 1; first_level <= 3; ++first_level) {
      Volume v{16 * (2 + static_cast<int>(rng() % 4u)), 16 * (2 + static_cast<int>(rng() % 4u)), 16, 16, {},
               first_level};
      v.data.resize(static_cast<size_t>(v.px) * static_cast<size_t>(v.py) * static_cast<size_t>(v.pz));
      for (float &x : v.data) x = Random_Value(rng, GetParam());
      Expect_Fast_Equals_Plain(v, smoothing, std::to_string(v.px) + "x" + std::to_string(v.py) + " from level " +
                                                 std::to_string(first_level) + " smoothing " + std::to_string(smoothing));
    }
  }
}

// The inverse stages written straight to samples against the plain stages and the plain rounding of
// each value (Written_Pixel): frames of widths and heights below the padded ones (a last
// band of rows cut short, a height not a multiple of the band), fewer frames than time lines, both
// depths.
TEST_P(RandomVolumes, InverseToSamplesGivesThePlainSamples) {
  std::mt19937 rng(static_cast<unsigned>(GetParam()) * 6151u + 5u);
  struct Shape {
    int px, py, width, height, frames, bytes;
  };
  const Shape shapes[] = {{64, 64, 64, 64, 16, 1},  {80, 96, 71, 90, 16, 2},   {96, 112, 96, 97, 13, 1},
                          {64, 48, 50, 33, 16, 2},  {112, 80, 100, 80, 16, 1}};
  for (const Shape &c : shapes) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " in " << c.px << "x" << c.py << ", "
                                      << c.frames << " frames, " << c.bytes << " bytes");
    Volume v{c.px, c.py, 16, c.frames, {}};
    v.data.resize(static_cast<size_t>(v.px) * static_cast<size_t>(v.py) * 16u);
    for (float &x : v.data) x = Random_Value(rng, GetParam());
    std::vector<float> plain = v.data;
    const int smoothing = static_cast<int>(rng() % 8u);
    std::vector<float> work(std::max(Temporal_Work_Size(v.view(plain)), Spatial_Reference_Work_Size(v.view(plain))));
    Inverse_Spatial_Reference(v.view(plain), Levels, smoothing, work.data());
    Inverse_Temporal(v.view(plain), Levels, work.data());
    const size_t frame = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
    std::vector<uint16_t> expected(frame * static_cast<size_t>(c.frames));
    for (int z = 0; z < c.frames; ++z)
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          expected[static_cast<size_t>(z) * frame + static_cast<size_t>(y) * static_cast<size_t>(c.width) +
                   static_cast<size_t>(x)] =
              static_cast<uint16_t>(Written_Pixel_Plain(plain[View_Index(v.view(plain), x, y, z)], c.bytes));
    for (const Fast_Options &options : Runs()) {
      std::vector<float> fast = v.data;
      std::vector<uint16_t> samples(expected.size(), 0xBEEF);
      Inverse_To_Samples(v.view(fast), Levels, smoothing, Levels,
                         Sample_Output{samples.data(), c.width, c.height, c.bytes}, options);
      size_t differences = 0, first = 0;
      for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != expected[i] && differences++ == 0) first = i;
      EXPECT_EQ(differences, 0u) << "set " << static_cast<int>(options.kernels) << ", " << options.threads
                                 << " threads: first at " << first << ": " << samples[first] << " for "
                                 << expected[first];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, RandomVolumes,
                         ::testing::Values(Values::Bytes, Values::Two_Bytes, Values::Integers, Values::Mixed, Values::Huge, Values::Any_Float),
                         [](const ::testing::TestParamInfo<Values> &param_info) { return Values_Name(param_info.param); });

// Halfway plants: a centre t = +-2^(e-60) with the samples at distance 2 equal to 1.5 x 2^e and zeros
// around. Tap 2 times 3 x 2^e has 25 significant bits, so the output lies exactly halfway between two
// floats but for t, which a long double sum keeps and a double sum loses: only the exact sum rounds
// right. Each stage meets the plants on the first lines it filters.
struct Plant_Case {
  const char *stage;
  int axis; // 0 = x, 1 = y, 2 = z
  int reach; // the plants' centres stay below this index along the axis (the first lines' length)
};

TEST(HalfwayPlants, OnlyTheExactSumDecidesAndTheFastStagesFollowIt) {
  const Plant_Case cases[] = {{"forward temporal", 2, 16}, {"forward spatial", 0, 96},
                              {"inverse spatial", 1, 64 >> Levels}, {"inverse temporal", 2, 16 >> Levels}};
  std::mt19937 rng(5);
  for (const Plant_Case &c : cases) {
    Volume v{96, 64, 16, 16, {}};
    v.data.assign(static_cast<size_t>(v.px) * static_cast<size_t>(v.py) * static_cast<size_t>(v.pz), 0.0f);
    auto at = [&](int x, int y, int z) -> float & {
      return v.data[(static_cast<size_t>(x) * static_cast<size_t>(v.py) + static_cast<size_t>(y)) * 16u +
                    static_cast<size_t>(z)];
    };
    // Inverse stages: the plants sit in the low band, whose values interleave at every other sample.
    const bool inverse = c.stage[0] == 'i';
    const int spacing = inverse ? 1 : 2, period = inverse ? 4 : 8;
    for (int x = 0; x < (c.axis == 0 ? 1 : (inverse && c.axis == 1 ? 64 >> Levels : v.px)); ++x) {
      for (int y = 0; y < (c.axis == 1 ? 1 : v.py); ++y) {
        for (int z = 0; z < (c.axis == 2 ? 1 : v.pz); ++z) {
          for (int centre = 0; centre + spacing < c.reach; centre += period) {
            const int e = static_cast<int>(rng() % 60u) - 30;
            const float t = (rng() % 2u ? 1.0f : -1.0f) * std::ldexp(1.0f, e - 60);
            const float pair = std::ldexp(1.5f, e);
            const int d[3] = {c.axis == 0, c.axis == 1, c.axis == 2};
            at(x + d[0] * centre, y + d[1] * centre, z + d[2] * centre) = t;
            at(x + d[0] * (centre + spacing), y + d[1] * (centre + spacing), z + d[2] * (centre + spacing)) = pair;
            if (centre >= spacing)
              at(x + d[0] * (centre - spacing), y + d[1] * (centre - spacing), z + d[2] * (centre - spacing)) = pair;
          }
        }
      }
    }
    const unsigned long long fallbacks = Expect_Fast_Equals_Plain(v, 0, std::string("plants for ") + c.stage);
    EXPECT_GT(fallbacks, 0u) << c.stage;
  }
}

// The error bound holds where the double and long double sums always agree: 8-bit pixels through the
// forward stages rarely need the long double form.
TEST(Fallbacks, AreRareOnPixels) {
  std::mt19937 rng(9);
  Volume v{128, 96, 16, 16, {}};
  v.data.resize(static_cast<size_t>(v.px) * static_cast<size_t>(v.py) * 16u);
  for (float &x : v.data) x = static_cast<float>(rng() % 256u);
  const Volume_View view = v.view(v.data);
  Fast_Counts counts{0, 0, 0};
  Forward_Temporal_Fast(view, Levels, Default_Fast_Options(), &counts);
  Forward_Spatial_Fast(view, Levels, 3, Default_Fast_Options(), &counts);
  EXPECT_GT(counts.outputs, 2u * v.data.size());
  EXPECT_LT(counts.fallbacks * 20u, counts.outputs);
}

// Zero outputs beside sparse coefficients (a high band at a low rate) pass the cheap bound of their
// block: only the blocks around the few nonzero values are checked again, not whole lines.
TEST(Fallbacks, SparseCoefficientsRecheckOnlyTheirBlocks) {
  std::mt19937 rng(13);
  Volume v{256, 128, 16, 16, {}};
  v.data.assign(static_cast<size_t>(v.px) * static_cast<size_t>(v.py) * 16u, 0.0f);
  for (size_t i = 0; i < v.data.size(); i += 4099) v.data[i] = static_cast<float>(static_cast<int>(rng() % 4001u) - 2000);
  std::vector<float> plain = v.data;
  std::vector<float> work(Spatial_Reference_Work_Size(v.view(plain)));
  Inverse_Spatial_Reference(v.view(plain), Levels, 2, work.data());
  const Volume_View view = v.view(v.data);
  Fast_Counts counts{0, 0, 0};
  Inverse_Spatial_Fast(view, Levels, 2, Fast_Options{1, Best_Kernel_Set()}, &counts);
  size_t at = 0;
  EXPECT_TRUE(Same_Bits(plain, v.data, &at)) << "first difference at " << at;
  EXPECT_LT(counts.rechecked * 4u, counts.outputs);
}

} // namespace

namespace {

// The threads a stage asked for 0 takes: by the volume's size, and one inside Transforms_Stay_Here
// (also nested), as before it once that ends.
TEST(TransformThreads, ByTheVolumeAndOneWhereTheyMustStay) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const int many = cores < 2 ? 1 : std::min(cores, 4);
  struct Case {
    Volume_View v;
    int expected;
  };
  const Case cases[] = {{{nullptr, 352, 288, 16, 16}, 1},
                        {{nullptr, 1024, 512, 16, 16}, many},  // exactly the threshold
                        {{nullptr, 1024, 496, 16, 16}, 1},     // just below it
                        {{nullptr, 1920, 1088, 16, 16}, many}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.v.px << "x" << c.v.py);
    EXPECT_EQ(Transform_Threads(c.v), c.expected);
    {
      const Transforms_Stay_Here stay;
      EXPECT_EQ(Transform_Threads(c.v), 1);
      {
        const Transforms_Stay_Here again;
        EXPECT_EQ(Transform_Threads(c.v), 1);
      }
      EXPECT_EQ(Transform_Threads(c.v), 1);
    }
    EXPECT_EQ(Transform_Threads(c.v), c.expected);
    // Another thread is not held by this one's marks.
    const Transforms_Stay_Here stay;
    int elsewhere = 0;
    std::thread([&] { elsewhere = Transform_Threads(c.v); }).join();
    EXPECT_EQ(elsewhere, c.expected);
  }
}

} // namespace
