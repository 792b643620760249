// Adaptive frequency model: alphabet sizes, initial state, counting with its tie-break and halving,
// the split of an interval among symbols, agreement with the plain reference model, and the two-symbol
// path against the plain twins at every value where the choice turns.
#include <gtest/gtest.h>

#include "exact_text.h"

#include <random>
#include <vector>

#include "arithmetic_coder.h"
#include "aritcode_files.h"
#include "aritcode_probe.h"
#include "aritcode_reference.h"

using namespace lossy_gray::detail;

namespace {

Model_State State(int max_f, std::vector<int> cum_f, std::vector<int> freq, std::vector<int> indx_to_sb,
                  std::vector<int> sb_to_indx) {
  Model_State s;
  s.max_f = max_f;
  s.cum_f = cum_f;
  s.freq = freq;
  s.indx_to_sb = indx_to_sb;
  s.sb_to_indx = sb_to_indx;
  return s;
}

void Count_Symbol(Adaptive_Model &m, int symbol) {
  Adaptive_Model_Probe::update(m, m.symbol_to_index()[symbol]);
}

TEST(AdaptiveModelSize, RejectsAlphabetsOutsideTwoTo1024) {
  for (int size : {-1, 0, 1, 1025, 4096}) {
    SCOPED_TRACE(size);
    EXPECT_PROGRAM_EXIT(
        {
          Adaptive_Model m;
          m.set_symbols(size);
        },
        ::testing::ExitedWithCode(1), Error_Pattern("invalid number of < Adaptive_Model > symbols"));
  }
}

TEST(AdaptiveModelSize, HalvingCeilingAndInitialState) {
  struct Case {
    int size;
    int max_f;
  };
  for (Case c : {Case{2, 64}, Case{4, 128}, Case{16, 512}, Case{256, 8192}, Case{511, 16352},
                 Case{512, 16383}, Case{513, 16383}, Case{1024, 16383}}) {
    SCOPED_TRACE(c.size);
    Adaptive_Model m;
    m.set_symbols(c.size);
    ASSERT_EQ(m.symbols(), c.size);
    EXPECT_EQ(m.max_frequency(), c.max_f);
    EXPECT_EQ(State_Of(m), Reference_Model(c.size).state());
  }
}

TEST(AdaptiveModelSize, FourSymbolsStartEqual) {
  Adaptive_Model m;
  m.set_symbols(4);
  EXPECT_EQ(State_Of(m), State(128, {4, 3, 2, 1, 0}, {0, 1, 1, 1, 1}, {0, 1, 2, 3}, {1, 2, 3, 4}));
}

TEST(AdaptiveModelSize, ResetAndResizeForgetCounts) {
  Adaptive_Model m(5);
  const Model_State fresh = State_Of(m);
  for (int s : {4, 4, 3, 0}) Count_Symbol(m, s);
  ASSERT_NE(State_Of(m), fresh);

  m.reset();
  EXPECT_EQ(State_Of(m), fresh);

  for (int s : {4, 4, 3}) Count_Symbol(m, s);
  m.set_symbols(5); // same size: a reset without reallocation
  EXPECT_EQ(State_Of(m), fresh);

  for (int s : {1, 1}) Count_Symbol(m, s);
  m.set_symbols(7);
  m.set_symbols(5);
  EXPECT_EQ(State_Of(m), fresh);
}

TEST(AdaptiveModelCounting, CountedSymbolMovesToFront) {
  Adaptive_Model m(2);
  Count_Symbol(m, 1);
  EXPECT_EQ(State_Of(m), State(64, {3, 1, 0}, {0, 2, 1}, {1, 0}, {2, 1}));
}

TEST(AdaptiveModelCounting, TieBreakExchangesWithFrontOfRun) {
  Adaptive_Model m(5);
  Count_Symbol(m, 4); // from index 5 to the front of the run of ones, index 1; symbol 0 takes index 5
  EXPECT_EQ(State_Of(m).indx_to_sb, (std::vector<int>{4, 1, 2, 3, 0}));
  Count_Symbol(m, 3); // front of the ones is now index 2: exchanged with symbol 1, the rest stay
  EXPECT_EQ(State_Of(m), State(160, {7, 5, 3, 2, 1, 0}, {0, 2, 2, 1, 1, 1}, {4, 3, 2, 1, 0}, {5, 4, 3, 2, 1}));
  Count_Symbol(m, 3); // symbol 4 shares its count of two and sits in front: they exchange again
  EXPECT_EQ(State_Of(m), State(160, {8, 5, 3, 2, 1, 0}, {0, 3, 2, 1, 1, 1}, {3, 4, 2, 1, 0}, {5, 4, 3, 1, 2}));
}

TEST(AdaptiveModelCounting, HalvesAfterNarrowingWithFullTotal) {
  Adaptive_Model m(2);
  for (int i = 0; i < 62; ++i) Count_Symbol(m, 0);
  ASSERT_EQ(State_Of(m), State(64, {64, 1, 0}, {0, 63, 1}, {0, 1}, {1, 2}));

  int l = 0, h = 0xFFFF;
  Adaptive_Model_Probe::new_interval(m, 0, &l, &h);
  EXPECT_EQ(l, 65536 * 1 / 64); // the share under the total 64, before halving
  EXPECT_EQ(h, 0xFFFF);
  EXPECT_EQ(State_Of(m), State(64, {34, 1, 0}, {0, 33, 1}, {0, 1}, {1, 2}));
}

// Four symbols, symbol 2 counted twice: counts by index 3, 1, 1, 1 with symbol 2 first.
class FourSymbolSplit : public ::testing::Test {
protected:
  void SetUp() override {
    model.set_symbols(4);
    Count_Symbol(model, 2);
    Count_Symbol(model, 2);
    ASSERT_EQ(State_Of(model), State(128, {6, 3, 2, 1, 0}, {0, 3, 1, 1, 1}, {2, 1, 0, 3}, {3, 2, 1, 4}));
  }
  Adaptive_Model model;
};

struct Split_Case {
  int value;
  int symbol;
  int low, high;
};

const Split_Case SPLIT_CASES[] = {
    {0, 3, 0, 10921},          {10921, 3, 0, 10921},      {10922, 0, 10922, 21844},
    {21844, 0, 10922, 21844},  {21845, 1, 21845, 32767},  {32767, 1, 21845, 32767},
    {32768, 2, 32768, 65535},  {65535, 2, 32768, 65535},
};

TEST_F(FourSymbolSplit, SelectSymbolFindsTheShareHoldingTheValue) {
  for (const Split_Case &c : SPLIT_CASES) {
    SCOPED_TRACE(c.value);
    Adaptive_Model fresh(4);
    Count_Symbol(fresh, 2);
    Count_Symbol(fresh, 2);
    int l = 0, h = 0xFFFF;
    EXPECT_EQ(Adaptive_Model_Probe::select_symbol(fresh, c.value, &l, &h), c.symbol);
    EXPECT_EQ(l, c.low);
    EXPECT_EQ(h, c.high);
  }
}

TEST_F(FourSymbolSplit, NewIntervalGivesTheSameShares) {
  for (const Split_Case &c : SPLIT_CASES) {
    SCOPED_TRACE(c.symbol);
    Adaptive_Model fresh(4);
    Count_Symbol(fresh, 2);
    Count_Symbol(fresh, 2);
    int l = 0, h = 0xFFFF;
    Adaptive_Model_Probe::new_interval(fresh, c.symbol, &l, &h);
    EXPECT_EQ(l, c.low);
    EXPECT_EQ(h, c.high);
  }
}

TEST_F(FourSymbolSplit, SelectingCountsLikeEncoding) {
  Adaptive_Model other(4);
  Count_Symbol(other, 2);
  Count_Symbol(other, 2);
  int l = 100, h = 40000, l2 = 100, h2 = 40000;
  const int symbol = Adaptive_Model_Probe::select_symbol(model, 150, &l, &h);
  Adaptive_Model_Probe::new_interval(other, symbol, &l2, &h2);
  EXPECT_EQ(symbol, 3);
  EXPECT_EQ(l, l2);
  EXPECT_EQ(h, h2);
  EXPECT_EQ(State_Of(model), State_Of(other));
}

// An interval as the coders hold it between operations: low < HALF <= high, and low below the first
// quarter or high at or above the third.
void Random_Interval(std::mt19937 &rng, int *l, int *h) {
  if (rng() % 2) {
    *l = std::uniform_int_distribution<int>(0, 0x3FFF)(rng);
    *h = std::uniform_int_distribution<int>(0x8000, 0xFFFF)(rng);
  } else {
    *l = std::uniform_int_distribution<int>(0, 0x7FFF)(rng);
    *h = std::uniform_int_distribution<int>(0xC000, 0xFFFF)(rng);
  }
}

// Random skewed symbols through both interval functions, against the reference model at every step.
TEST(AdaptiveModelReference, AgreesOnLongSkewedStreams) {
  std::mt19937 rng(20240601);
  for (int size : {2, 3, 4, 7, 16, 33, 100, 255, 1024}) {
    SCOPED_TRACE(size);
    Adaptive_Model enc(size), dec(size);
    Reference_Model ref_enc(size), ref_dec(size);
    std::geometric_distribution<int> skew(std::min(0.5, 8.0 / size));
    std::uniform_int_distribution<int> any(0, size - 1);
    const int steps = 3 * enc.max_frequency() + 500; // several halvings for every size
    for (int step = 0; step < steps; ++step) {
      const int symbol = step % 5 == 0 ? any(rng) : std::min(size - 1, skew(rng));
      int l, h;
      Random_Interval(rng, &l, &h);
      long rl = l, rh = h;
      Adaptive_Model_Probe::new_interval(enc, symbol, &l, &h);
      ref_enc.encode(symbol, rl, rh);
      ASSERT_EQ(l, rl) << "step " << step;
      ASSERT_EQ(h, rh) << "step " << step;
      ASSERT_LE(l, h) << "empty share at step " << step;

      Random_Interval(rng, &l, &h);
      const int value = std::uniform_int_distribution<int>(l, h)(rng);
      rl = l;
      rh = h;
      const int got = Adaptive_Model_Probe::select_symbol(dec, value, &l, &h);
      ASSERT_EQ(got, ref_dec.decode(value, rl, rh)) << "step " << step;
      ASSERT_EQ(l, rl) << "step " << step;
      ASSERT_EQ(h, rh) << "step " << step;
      ASSERT_TRUE(l <= value && value <= h) << "step " << step;
      if (step % 97 == 0 || step == steps - 1) {
        ASSERT_EQ(State_Of(enc), ref_enc.state()) << "step " << step;
        ASSERT_EQ(State_Of(dec), ref_dec.state()) << "step " << step;
      }
    }
  }
}

// The fast split of an interval divides by the model's total through a table of reciprocals. Every
// total, with the products where a quotient is whole or just below a whole one, up to the largest
// product the coders form (a range of 65536 times the total).
TEST(ModelReciprocals, QuotientsEqualIntegerDivisionForEveryTotal) {
  for (unsigned d = 2; d <= static_cast<unsigned>(aritcode::MAX_TOTAL); ++d) {
    const uint64_t m = aritcode::reciprocals.of_total[d];
    for (const unsigned q : {0u, 1u, 2u, 255u, 4097u, 65535u, 65536u}) {
      for (const unsigned a : {q * d, q * d + d - 1, q * d + d / 2}) {
        if (a > 65536u * d) continue;
        ASSERT_EQ(aritcode::Quotient(a, m), static_cast<int>(a / d)) << a << " / " << d;
      }
    }
  }
}

} // namespace

