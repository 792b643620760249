// Refinement pass and reconstruction: which coefficients get a bit in which pass, the encoder's residuals,
// the decoder's reconstruction offsets to the last float bit, and a stop inside a plane group.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "engine_sides.h"
#include "arithmetic_coder_files.h"

using namespace lossy_gray::detail;

namespace {

const Image_Coord Size_128 = {128, 128, 16};

// Runs both sides pass by pass in lockstep: the encoder codes a pass into its file, then the decoder of
// a previously written file decodes the same pass. Encoding is done first for all passes (the decoder
// needs the finished file), so the fixture keeps per-pass snapshots of the encoder.
class EngineRefinement : public ::testing::Test {
protected:
  // Encodes `passes` pass pairs of the volume filled by fill, recording after each refinement pass the
  // number of symbols it coded and the value of every probe cell.
  void Encode(const engine_test::Volume_Fill &fill, int passes, const std::vector<Image_Coord> &probes) {
    first_bits = engine_test::Enc_Prepare(Size_128, fill, smoothing, 1L << 30);
    Open_File(enc_state.data_file, file.c_str());
    enc_state.Start_Coding();
    for (int r = 0; r < passes; ++r) {
      ASSERT_EQ(enc_state.Sorting_Pass(), 0);
      enc_after_sorting.push_back(Probe(enc_state.image, probes));
      const long before = enc_state.data_file.symbols_encoded();
      ASSERT_EQ(enc_state.Refinement_Pass(), 0);
      refinement_bits.push_back(enc_state.data_file.symbols_encoded() - before);
      enc_after_refinement.push_back(Probe(enc_state.image, probes));
      enc_state.threshold *= 0.5f;
    }
    enc_store = engine_test::Store_Snapshot<engine_test::Enc>();
    enc_state.Finish_Coding();
    enc_state.data_file.close_file();
  }

  void Start_Decoder() {
    engine_test::Dec_Prepare(Size_128, first_bits, smoothing, 1L << 30, file);
    dec_state.Start_Coding();
    decoding = true;
  }

  static std::vector<Pel_Type> Probe(Image_BW &v, const std::vector<Image_Coord> &probes) {
    std::vector<Pel_Type> out;
    for (const Image_Coord &c : probes) out.push_back(v[c]);
    return out;
  }

  void TearDown() override {
    if (decoding) {
      dec_state.Finish_Coding();
      dec_state.data_file.close_file();
    }
    std::remove(file.c_str());
  }

