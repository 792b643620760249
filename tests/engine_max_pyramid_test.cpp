// Maximum-magnitude pyramid: the first threshold exponent (with its rounding at exact powers of two),
// the cells filled along one tree, the size check of max_image, and the fast level sweeps against the
// plain recursion bit for bit.
#include <gtest/gtest.h>

#include "exact_text.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "engine_sides.h"
#include "plain_sides.h"

using namespace lossy_gray::detail;

namespace {

const Image_Coord Size_128 = {128, 128, 16};

// Exact powers of two 2^k: ln(2^k) rounded to double puts the quotient just below k for these k, which
// then give k - 1; the others give k.
struct Power_Case {
  int k;
  int expected;
};

class EngineTopBitPlanePowers : public ::testing::TestWithParam<Power_Case> {};

TEST_P(EngineTopBitPlanePowers, TopBitPlane) {
  const Power_Case c = GetParam();
  EXPECT_EQ(enc_side::Top_Bit_Plane(std::ldexp(1.0f, c.k)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Exponents, EngineTopBitPlanePowers,
    ::testing::Values(Power_Case{0, 0}, Power_Case{1, 0}, Power_Case{2, 1}, Power_Case{3, 2}, Power_Case{4, 3},
                      Power_Case{5, 4}, Power_Case{6, 5}, Power_Case{7, 6}, Power_Case{8, 7}, Power_Case{9, 8},
                      Power_Case{10, 9}, Power_Case{11, 11}, Power_Case{12, 11}, Power_Case{13, 12},
                      Power_Case{14, 13}, Power_Case{15, 14}, Power_Case{16, 15}, Power_Case{17, 16},
                      Power_Case{18, 17}, Power_Case{19, 18}, Power_Case{20, 19}, Power_Case{21, 21},
                      Power_Case{22, 22}, Power_Case{23, 23}, Power_Case{24, 23}, Power_Case{25, 25},
                      Power_Case{26, 25}, Power_Case{27, 27}, Power_Case{28, 27}, Power_Case{29, 29},
                      Power_Case{30, 29}, Power_Case{31, 31}));

struct Magnitude_Case {
  Pel_Type max;
  int expected;
};

class EngineTopBitPlane : public ::testing::TestWithParam<Magnitude_Case> {};

TEST_P(EngineTopBitPlane, TopBitPlane) {
  EXPECT_EQ(enc_side::Top_Bit_Plane(GetParam().max), GetParam().expected) << GetParam().max;
}

// Below 1 (a constant sequence after mean removal) and zero code from plane 0.
INSTANTIATE_TEST_SUITE_P(Values, EngineTopBitPlane,
                         ::testing::Values(Magnitude_Case{1000.0f, 9}, Magnitude_Case{1023.9f, 9},
                                           Magnitude_Case{1025.0f, 10}, Magnitude_Case{3.0f, 1},
                                           Magnitude_Case{1.5f, 0}, Magnitude_Case{0.999f, 0},
                                           Magnitude_Case{0.3f, 0}, Magnitude_Case{0.0f, 0}));

// The whole computation over a volume: the largest magnitude counts wherever it sits and whatever its sign.
struct Volume_Case {
  Image_Coord at;
  Pel_Type value;
  int expected;
};

class EngineVolumeMaximum : public ::testing::TestWithParam<Volume_Case> {};

TEST_P(EngineVolumeMaximum, GivesTheFirstExponent) {
  const Volume_Case c = GetParam();
  const int k = engine_test::Enc_Prepare(Size_128, [&](int x, int y, int z) {
    if (x == c.at.x && y == c.at.y && z == c.at.z) return c.value;
    return (x + y + z) % 7 == 0 ? 0.5f : 0.0f;
  }, 0, 0);
  EXPECT_EQ(k, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, EngineVolumeMaximum,
    ::testing::Values(Volume_Case{{0, 0, 0}, 1000.0f, 9}, Volume_Case{{100, 3, 15}, -1000.0f, 9},
                      Volume_Case{{5, 17, 3}, 1024.0f, 9}, Volume_Case{{31, 31, 7}, -2048.0f, 11},
                      Volume_Case{{1, 1, 1}, 2048.0f, 11}, Volume_Case{{127, 127, 15}, 0.75f, 0}));

TEST(EngineMaxImage, AllZeroVolumeStartsAtPlaneZero) {
  EXPECT_EQ(engine_test::Enc_Prepare(Size_128, [](int, int, int) { return 0.0f; }, 0, 0), 0);
}

// One magnitude-5 coefficient at (70, 40, 9), finest level: its middle-level parent (35, 20, 4), its
// coarsest grandparent (17, 10, 2) and the root-band member (1, 10, 1) above it hold 5; every other cell 0.
TEST(EngineMaxImage, SingleCoefficientFillsItsAncestorsOnly) {
  const int k = engine_test::Enc_Prepare(
      Size_128, [](int x, int y, int z) { return x == 70 && y == 40 && z == 9 ? -5.0f : 0.0f; }, 0, 0);
  EXPECT_EQ(k, 2);
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y)
      for (int z = 0; z < 8; ++z) {
        const bool ancestor = (x == 35 && y == 20 && z == 4) || (x == 17 && y == 10 && z == 2) ||
                              (x == 1 && y == 10 && z == 1);
        ASSERT_EQ(enc_state.max_image(x, y, z), ancestor ? 5.0f : 0.0f) << x << "," << y << "," << z;
      }
}

// Every cell holds the largest magnitude among all descendants of its coefficient, checked against a
// direct walk of the descendants on a random volume.
TEST(EngineMaxImage, CellsMatchADirectWalkOfTheDescendants) {
  const Image_Coord size = {176, 144, 16};
  unsigned seed = 12345;
  engine_test::Enc_Prepare(size, [&](int, int, int) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<Pel_Type>(static_cast<int>((seed >> 8) % 20001) - 10000) / 16.0f;
  }, 0, 0);
  const Image_Coord p = enc_state.image.pyramid_dim();
  const Image_Coord root = {p.x >> 3, p.y >> 3, p.z >> 3};
  // The descendants of (u, v, w) at generation g are the 2^g-cubes below its offspring group.
  auto walk = [&](Image_Coord c) {
    Pel_Type m = 0;
    Image_Coord lo = c;
    int span = 1;
    bool root_band = c.x < root.x && c.y < root.y && c.z < root.z;
    if (root_band) {
      const Image_Coord g = {c.x & ~1, c.y & ~1, c.z & ~1};
      const int i = 4 * (c.z - g.z) + 2 * (c.x - g.x) + (c.y - g.y);
      lo = {g.x + SHF_x[i] * root.x, g.y + SHF_y[i] * root.y, g.z + SHF_z[i] * root.z};
      span = 2;
    } else {
      lo = {2 * c.x, 2 * c.y, 2 * c.z};
      span = 2;
    }
    while (lo.x < p.x && lo.y < p.y && lo.z < p.z) {
      for (int x = lo.x; x < lo.x + span; ++x)
        for (int y = lo.y; y < lo.y + span; ++y)
          for (int z = lo.z; z < lo.z + span; ++z) m = std::max(m, std::fabs(enc_state.image(x, y, z)));
      lo = {2 * lo.x, 2 * lo.y, 2 * lo.z};
      span *= 2;
    }
    return m;
  };
  for (int x = 0; x < p.x / 2; ++x)
    for (int y = 0; y < p.y / 2; ++y)
      for (int z = 0; z < p.z / 2; ++z) {
        const bool root_member_0 = x < root.x && y < root.y && z < root.z && x % 2 == 0 && y % 2 == 0 &&
                                   z % 2 == 0;
        const Pel_Type expected = root_member_0 ? std::fabs(enc_state.image(x, y, z)) : walk({x, y, z});
        ASSERT_EQ(enc_state.max_image(x, y, z), expected) << x << "," << y << "," << z;
      }
}

// Random volumes of several sizes (groups are 16 frames deep; widths and heights pad to multiples of 16),
// with values spread over many binades, ties, -0, infinities and NaN (which never wins).
TEST(EngineMaxImage, SweepsGiveTheRecursionsBitsOnRandomVolumes) {
  struct Size_Case {
    Image_Coord size;
    unsigned seed;
  };
  const Size_Case cases[] = {{{128, 128, 16}, 1}, {{176, 144, 16}, 2}, {{352, 288, 16}, 3},
                             {{136, 200, 16}, 4}, {{400, 128, 16}, 5}, {{128, 1000, 16}, 6}};
  for (const Size_Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size.x << "x" << c.size.y << "x" << c.size.z);
    std::mt19937 rng(c.seed);
    std::vector<Pel_Type> values;
    for (int i = 0; i < 64; ++i) values.push_back(std::ldexp(static_cast<Pel_Type>(rng() % 1000) - 500, static_cast<int>(rng() % 40) - 20));
    for (Pel_Type v : {0.0f, -0.0f, 7.0f, -7.0f, std::numeric_limits<Pel_Type>::infinity(),
                       std::numeric_limits<Pel_Type>::quiet_NaN()})
      values.push_back(v);
    // NaN and infinity rarely, so that most trees hold finite maxima.
    std::vector<Pel_Type> volume(static_cast<size_t>(Image_BW::padded_size(c.size.x)) *
                                 static_cast<size_t>(Image_BW::padded_size(c.size.y)) * static_cast<size_t>(c.size.z));
    for (Pel_Type &v : volume) {
      const size_t i = rng() % values.size();
      v = i >= 64 && !std::isfinite(values[i]) && rng() % 50 != 0 ? values[i % 64] : values[i];
    }
    // The library's side sweeps, the plain side recurses.
    auto fast = std::make_unique<enc_side::Coding_Session>();
    auto plain = std::make_unique<enc_plain::Coding_Session>();
    const auto top_plane = [&](auto &s) {
      size_t next = 0;
      engine_test::Load_Volume(s.image, c.size, [&](int, int, int) { return volume[next++]; });
      s.pyramid_dim = s.image.pyramid_dim();
      return s.Calc_Max_Image();
    };
    EXPECT_EQ(top_plane(*fast), top_plane(*plain));
    Image_BW *twins[2] = {&fast->max_image, &plain->max_image};
    const Image_Coord h = twins[0]->pyramid_dim();
    for (int x = 0; x < h.x; ++x)
      for (int y = 0; y < h.y; ++y)
        for (int z = 0; z < h.z; ++z) {
          uint32_t a, b;
          std::memcpy(&a, &(*twins[0])(x, y, z), 4);
          std::memcpy(&b, &(*twins[1])(x, y, z), 4);
          ASSERT_EQ(a, b) << x << "," << y << "," << z;
        }
  }
}

// max_image needs half the pyramid width and height to be at least 64.
TEST(EngineMaxImageDeathTest, TooSmallVolumeIsRefused) {
  EXPECT_PROGRAM_EXIT(engine_test::Enc_Prepare({112, 128, 16}, [](int, int, int) { return 1.0f; }, 0, 0),
              ::testing::ExitedWithCode(1), "< Image_BW > dimension is too small or negative");
}

} // namespace
