// The significant-coefficient store: steps at the edges of their fields and one beyond (the escape),
// long random walks of cells read back by the cursor and by the refinement pass's fast and plain readers
// (across blocks of steps and of escapes), and the store of every golden decode, read alike by both
// readers and holding exactly the cells the decode made nonzero.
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

namespace {

struct Step_Case {
  int dx, dy, dz;
  bool fits;
};

TEST(StoreSteps, FieldEdgesFitAndOneBeyondEscapes) {
  const Step_Case cases[] = {
      {1, 0, 0, true},    {0, 1, 0, true},    {0, 0, 1, true},     {-1, -1, -1, true},  {-32, 0, 0, true},
      {31, 0, 0, true},   {0, -32, 0, true},  {0, 31, 0, true},    {0, 0, -8, true},    {0, 0, 7, true},
      {-32, 31, -8, true}, {31, -32, 7, true}, {-33, 0, 0, false}, {32, 0, 0, false},   {0, -33, 0, false},
      {0, 32, 0, false},  {0, 0, -9, false},  {0, 0, 8, false},    {100, 3, 1, false},
      {0, 0, 0, false}, // the same cell again is never a step; it would take the escape
  };
  Significant_Store store;
  store.start(17408, 16, 1);
  for (const Step_Case &c : cases) {
    const unsigned word = Significant_Store::Step_Word(c.dx, c.dy, c.dz);
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy << "," << c.dz);
    EXPECT_LT(word, 1u << 16);
    if (!c.fits) {
      EXPECT_EQ(word, 0u);
      continue;
    }
    ASSERT_NE(word, 0u);
    EXPECT_EQ(store.step(word), c.dx * 17408 + c.dy * 16 + c.dz);
  }
}

// Cells of a random walk through a volume of size p: mostly short steps, some at the edges of the
// fields, some jumps anywhere (escapes).
std::vector<Image_Coord> Random_Walk(Image_Coord p, size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> kind(0, 9), small(-3, 3), edge(0, 3);
  std::vector<Image_Coord> cells;
  Image_Coord c = {0, 0, 0};
  const int edges[4] = {-33, -32, 31, 32};
  auto clamp = [](int v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
  while (cells.size() < count) {
    const int k = kind(rng);
    if (k < 7) {
      c = {c.x + small(rng), c.y + small(rng), c.z + small(rng) / 2};
    } else if (k < 8) {
      c = {c.x + edges[edge(rng)], c.y + edges[edge(rng)], c.z + edges[edge(rng)] / 4};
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
  const std::vector<Image_Coord> walk = Random_Walk(p, count, static_cast<unsigned>(p.x + p.y));
  for (const Image_Coord &c : walk) {
    Pel_Type *cell = dec_state.image.address(c);
    // Through the member offsets, as the passes append: member 7 of the group one cell lower.
    if (c.x > 0 && c.y > 0 && c.z > 0)
      dec_state.Store_Append(cell, {c.x - 1, c.y - 1, c.z - 1}, 7);
    else
      dec_state.Store_Append(cell, c, 0);
    escapes += Significant_Store::Step_Word(c.x - last.x, c.y - last.y, c.z - last.z) == 0 ? 1 : 0;
    last = c;
    expected.push_back(cell);
  }
  ASSERT_EQ(dec_state.Store_Size(), static_cast<long>(count));
  EXPECT_GT(escapes, 1L << 14);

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
