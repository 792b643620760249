// The significant-coefficient store: steps at the edges of their fields and one beyond (the escape),
// long random walks of cells appended one by one and in runs, read back by the cursor and by the
// refinement pass's fast and plain readers (across blocks of steps and of escapes), and the store of
// every golden decode, read alike by both readers and holding exactly the cells the decode made nonzero.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "compressed_layout.h"
#include "decoder_runs.h"
#include "engine_sides.h"
#include "golden_cases.h"

using namespace lossy_gray::detail;

namespace {

struct Step_Case {
  int dx, rest;
  bool fits;
};

TEST(StoreSteps, FieldEdgesFitAndOneBeyondEscapes) {
  const Step_Case cases[] = {
      {1, 0, true},       {0, 1, true},      {0, -1, true},      {-1, -17, true},   {-8, 0, true},
      {7, 0, true},       {0, -2048, true},  {0, 2047, true},    {-8, -2048, true}, {7, 2047, true},
      {-9, 0, false},     {8, 0, false},     {0, -2049, false},  {0, 2048, false},  {30, 5, false},
      {0, 0, false}, // the same cell again is never a step; it would take the escape
  };
  Significant_Store store;
  store.start(17408);
  for (const Step_Case &c : cases) {
    const unsigned word = Significant_Store::Step_Word(c.dx, c.rest);
    SCOPED_TRACE(::testing::Message() << c.dx << " columns, " << c.rest);
    EXPECT_LT(word, 1u << 16);
    if (!c.fits) {
      EXPECT_EQ(word, 0u);
      continue;
    }
    ASSERT_NE(word, 0u);
    EXPECT_EQ(store.step(word), c.dx * 17408 + c.rest);
  }
}

// Cells of a random walk through a volume of size p: mostly short steps, some at the edges of the
// fields (whole columns, and rows within a column), some jumps anywhere (escapes).
std::vector<Image_Coord> Random_Walk(Image_Coord p, size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> kind(0, 9), small(-3, 3), edge(0, 3);
  std::vector<Image_Coord> cells;
  Image_Coord c = {0, 0, 0};
  const int column_edges[4] = {-9, -8, 7, 8};
  const int row_edges[4] = {-129, -128, 127, 128};
  auto clamp = [](int v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
  while (cells.size() < count) {
    const int k = kind(rng);
    if (k < 7) {
      c = {c.x + small(rng), c.y + small(rng), c.z + small(rng) / 2};
    } else if (k < 8) {
      c = {c.x + column_edges[edge(rng)], c.y + row_edges[edge(rng)], c.z + small(rng)};
    } else {
      c = {static_cast<int>(rng() % p.x), static_cast<int>(rng() % p.y), static_cast<int>(rng() % p.z)};
    }
    c = {clamp(c.x, p.x), clamp(c.y, p.y), clamp(c.z, p.z)};
    cells.push_back(c);
  }
  return cells;
}

template <Kernels K> std::vector<Pel_Type *> Read_All(long count) {
  dec_side::Store_Reader<K> reader(dec_state);
  std::vector<Pel_Type *> out;
  for (long j = 0; j < count; ++j) out.push_back(reader.next());
  return out;
}

class StoreWalks : public ::testing::TestWithParam<Image_Coord> {};

TEST_P(StoreWalks, CursorAndBothReadersGiveBackEveryCell) {
  dec_state.image.reset(GetParam());
  const Image_Coord p = dec_state.image.pyramid_dim();
  dec_state.pyramid_dim = p;
  dec_state.threshold_bits = 0;
  dec_state.Start_Coding();
  // Three blocks of steps and a part of a fourth; about a fifth of the entries escape, more than a block
  // of escapes.
  const size_t count = 3 * (size_t{1} << 15) + 1234;
  std::vector<Pel_Type *> expected;
  long escapes = 0;
  Image_Coord last = {0, 0, 0};
  const std::ptrdiff_t column = dec_state.image.address({1, 0, 0}) - dec_state.image.address({0, 0, 0});
  const std::vector<Image_Coord> walk = Random_Walk(p, count, static_cast<unsigned>(p.x + p.y));
  // The same cells through append_cells, in runs of 1 to 8 as groups give them.
  Significant_Store in_runs;
  in_runs.start(column);
  std::mt19937 rng(7);
  std::vector<uint32_t> run_offsets;
  std::vector<int> run_columns;
  for (const Image_Coord &c : walk) {
    Pel_Type *cell = dec_state.image.address(c);
    // Through the member offsets, as the passes append: member 7 of the group one cell lower.
    if (c.x > 0 && c.y > 0 && c.z > 0)
      dec_state.Store_Append(cell, {c.x - 1, c.y - 1, c.z - 1}, 7);
    else
      dec_state.Store_Append(cell, c, 0);
    const long step = cell - dec_state.image.address(last);
    const int dx = c.x - last.x;
    escapes += Significant_Store::Step_Word(dx, static_cast<int32_t>(step - dx * column)) == 0 ? 1 : 0;
    last = c;
    expected.push_back(cell);
    run_offsets.push_back(static_cast<uint32_t>(cell - dec_state.store_origin));
    run_columns.push_back(c.x);
    if (run_offsets.size() == 8 || rng() % 3 == 0) {
      in_runs.append_cells(run_offsets.data(), run_columns.data(), static_cast<int>(run_offsets.size()));
      run_offsets.clear();
      run_columns.clear();
    }
  }
  in_runs.append_cells(run_offsets.data(), run_columns.data(), static_cast<int>(run_offsets.size()));
  ASSERT_EQ(dec_state.Store_Size(), static_cast<long>(count));
  ASSERT_EQ(in_runs.size(), static_cast<long>(count));
  EXPECT_GT(escapes, 1L << 14);
  // Every step that fits its fields is written as one: the escapes are exactly those counted here.
  EXPECT_EQ(dec_state.LSP.escaped(), escapes);
  EXPECT_EQ(in_runs.escaped(), escapes);
  Store_Cursor runs_cursor(in_runs);
  for (size_t j = 0; j < count; ++j) ASSERT_EQ(dec_state.Cell(runs_cursor.next()), expected[j]) << j;

  std::vector<Pel_Type *> cursor_cells;
  for (const long offset : engine_test::Store_Snapshot<engine_test::Dec>())
    cursor_cells.push_back(dec_state.Cell(static_cast<uint32_t>(offset)));
  EXPECT_TRUE(cursor_cells == expected);
  EXPECT_TRUE(Read_All<Kernels::fast>(static_cast<long>(count)) == expected);
  EXPECT_TRUE(Read_All<Kernels::plain>(static_cast<long>(count)) == expected);
  // A reader made on a store with fewer entries than its read-ahead: the fast form stops at the end.
  dec_state.Finish_Coding();
  dec_state.Start_Coding();
  for (size_t j = 0; j < 5; ++j) dec_state.Store_Append(expected[j], walk[j], 0);
  const std::vector<Pel_Type *> first(expected.begin(), expected.begin() + 5);
  EXPECT_TRUE(Read_All<Kernels::fast>(5) == first);
  EXPECT_TRUE(Read_All<Kernels::plain>(5) == first);
  dec_state.Finish_Coding();
}

INSTANTIATE_TEST_SUITE_P(Volumes, StoreWalks,
                         ::testing::Values(Image_Coord{128, 128, 16}, Image_Coord{352, 288, 16},
                                           Image_Coord{64, 512, 8}));

// Every golden decode, stopped before its store is released: both readers hand out the same cells, each
// once, and they are the cells the decode made nonzero.
TEST(StoreGolden, ReadersAgreeOnEveryGoldenDecode) {
  const std::vector<Golden_Decode> decodes = Golden_Decodes();
  ASSERT_FALSE(decodes.empty());
  for (const Golden_Decode &g : decodes) {
    SCOPED_TRACE(g.file + " at " + g.rate);
    std::ifstream in(Golden_Dir() + "/" + g.file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto session = std::make_unique<dec_side::Coding_Session>();
    dec_side::Coding_Session &s = *session;
    s.data_file.open_memory(bytes.data(), bytes.size());
    dec_side::Read_Header_Fields(s);
    dec_side::Check_Header(s, 0);
    s.byte_budget = Byte_Budget(std::stof(g.rate), s.rate_mult);
    dec_side::Size_Volume(s, 1, lossy_gray::group_frames);
    s.Start_Coding();
    s.Code_Bit_Planes();
    const long n = s.Store_Size();
    dec_side::Store_Reader<Kernels::fast> fast(s);
    dec_side::Store_Reader<Kernels::plain> plain(s);
    std::set<Pel_Type *> cells;
    for (long j = 0; j < n; ++j) {
      Pel_Type *c = fast.next();
      ASSERT_EQ(c, plain.next()) << j;
      ASSERT_NE(*c, 0.0f) << j;
      cells.insert(c);
    }
    EXPECT_EQ(static_cast<long>(cells.size()), n);
    const Image_Coord p = s.image.pyramid_dim();
    long nonzero = 0;
    for (int x = 0; x < p.x; ++x)
      for (int y = 0; y < p.y; ++y)
        for (int z = 0; z < p.z; ++z) nonzero += s.image(x, y, z) != 0.0f ? 1 : 0;
    EXPECT_EQ(nonzero, n);
    s.Finish_Coding();
    if (s.data_file.end_of_file() == 0) s.data_file.close_file();
  }
}

} // namespace