// Two-symbol models in many states (ties, skew both ways, just before and after halving), over intervals
// from the narrowest the coder leaves to the widest: every value at and about the share boundary and at
// both ends selects as the plain search does, and both paths leave the same interval and counts.
TEST(AdaptiveModelBinary, TheTwoSymbolPathAgreesWithThePlainTwinsAtEveryTurn) {
  const struct {
    int l, h;
  } intervals[] = {{0, 0xFFFF}, {0x3FFF, 0x8000}, {0x7FFF, 0xBFFF}, {0x1234, 0x9876}, {0x4000, 0xC001}, {0, 0x8000}};
  std::mt19937 rng(20);
  std::vector<int> history; // the symbols counted so far: replayed into fresh models, which cannot be copied
  auto model_now = [&history](Adaptive_Model *m) {
    for (const int symbol : history) Count_Symbol(*m, symbol);
  };
  for (int step = 0; step < 400; ++step) {
    const int favoured = (step / 100) % 2; // mostly one symbol, then mostly the other
    history.push_back(rng() % 5 == 0 ? 1 - favoured : favoured);
    Adaptive_Model now(2);
    model_now(&now);
    for (const auto &iv : intervals) {
      const int range = iv.h - iv.l + 1;
      const int boundary = iv.l + range * now.cumulative()[1] / now.cumulative()[0];
      for (const int value : {iv.l, iv.h, boundary - 1, boundary, boundary + 1}) {
        if (value < iv.l || value > iv.h) continue;
        SCOPED_TRACE(::testing::Message() << "step " << step << " [" << iv.l << ", " << iv.h << "] value " << value);
        Adaptive_Model fast(2), plain(2);
        model_now(&fast);
        model_now(&plain);
        int fl = iv.l, fh = iv.h, pl = iv.l, ph = iv.h;
        ASSERT_EQ(Adaptive_Model_Probe::select_binary(fast, value, &fl, &fh),
                  Adaptive_Model_Probe::select_symbol_plain(plain, value, &pl, &ph));
        ASSERT_EQ(fl, pl);
        ASSERT_EQ(fh, ph);
        ASSERT_EQ(State_Of(fast), State_Of(plain));
      }
      for (int symbol = 0; symbol < 2; ++symbol) {
        SCOPED_TRACE(::testing::Message() << "step " << step << " [" << iv.l << ", " << iv.h << "] symbol " << symbol);
        Adaptive_Model fast(2), plain(2);
        model_now(&fast);
        model_now(&plain);
        int fl = iv.l, fh = iv.h, pl = iv.l, ph = iv.h;
        Adaptive_Model_Probe::new_interval_binary(fast, symbol, &fl, &fh);
        Adaptive_Model_Probe::new_interval_plain(plain, symbol, &pl, &ph);
        ASSERT_EQ(fl, pl);
        ASSERT_EQ(fh, ph);
        ASSERT_EQ(State_Of(fast), State_Of(plain));
      }
    }
  }
}
