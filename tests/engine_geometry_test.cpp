// Tree geometry of the coding engine: root groups and an empty store for a volume, offspring coordinates
// and initial states down the three generations, and the node list after a first sorting pass.
#include <gtest/gtest.h>

#include "exact_text.h"

#include <vector>

#include "engine_sides.h"
#include "arithmetic_coder_files.h"

using namespace lossy_gray::detail;

namespace {

using engine_test::Node_Record;

// Starts a decoder-side run over an all-zero volume of size d (no stream is touched by the set-up).
void Start_Zero_Run(Image_Coord d) {
  dec_state.image.reset(d);
  dec_state.pyramid_dim = dec_state.image.pyramid_dim();
  dec_state.threshold_bits = 4;
  dec_state.smoothing = 0;
  dec_state.Start_Coding();
}

struct Root_Case {
  Image_Coord size;
  Image_Coord root_dim;
  int groups;
  Image_Coord last_group;
};

class EngineRootGroups : public ::testing::TestWithParam<Root_Case> {};

TEST_P(EngineRootGroups, ListIsSizedFromThePyramidAndStoreStartsEmpty) {
  const Root_Case &c = GetParam();
  Start_Zero_Run(c.size);
  EXPECT_EQ(dec_state.root_dim.x, c.root_dim.x);
  EXPECT_EQ(dec_state.root_dim.y, c.root_dim.y);
  EXPECT_EQ(dec_state.root_dim.z, c.root_dim.z);
  EXPECT_EQ(dec_state.Store_Size(), 0);
  EXPECT_EQ(dec_state.root_code, 0x80000);

  const std::vector<Node_Record> list = engine_test::List_Snapshot(dec_state.LISP);
  ASSERT_EQ(static_cast<int>(list.size()), c.groups);
  // z outermost, then x, y innermost: a column of groups down y, then the next x.
  const int per_column = c.root_dim.y / 2;
  for (int j = 0; j < per_column; ++j) EXPECT_EQ(list[j], (Node_Record{{0, 2 * j, 0}, 0x80002})) << j;
  EXPECT_EQ(list[per_column], (Node_Record{{2, 0, 0}, 0x80002}));
  EXPECT_EQ(list.back(), (Node_Record{c.last_group, 0x80002}));
  for (const Node_Record &r : list) EXPECT_EQ(r.state, 0x80002);
  dec_state.Finish_Coding();
}

INSTANTIATE_TEST_SUITE_P(Sizes, EngineRootGroups,
                         ::testing::Values(Root_Case{{352, 288, 16}, {44, 36, 2}, 396, {42, 34, 0}},
                                           Root_Case{{176, 144, 16}, {22, 18, 2}, 99, {20, 16, 0}},
                                           Root_Case{{128, 128, 16}, {16, 16, 2}, 64, {14, 14, 0}}));

// The (2, 4, 0) chain with root_dim 44x36x2: root member 3, then member 0, then member 7.
TEST(EngineOffspring, CoordinatesAndStatesDownThreeGenerations) {
  Start_Zero_Run({352, 288, 16});
  const size_t roots = dec_state.LISP.size();
  const Tree_Node coarsest = dec_state.Append_Offspring(0x80002 | 0x80, {2, 4, 0}, 3);
  EXPECT_EQ((Node_Record{coarsest.coord(), coarsest.state}), (Node_Record{{46, 40, 0}, 0x60000}));
  const Tree_Node middle = dec_state.Append_Offspring(0x60000 | 0x2, coarsest.coord(), 0);
  EXPECT_EQ((Node_Record{middle.coord(), middle.state}), (Node_Record{{92, 80, 0}, 0x40000}));
  const Tree_Node finest = dec_state.Append_Offspring(0x40000 | 0x8000, middle.coord(), 7);
  EXPECT_EQ((Node_Record{finest.coord(), finest.state}), (Node_Record{{186, 162, 2}, 0x2AAAA}));

  // Appended in order at the end of the list.
  const std::vector<Node_Record> list = engine_test::List_Snapshot(dec_state.LISP);
  ASSERT_EQ(list.size(), roots + 3);
  EXPECT_EQ(list[roots], (Node_Record{coarsest.coord(), coarsest.state}));
  EXPECT_EQ(list[roots + 1], (Node_Record{middle.coord(), middle.state}));
  EXPECT_EQ(list[roots + 2], (Node_Record{finest.coord(), finest.state}));
  dec_state.Finish_Coding();
}

// The same chain built by a real sorting pass: one coefficient at (186, 162, 2) splits its tree down to
// the finest level in the first pass, and the decoder builds the same list from the stream.
TEST(EngineOffspring, FirstSortingPassSplitsTheTreeOfASingleCoefficient) {
  const std::string file = engine_test::Temp_File("chain.cmp");
  const Image_Coord size = {352, 288, 16};
  const int k = engine_test::Enc_Prepare(
      size, [](int x, int y, int z) { return x == 186 && y == 162 && z == 2 ? -100.0f : 0.0f; }, 0, 1L << 30);
  ASSERT_EQ(k, 6);
  Open_File(enc_state.data_file, file.c_str());
  enc_state.Start_Coding();
  EXPECT_EQ(enc_state.Sorting_Pass(), 0);

  const std::vector<Node_Record> list = engine_test::List_Snapshot(enc_state.LISP);
  ASSERT_EQ(list.size(), 396u + 3u);
  // Root (2, 4, 0) is entry 18 + 2: member 3 has its descendant bit.
  for (size_t j = 0; j < 396; ++j) EXPECT_EQ(list[j].state, j == 20 ? 0x80082 : 0x80002) << j;
  EXPECT_EQ(list[20].coord.x, 2);
  EXPECT_EQ(list[20].coord.y, 4);
  EXPECT_EQ(list[396], (Node_Record{{46, 40, 0}, 0x60002}));
  EXPECT_EQ(list[397], (Node_Record{{92, 80, 0}, 0x48000}));
  EXPECT_EQ(list[398], (Node_Record{{186, 162, 2}, 0x2AAAB}));
  ASSERT_EQ(enc_state.Store_Size(), 1);
  EXPECT_EQ(engine_test::Store_Cell<engine_test::Enc>(0), enc_state.image.address({186, 162, 2}));
  EXPECT_EQ(enc_state.image(186, 162, 2), 36.0f); // the residual 100 - 64
  enc_state.Finish_Coding();
  enc_state.data_file.close_file();

  engine_test::Dec_Prepare(size, k, 0, 1L << 30, file);
  dec_state.Start_Coding();
  EXPECT_EQ(dec_state.Sorting_Pass(), 0);
  EXPECT_EQ(engine_test::List_Snapshot(dec_state.LISP), list);
  EXPECT_EQ(dec_state.image(186, 162, 2), -0x1.6147aep+6f); // -(64 + 64 * 0.38) as float
  dec_state.Finish_Coding();
  dec_state.data_file.close_file();
  std::remove(file.c_str());
}

// Member 0 of a root group has no descendants: however large its own magnitude, no offspring appears.
TEST(EngineOffspring, RootMemberZeroNeverGetsAnOffspringGroup) {
  const std::string file = engine_test::Temp_File("root0.cmp");
  engine_test::Enc_Prepare(
      {128, 128, 16}, [](int x, int y, int z) { return x == 0 && y == 0 && z == 0 ? 900.0f : 0.0f; }, 0,
      1L << 30);
  // Its max_image cell holds its own magnitude, which a descendant test must never read.
  EXPECT_EQ(enc_state.max_image(0, 0, 0), 900.0f);
  Open_File(enc_state.data_file, file.c_str());
  enc_state.Start_Coding();
  for (int pass = 0; pass < 3; ++pass) {
    ASSERT_EQ(enc_state.Sorting_Pass(), 0);
    ASSERT_EQ(enc_state.Refinement_Pass(), 0);
    enc_state.threshold *= 0.5f;
  }
  const std::vector<Node_Record> list = engine_test::List_Snapshot(enc_state.LISP);
  ASSERT_EQ(list.size(), 64u);
  EXPECT_EQ(list[0].state, 0x80003);
  enc_state.Finish_Coding();
  enc_state.data_file.close_file();
  std::remove(file.c_str());
}

// The per-pass tables hold threshold_bits + 32 passes for a first exponent of at most 31 (5 header bits).
TEST(EngineStartDeathTest, FirstExponentAboveTheTablesIsRefused) {
  EXPECT_PROGRAM_EXIT(
      {
        dec_state.image.reset({128, 128, 16});
        dec_state.pyramid_dim = dec_state.image.pyramid_dim();
        dec_state.threshold_bits = 32;
        dec_state.Start_Coding();
      },
      ::testing::ExitedWithCode(1), "first threshold exponent out of range");
}

} // namespace
