// Context models: the rows of the context table, the plain search against the fast lookup for every
// state, and the alphabets the model set-up gives each bank.
#include <gtest/gtest.h>

#include "engine_sides.h"
#include "plain_sides.h"
#include "arithmetic_coder_files.h"

using namespace lossy_gray::detail;

namespace {

class EngineContextTable : public ::testing::Test {
protected:
  void SetUp() override {
    enc_state.Init_Model();
    enc_state.Set_Up_Models();
  }
};

struct Row_Case {
  int count[4];
  int row;
};

TEST_F(EngineContextTable, FindModelRows) {
  const Row_Case cases[] = {
      {{8, 0, 0, 0}, 163}, {{0, 0, 8, 0}, 7},  {{7, 0, 1, 0}, 161}, {{0, 0, 1, 7}, 0},
      {{0, 1, 0, 7}, 8},   {{0, 8, 0, 0}, 43}, {{6, 1, 0, 1}, 157},
      {{0, 0, 0, 8}, -1}, // a finished group has no row
      {{1, 1, 1, 1}, -1}, // counts that do not add up to 8
  };
  for (const Row_Case &c : cases) {
    EXPECT_EQ(Find_Model(enc_state.model_count, c.count), c.row)
        << c.count[0] << "," << c.count[1] << "," << c.count[2] << "," << c.count[3];
  }
}

TEST_F(EngineContextTable, RowsAreEveryTupleOfEightInLexicographicOrder) {
  for (int n = 0; n < Context_Count; ++n) {
    const int *r = enc_state.model_count[n];
    EXPECT_EQ(r[0] + r[1] + r[2] + r[3], 8) << n;
    if (n > 0) {
      const int *q = enc_state.model_count[n - 1];
      const bool increasing = q[0] != r[0]   ? q[0] < r[0]
                              : q[1] != r[1] ? q[1] < r[1]
                              : q[2] != r[2] ? q[2] < r[2]
                                             : q[3] < r[3];
      EXPECT_TRUE(increasing) << n;
    }
  }
  // 165 tuples of eight in four parts; the first one, (0, 0, 0, 8), has no row.
  EXPECT_EQ(enc_state.model_count[0][3], 7);
  EXPECT_EQ(enc_state.model_count[Context_Count - 1][0], 8);
}

// The fast lookup used by every transition agrees with the plain search on all 65536 states.
TEST_F(EngineContextTable, LookupMatchesFindModelForEveryState) {
  for (int old_st = 0; old_st < 0x10000; ++old_st) {
    int count[4];
    Count_Fields(old_st, count);
    const Context_Entry ctx = Context_Of(old_st);
    ASSERT_EQ(ctx.model, Find_Model(enc_state.model_count, count)) << std::hex << old_st;
    ASSERT_EQ(ctx.c0, count[0]) << std::hex << old_st;
  }
}

TEST_F(EngineContextTable, ExampleStatesSelectTheirContexts) {
  EXPECT_EQ(Context_Of(0x0002).model, 161); // root group at the start: (7, 0, 1, 0)
  EXPECT_EQ(Context_Of(0x0000).c0, 8);      // new coarsest or middle group: group_model[8]
  EXPECT_EQ(Context_Of(0x5555).c0, 0);      // all significant, no descendants split: group_model[0]
  EXPECT_EQ(Context_Of(0xAAAA).model, 7);   // new finest-level group
  EXPECT_EQ(Context_Of(0xFFFF).model, -1);
}

TEST_F(EngineContextTable, SetUpGivesEachModelOneBitPerUndecidedMember) {
  for (int n = 0; n < Context_Count; ++n) {
    const int *r = enc_state.model_count[n];
    const int node_bits = r[0] + r[2];
    const int desc_bits = r[0] + r[1];
    EXPECT_EQ(enc_state.node_model[n].symbols(), node_bits == 0 ? 0 : 1 << node_bits) << n;
    EXPECT_EQ(enc_state.desc_model[n].symbols(), desc_bits == 0 ? 0 : 1 << desc_bits) << n;
  }
  for (int c = 0; c <= 8; ++c) EXPECT_EQ(enc_state.group_model[c].symbols(), 2);
  EXPECT_EQ(enc_state.node_model[161].symbols(), 256);
  EXPECT_EQ(enc_state.desc_model[161].symbols(), 128);
  EXPECT_EQ(enc_state.node_model[8].symbols(), 0);
  for (int n = 0; n <= 7; ++n) EXPECT_EQ(enc_state.desc_model[n].symbols(), 0);
}

// A second set-up starts every model from fresh counts.
TEST_F(EngineContextTable, SetUpResetsStatistics) {
  Adaptive_Model &m = enc_state.node_model[161];
  Open_File(enc_state.data_file, engine_test::Temp_File("reset.cmp").c_str());
  enc_state.data_file.code_symbol(5, m);
  enc_state.data_file.close_file();
  EXPECT_EQ(m.cumulative()[0], 257);
  enc_state.Set_Up_Models();
  EXPECT_EQ(m.cumulative()[0], 256);
  std::remove(engine_test::Temp_File("reset.cmp").c_str());
}

} // namespace