  std::string file = engine_test::Temp_File("refinement.cmp");
  int smoothing = 0;
  int first_bits = 0;
  bool decoding = false;
  std::vector<long> refinement_bits;
  std::vector<std::vector<Pel_Type>> enc_after_sorting;
  std::vector<std::vector<Pel_Type>> enc_after_refinement;
  std::vector<long> enc_store;
};

// 3 coefficients found in sorting pass 0 (T = 32), none in pass 1, 5 in pass 2 (T = 8).
const std::vector<Image_Coord> Three_Then_Five = {{0, 0, 0}, {4, 6, 0}, {8, 2, 1},  {1, 1, 1},
                                                  {20, 3, 0}, {2, 9, 1}, {70, 70, 9}, {5, 5, 0}};

Pel_Type Fill_Three_Then_Five(int x, int y, int z) {
  for (size_t j = 0; j < Three_Then_Five.size(); ++j) {
    const Image_Coord &c = Three_Then_Five[j];
    if (c.x == x && c.y == y && c.z == z) return j < 3 ? (j == 1 ? -40.0f : 40.0f) : (j % 2 ? -12.0f : 12.0f);
  }
  return 0.0f;
}

TEST_F(EngineRefinement, BitCountsFollowThePlaneGroups) {
  Encode(Fill_Three_Then_Five, 4, Three_Then_Five);
  ASSERT_EQ(first_bits, 5);
  // Pass 0 codes nothing; pass 1 the 3 of group 0; pass 2 the same 3 (group 1 is empty); pass 3 all 8.
  EXPECT_EQ(refinement_bits, (std::vector<long>{0, 3, 3, 8}));
  // Store order: the three of group 0 (tree order), then the five of group 2.
  ASSERT_EQ(enc_store.size(), 8u);
  for (size_t j = 0; j < 8; ++j) {
    const Image_Coord c = engine_test::Position_Of(enc_state.image, enc_store[j]);
    EXPECT_EQ(std::fabs(Fill_Three_Then_Five(c.x, c.y, c.z)), j < 3 ? 40.0f : 12.0f) << j;
  }
  // 40 = 32 + 8: residual 8 after pass 0, bits 0 (T 16), 1 (T 8), 0 (T 4). 12 = 8 + 4: bit 1 at T 4.
  for (size_t j = 0; j < 3; ++j) {
    EXPECT_EQ(enc_after_refinement[0][j], 8.0f);
    EXPECT_EQ(enc_after_refinement[1][j], 8.0f);
    EXPECT_EQ(enc_after_refinement[2][j], 0.0f);
  }
  for (size_t j = 3; j < 8; ++j) {
    EXPECT_EQ(enc_after_sorting[2][j], 4.0f);
    EXPECT_EQ(enc_after_refinement[3][j], 0.0f);
  }
}

TEST_F(EngineRefinement, EmptyPlaneGroupSharesItsMark) {
  Encode(Fill_Three_Then_Five, 3, Three_Then_Five);
  Start_Decoder();
  for (int r = 0; r < 3; ++r) {
    ASSERT_EQ(dec_state.Sorting_Pass(), 0);
    ASSERT_EQ(dec_state.Refinement_Pass(), 0);
    dec_state.threshold *= 0.5f;
  }
  // The marks count the entries stored before each refinement pass: three, none more, five more.
  EXPECT_EQ(dec_state.LSP_mark[0], 3);
  EXPECT_EQ(dec_state.LSP_mark[1], 3);
  EXPECT_EQ(dec_state.LSP_mark[2], 8);
}

// A stop inside plane group 0 of refinement pass 3 leaves the rest of the pass untouched, including the
// offsets of later plane groups.
TEST_F(EngineRefinement, StopInsideAPlaneGroupLeavesLaterEntriesAlone) {
  Encode(Fill_Three_Then_Five, 4, Three_Then_Five);
  Start_Decoder();
  for (int r = 0; r < 3; ++r) {
    ASSERT_EQ(dec_state.Sorting_Pass(), 0);
    ASSERT_EQ(dec_state.Refinement_Pass(), 0);
    dec_state.threshold *= 0.5f;
  }
  ASSERT_EQ(dec_state.Sorting_Pass(), 0);
  const std::vector<Pel_Type> before = Probe(dec_state.image, Three_Then_Five);
  const float bias_2 = dec_state.bias[2];
  dec_state.budget_test_limit = dec_state.budget_tests + 2;
  EXPECT_EQ(dec_state.Refinement_Pass(), 1);
  dec_state.budget_test_limit = LONG_MAX;
  const std::vector<Pel_Type> after = Probe(dec_state.image, Three_Then_Five);
  int changed = 0;
  for (size_t j = 0; j < 8; ++j) {
    const bool moved = after[j] != before[j];
    changed += moved ? 1 : 0;
    // The first two entries of the store are two of the 40s; nothing else moves.
    if (moved) {
      const Image_Coord &c = Three_Then_Five[j];
      EXPECT_EQ(std::fabs(Fill_Three_Then_Five(c.x, c.y, c.z)), 40.0f) << j;
    }
  }
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(dec_state.bias[2], bias_2);
}

// One coefficient through four passes: the encoder's residuals and the decoder's values, float for float.
struct Value_Case {
  Pel_Type value;
  int smoothing;
  int first_bits;
  Pel_Type residual[4]; // encoder, after refinement passes 0 to 3
  Pel_Type decoded[4];  // decoder, after refinement passes 0 to 3
};

class EngineSingleCoefficient : public EngineRefinement, public ::testing::WithParamInterface<Value_Case> {};

TEST_P(EngineSingleCoefficient, ResidualsAndReconstructions) {
  const Value_Case &c = GetParam();
  smoothing = c.smoothing;
  const std::vector<Image_Coord> probe = {{3, 70, 12}};
  Encode([&](int x, int y, int z) { return x == 3 && y == 70 && z == 12 ? c.value : 0.0f; }, 4, probe);
  ASSERT_EQ(first_bits, c.first_bits);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(enc_after_refinement[r][0], c.residual[r]) << r;

  Start_Decoder();
  for (int r = 0; r < 4; ++r) {
    ASSERT_EQ(dec_state.Sorting_Pass(), 0);
    ASSERT_EQ(dec_state.Refinement_Pass(), 0);
    EXPECT_EQ(dec_state.image(3, 70, 12), c.decoded[r]) << r;
    dec_state.threshold *= 0.5f;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, EngineSingleCoefficient,
    ::testing::Values(
        // -13.7 with smoothing 0: bits 1, 0, 1 at T = 4, 2, 1 from the residuals 5.7, 1.7, 1.7 (0.7 after).
        // Decoder: -11.04 (-(8 + 8 * 0.38) as float); offset 1.75, change -1.29: -13.75; offset 0.944444:
        // -12.944445; offset 0.484375: -13.484375.
        Value_Case{-13.7f, 0, 3,
                   {13.7f - 8.0f, 13.7f - 8.0f - 4.0f, 13.7f - 8.0f - 4.0f, 13.7f - 8.0f - 4.0f - 1.0f},
                   {-0x1.6147aep+3f, -13.75f, -0x1.9e38e4p+3f, -13.484375f}},
        // 123.720703125 with smoothing 5: bits 1, 1, 1. The third update, formed from float offsets at
        // extended precision and rounded once, ends one float step above the value that rounding the
        // change to float first would give (0x1.eeccccp+6).
        Value_Case{0x1.eee2p+6f, 5, 6,
                   {0x1.eee2p+6f - 64.0f, 0x1.eee2p+6f - 96.0f, 0x1.eee2p+6f - 112.0f, 0x1.eee2p+6f - 120.0f},
                   {0x1.47ae14p+6f, 0x1.acccccp+6f, 0x1.dbbbbcp+6f, 0x1.eecccep+6f}}));

// A coefficient exactly twice its entry threshold: the first threshold exponent is one less than its own
// (16 gives 3), and every refinement bit is 1, each leaving a residual equal to the pass's threshold.
TEST_F(EngineRefinement, TwiceTheEntryThresholdGetsOnlyOneBits) {
  const std::vector<Image_Coord> probe = {{40, 3, 5}};
  const int passes = 16;
  Encode([](int x, int y, int z) { return x == 40 && y == 3 && z == 5 ? 16.0f : 0.0f; }, passes, probe);
  ASSERT_EQ(first_bits, 3);
  Pel_Type t = 8.0f;
  EXPECT_EQ(enc_after_sorting[0][0], t);
  for (int r = 1; r < passes; ++r) {
    t *= 0.5f;
    EXPECT_EQ(enc_after_refinement[r][0], t) << r;
  }

  Start_Decoder();
  Pel_Type width = 8.0f;
  for (int r = 0; r < passes; ++r) {
    ASSERT_EQ(dec_state.Sorting_Pass(), 0);
    ASSERT_EQ(dec_state.Refinement_Pass(), 0);
    if (r > 0) width *= 0.5f;
    // With all bits 1 the interval is the top one: [16 - width, 16).
    const Pel_Type v = dec_state.image(40, 3, 5);
    EXPECT_GE(v, 16.0f - width) << r;
    EXPECT_LT(v, 16.0f) << r;
    dec_state.threshold *= 0.5f;
  }
}

} // namespace
