// Sorting pass: the layout of node, descendant and group symbols and of the sign word on both sides,
// the model each symbol is coded with, skipping and removal of groups, and the first-node-test stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_sides.h"
#include "arithmetic_coder_files.h"

using namespace lossy_gray::detail;

namespace {

using engine_test::Node_Record;

const Image_Coord Size_128 = {128, 128, 16};

// Encoder side over a 128x128x16 volume filled by fill, with its stream open; TearDown closes it.
class EngineSortingEncoder : public ::testing::Test {
protected:
  void Begin(const engine_test::Volume_Fill &fill, long budget) {
    engine_test::Enc_Prepare(Size_128, fill, 0, budget);
    Open_File(enc_state.data_file, file.c_str());
    enc_state.Start_Coding();
    started = true;
  }
  // Ends the run and the file; afterwards the file can be read.
  void End() {
    if (!started) return;
    enc_state.Finish_Coding();
    enc_state.data_file.close_file();
    started = false;
  }
  void TearDown() override {
    End();
    std::remove(file.c_str());
  }

  std::string file = engine_test::Temp_File("sorting_enc.cmp");
  bool started = false;
};

// Members 0 (negative, exactly at the threshold 16: equality counts) and 3 (positive) of root group
// (0, 0, 0) are significant at the first threshold.
Pel_Type Two_Root_Members(int x, int y, int z) {
  if (x == 0 && y == 0 && z == 0) return -16.0f;
  if (x == 1 && y == 1 && z == 0) return 30.0f;
  return 0.0f;
}

TEST_F(EngineSortingEncoder, RootGroupNodeSymbolSignsAndState) {
  Begin(Two_Root_Members, -1); // the budget stops the pass right after the first node test
  ASSERT_EQ(enc_state.threshold, 16.0f);
  EXPECT_EQ(enc_state.Sorting_Pass(), 1);
  EXPECT_EQ(enc_state.budget_tests, 1);
  EXPECT_EQ(enc_state.LISP[0].state, 0x80043);
  EXPECT_EQ(enc_state.data_file.symbols_encoded(), 2); // node symbol, sign word
  // Store order is member order; cells now hold the residual magnitudes.
  ASSERT_EQ(enc_state.Store_Size(), 2);
  EXPECT_EQ(engine_test::Store_Cell<engine_test::Enc>(0), enc_state.image.address({0, 0, 0}));
  EXPECT_EQ(engine_test::Store_Cell<engine_test::Enc>(1), enc_state.image.address({1, 1, 0}));
  EXPECT_EQ(enc_state.image(0, 0, 0), 0.0f);
  EXPECT_EQ(enc_state.image(1, 1, 0), 14.0f);
  End();

  // Members 1 to 7 take bits 0 to 6 and member 0 (state 2) bit 7: 128 + 4. Member 0's sign is bit 0.
  Decoder d;
  Open_File(d, file.c_str());
  Adaptive_Model node(256);
  EXPECT_EQ(d.decode_symbol(node), 132);
  EXPECT_EQ(d.decode_bits(2), 1);
  d.close_file();
}

TEST_F(EngineSortingEncoder, DescendantSymbolLayoutAfterTheRootExample) {
  // Members 1 and 3 have significant descendants: their trees start at (0, 16, 0) and (16, 16, 0); the
  // largest descendant of member 3 equals the threshold 16.
  Begin(
      [](int x, int y, int z) {
        if (z != 0) return 0.0f;
        if (x == 0 && y == 16) return 30.0f;
        if (x == 16 && y == 16) return -16.0f;
        return 0.0f;
      },
      1L << 30);
  // old_st 0x0043: context (6, 1, 0, 1); members 1, 2, 4, 5, 6, 7 take bits 0 to 5, member 3 bit 6.
  EXPECT_EQ(enc_state.Desc_Transition(0x0043, {0, 0, 0}), 0x88);
  EXPECT_EQ(enc_state.data_file.symbols_encoded(), 1); // no group symbol: a descendant bit is set
  EXPECT_EQ(enc_state.desc_model[Context_Of(0x0043).model].symbols(), 128);
  End();

  Decoder d;
  Open_File(d, file.c_str());
  Adaptive_Model desc(128);
  EXPECT_EQ(d.decode_symbol(desc), 1 + 64);
  d.close_file();
}

struct Group_Symbol_Case {
  int old_st;
  int model; // group_model entry expected to count the symbol
};

class EngineGroupSymbol : public EngineSortingEncoder, public ::testing::WithParamInterface<Group_Symbol_Case> {};

// With no descendant significant, only the group symbol 1 is coded, with group_model[c0].
TEST_P(EngineGroupSymbol, AloneWhenNoDescendantIsSignificant) {
  Begin(Two_Root_Members, 1L << 30);
  EXPECT_EQ(enc_state.Desc_Transition(GetParam().old_st, {16, 0, 0}), 0);
  EXPECT_EQ(enc_state.data_file.symbols_encoded(), 1);
  for (int c = 0; c <= 8; ++c) {
    const Adaptive_Model &m = enc_state.group_model[c];
    if (c == GetParam().model) {
      EXPECT_EQ(m.cumulative()[0], 3);
      EXPECT_EQ(m.index_to_symbol()[1], 1); // the symbol counted is 1
    } else {
      EXPECT_EQ(m.cumulative()[0], 2) << c;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(States, EngineGroupSymbol,
                         ::testing::Values(Group_Symbol_Case{0x0000, 8}, Group_Symbol_Case{0x5555, 0},
                                           Group_Symbol_Case{0x0015, 5}));

// When some descendant is significant the group symbol 0 is followed by the full descendant symbol.
TEST_F(EngineSortingEncoder, GroupSymbolZeroThenDescendantSymbol) {
  Begin([](int x, int y, int z) { return x == 0 && y == 16 && z == 0 ? 30.0f : 0.0f; }, 1L << 30);
  EXPECT_EQ(enc_state.Desc_Transition(0x0000, {0, 0, 0}), 0x8);
  EXPECT_EQ(enc_state.data_file.symbols_encoded(), 2);
  End();
  Decoder d;
  Open_File(d, file.c_str());
  Adaptive_Model group(2);
  Adaptive_Model desc(256);
  EXPECT_EQ(d.decode_symbol(group), 0);
  EXPECT_EQ(d.decode_symbol(desc), 2);
  d.close_file();
}

// A root group whose members are all significant is skipped by later node phases but stays in the list
// while descendant bits are open.
TEST_F(EngineSortingEncoder, FullySignificantGroupIsSkippedByTheNodePhase) {
  Begin([](int x, int y, int z) { return x < 2 && y < 2 && z < 2 ? 50.0f : 0.0f; }, 1L << 30);
  ASSERT_EQ(enc_state.Sorting_Pass(), 0);
  EXPECT_EQ(enc_state.LISP[0].state, 0x80000 | 0x5555 | 0x2);
  ASSERT_EQ(enc_state.Refinement_Pass(), 0);
  enc_state.threshold *= 0.5f;
  const long before = enc_state.budget_tests;
  ASSERT_EQ(enc_state.Sorting_Pass(), 0);
  // 63 node tests (one group skipped) and 64 descendant tests.
  EXPECT_EQ(enc_state.budget_tests - before, 63 + 64);
  EXPECT_EQ(engine_test::List_Snapshot(enc_state.LISP).size(), 64u);
}

// A finest-level group is never given a descendant test and leaves the list, as the last entry, in the
// pass in which its members all become significant.
TEST_F(EngineSortingEncoder, FinishedFinestGroupLeavesTheList) {
  // Root (0,0,0) member 7 -> coarsest (16,16,2) -> its member 0 -> middle (32,32,4) -> finest (64,64,8).
  Begin([](int x, int y, int z) { return x / 2 == 32 && y / 2 == 32 && z / 2 == 4 ? 50.0f : 0.0f; },
        1L << 30);
  ASSERT_EQ(enc_state.Sorting_Pass(), 0);
  const std::vector<Node_Record> list = engine_test::List_Snapshot(enc_state.LISP);
  ASSERT_EQ(list.size(), 66u);
  EXPECT_EQ(list[0].state, 0x88002);
  EXPECT_EQ(list[64], (Node_Record{{16, 16, 2}, 0x60002}));
  EXPECT_EQ(list[65], (Node_Record{{32, 32, 4}, 0x40002}));
  EXPECT_EQ(enc_state.LISP.back().coord().z, 4);
  EXPECT_EQ(enc_state.Store_Size(), 8);
  // Budget tests: 64 node tests, 64 root descendant tests, then the coarsest and middle groups.
  EXPECT_EQ(enc_state.budget_tests, 64 + 64 + 2);
}

// A budget reached before coding starts stops after the first node test, on both sides alike, and no
// refinement pass runs.
TEST(EngineSortingBudget, NegativeOrZeroBudgetStopsAfterTheFirstNodeTest) {
  for (long budget : {-1L, 0L}) {
    const std::string file = engine_test::Temp_File("budget0.cmp");
    const int k = engine_test::Enc_Prepare(Size_128, Two_Root_Members, 0, budget);
    Open_File(enc_state.data_file, file.c_str());
    enc_state.Start_Coding();
    EXPECT_EQ(enc_state.Code_Bit_Planes(), 1);
    EXPECT_EQ(enc_state.budget_tests, 1);
    EXPECT_EQ(enc_state.LSP_plane, 0);
    const std::vector<Node_Record> enc_list = engine_test::List_Snapshot(enc_state.LISP);
    enc_state.Finish_Coding();
    enc_state.data_file.close_file();

    engine_test::Dec_Prepare(Size_128, k, 0, budget, file);
    dec_state.Start_Coding();
    EXPECT_EQ(dec_state.Code_Bit_Planes(), 1);
    EXPECT_EQ(dec_state.budget_tests, 1);
    EXPECT_EQ(dec_state.LSP_plane, 0);
    EXPECT_EQ(engine_test::List_Snapshot(dec_state.LISP), enc_list);
    // Only values +-act_value of the first plane, or zero.
    const Pel_Type a = dec_state.act_value;
    EXPECT_EQ(a, 0x1.6147aep+4f); // 16 + 16 * 0.38
    EXPECT_EQ(dec_state.image(0, 0, 0), -a);
    EXPECT_EQ(dec_state.image(1, 1, 0), a);
    EXPECT_EQ(dec_state.image(1, 0, 0), 0.0f);
    dec_state.Finish_Coding();
    dec_state.data_file.close_file();
    std::remove(file.c_str());
  }
}

// Decoder side on hand-made streams: symbols are read in the layouts above and acted on.
class EngineSortingDecoder : public ::testing::Test {
protected:
  // Starts a decoder run with first exponent 4 over the stream that write() codes.
  template <class Write> void Begin(Write write) {
    Encoder e;
    Open_File(e, file.c_str());
    write(e);
    e.close_file();
    engine_test::Dec_Prepare(Size_128, 4, 0, 1L << 30, file);
    dec_state.Start_Coding();
  }
  void TearDown() override {
    dec_state.Finish_Coding();
    dec_state.data_file.close_file();
    std::remove(file.c_str());
  }
  std::string file = engine_test::Temp_File("sorting_dec.cmp");
};

TEST_F(EngineSortingDecoder, NodeSymbolAndSignsPlaceActValue) {
  Begin([](Encoder &e) {
    Adaptive_Model node(256);
    e.code_symbol(132, node);
    e.code_bits(2, 1);
  });
  dec_state.byte_budget = -1;
  EXPECT_EQ(dec_state.Sorting_Pass(), 1);
  EXPECT_EQ(dec_state.LISP[0].state, 0x80043);
  EXPECT_EQ(dec_state.image(0, 0, 0), -0x1.6147aep+4f);
  EXPECT_EQ(dec_state.image(1, 1, 0), 0x1.6147aep+4f);
  ASSERT_EQ(dec_state.Store_Size(), 2);
  EXPECT_EQ(engine_test::Store_Cell<engine_test::Dec>(0), dec_state.image.address({0, 0, 0}));
  EXPECT_EQ(engine_test::Store_Cell<engine_test::Dec>(1), dec_state.image.address({1, 1, 0}));
}

TEST_F(EngineSortingDecoder, DescendantSymbolLayout) {
  Begin([](Encoder &e) {
    Adaptive_Model desc(128);
    e.code_symbol(1 + 64, desc);
  });
  EXPECT_EQ(dec_state.Desc_Transition(0x0043, {0, 0, 0}), 0x88);
}

TEST_F(EngineSortingDecoder, GroupSymbolOneEndsTheTestWithoutDescendantSymbol) {
  Begin([](Encoder &e) {
    Adaptive_Model group(2);
    e.code_symbol(1, group);
    e.code_bits(8, 0xA5);
  });
  EXPECT_EQ(dec_state.Desc_Transition(0x0000, {16, 0, 0}), 0);
  EXPECT_EQ(dec_state.group_model[8].cumulative()[0], 3);
  EXPECT_EQ(dec_state.data_file.decode_bits(8), 0xA5); // nothing else was read
}

TEST_F(EngineSortingDecoder, GroupSymbolZeroThenDescendantSymbol) {
  Begin([](Encoder &e) {
    Adaptive_Model group(2);
    Adaptive_Model desc(256);
    e.code_symbol(0, group);
    e.code_symbol(2 + 128, desc);
  });
  EXPECT_EQ(dec_state.Desc_Transition(0x0000, {16, 0, 0}), 0x8 | 0x8000);
}

} // namespace
