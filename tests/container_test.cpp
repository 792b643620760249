// Image_BW as a container: padding and level tables, size limits, keeping memory on a second sizing,
// reset, the memory layout, the padding of frames by extend (checked against a plain reference), and
// the large blocks the volume lives in.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exact_text.h"
#include "volume.h"
#include "large_blocks.h"
#include "process_runner.h"
#include "raster_fixture.h"
#include "raster_volume.h"

using namespace lossy_gray::detail;

// Found by argument lookup in the namespace where Image_Coord lives.
namespace lossy_gray::detail {
static void PrintTo(const Image_Coord &c, std::ostream *os) { *os << c.x << "x" << c.y << "x" << c.z; }
} // namespace lossy_gray::detail

namespace {

// Reads frames first..last of keyword into img, as the encoder does.
void Load(Image_BW &img, std::string keyword, int first, int last, int bytes) {
  Raster_Volume::Read_dim(img, keyword.c_str(), first, last);
  Raster_Volume::read_sequence(img, keyword.c_str(), bytes);
}

TEST(Padding, Table) {
  struct Case {
    int n, padded;
  };
  for (const Case &c : std::vector<Case>{{64, 64},   {65, 80},   {72, 80},   {80, 80},     {131, 144},
                                         {240, 240}, {255, 256}, {256, 256}, {257, 272},   {288, 288},
                                         {352, 352}, {1, 16},    {16, 16},   {16368, 16368}}) {
    EXPECT_EQ(Image_BW::padded_size(c.n), c.padded) << c.n;
  }
}

TEST(Padding, MaxLevelsTable) {
  // The smaller of the trailing zero bits and the bit length minus 4 (80 has 4 trailing zeros but only
  // 7 bits, so it allows 3 levels).
  struct Case {
    int n, levels;
  };
  for (const Case &c : std::vector<Case>{{64, 3},  {80, 3},  {128, 4}, {144, 4}, {240, 4},
                                         {256, 5}, {272, 4}, {352, 5}, {512, 6}, {16368, 4}}) {
    EXPECT_EQ(Image_BW::max_levels(c.n), c.levels) << c.n;
  }
}

TEST(Sizing, PaddedSizesOfAVolume) {
  Image_BW img;
  img.reset({65, 255, 16});
  const Image_Coord d = img.dimension(), p = img.pyramid_dim();
  EXPECT_EQ(d.x, 65);
  EXPECT_EQ(d.y, 255);
  EXPECT_EQ(d.z, 16);
  EXPECT_EQ(p.x, 80);
  EXPECT_EQ(p.y, 256);
  EXPECT_EQ(p.z, 16);
}

TEST(Sizing, SmallestAcceptedIs64By64) {
  Image_BW img;
  img.reset({64, 64, 16});
  EXPECT_EQ(img.pyramid_dim().x, 64);
  EXPECT_EQ(img.pyramid_dim().y, 64);
}

TEST(SizingDeathTest, TooSmallIsRefused) {
  const std::string report = Exactly(Error_Report("< Image_BW > dimension is too small or negative"));
  EXPECT_PROGRAM_EXIT({ Image_BW img; img.reset({63, 64, 16}); }, ::testing::ExitedWithCode(1), report);
  EXPECT_PROGRAM_EXIT({ Image_BW img; img.reset({64, 63, 16}); }, ::testing::ExitedWithCode(1), report);
  EXPECT_PROGRAM_EXIT({ Image_BW img; img.reset({-64, 64, 16}); }, ::testing::ExitedWithCode(1), report);
}

TEST(SizingDeathTest, TooLargeForFourteenBitsIsRefused) {
  // 16369 would pad to 16384, which the 14-bit limit turns into 0.
  const std::string report = Exactly(Error_Report("< Image_BW > dimension is too large"));
  EXPECT_PROGRAM_EXIT({ Image_BW img; img.reset({16369, 64, 16}); }, ::testing::ExitedWithCode(1), report);
  EXPECT_PROGRAM_EXIT({ Image_BW img; img.reset({64, 20000, 16}); }, ::testing::ExitedWithCode(1), report);
}

TEST(SizingDeathTest, BytesOtherThanOneOrTwoAreRefused) {
  const std::string dir = Make_Temp_Dir("bytes");
  Write_Raster_Sequence(dir + "/s", 1, 64, 64, 1, {Test_Pattern(64, 64, 0, 255)});
  for (int b : {0, 3}) {
    EXPECT_PROGRAM_EXIT({ Image_BW img; Load(img, dir + "/s", 1, 1, b); }, ::testing::ExitedWithCode(1),
                Exactly(Error_Report("Invalid number of < Image_BW > bytes")));
  }
}

TEST(Sizing, SecondSizingWithTheSameSizeKeepsTheMemory) {
  Image_BW img;
  img.reset({100, 70, 16});
  const Pel_Type *before = img.address({0, 0, 0});
  img.reset({100, 70, 16}, 2, 5, 1, 1, 16, 3);
  EXPECT_EQ(img.address({0, 0, 0}), before);
}

TEST(Sizing, SameWidthAndHeightWithFewerFramesKeepsMemoryAndContents) {
  const std::string dir = Make_Temp_Dir("keep");
  std::vector<std::vector<unsigned>> a, b;
  for (int t = 0; t < 4; ++t) a.push_back(Test_Pattern(64, 64, t, 255));
  for (int t = 0; t < 2; ++t) b.push_back(Test_Pattern(64, 64, t + 10, 255));
  Write_Raster_Sequence(dir + "/a", 1, 64, 64, 1, a);
  Write_Raster_Sequence(dir + "/b", 1, 64, 64, 1, b);
  Image_BW img;
  Load(img, dir + "/a", 1, 4, 1);
  const Pel_Type *before = img.address({0, 0, 0});
  Load(img, dir + "/b", 1, 2, 1);
  EXPECT_EQ(img.address({0, 0, 0}), before);
  EXPECT_EQ(img.pyramid_dim().z, 4);
  for (int t = 0; t < 4; ++t) {
    const std::vector<unsigned> &want = t < 2 ? b[t] : a[t];
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(img(x, y, t), static_cast<Pel_Type>(want[y * 64 + x])) << x << "," << y << "," << t;
  }
}

TEST(Sizing, MoreFramesThanHeldGetsNewRoom) {
  Image_BW img;
  img.reset({64, 64, 8});
  img.reset({64, 64, 16});
  EXPECT_EQ(img.pyramid_dim().z, 16);
  for (int z = 0; z < 16; ++z) EXPECT_EQ(img(63, 63, z), 0.0f);
}

// Sizes about the huge-page threshold and an odd size: aligned as promised, every byte writable and kept.
TEST(Large_Blocks, AlignedAndWholeAboutTheHugePageThreshold) {
  const size_t huge = size_t{2} << 20;
  struct Case {
    size_t bytes, alignment;
  };
  for (const Case c : {Case{1, 64}, Case{huge - 1, 64}, Case{2 * huge, huge}, Case{5 * huge + 12345, huge}}) {
    SCOPED_TRACE(c.bytes);
    for (int plain = 0; plain < 2; ++plain) {
      unsigned char *block =
          static_cast<unsigned char *>(plain ? Allocate_Plain_Block(c.bytes) : Allocate_Large_Block(c.bytes));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (plain ? 64 : c.alignment), 0u);
      for (size_t i = 0; i < c.bytes; i += 4093) block[i] = static_cast<unsigned char>(i);
      block[c.bytes - 1] = 0xA5;
      for (size_t i = 0; i + 1 < c.bytes; i += 4093) ASSERT_EQ(block[i], static_cast<unsigned char>(i));
      EXPECT_EQ(block[c.bytes - 1], 0xA5);
      Free_Large_Block(block);
    }
  }
}

// A growing block through sizes below, across and above the size from which it has pages of its own
// (1 MiB), growing by half again as the node list does: every byte written before a growth is kept.
TEST(Growing_Blocks, KeepTheirBytesAcrossEveryGrowth) {
  auto mark = [](size_t i) { return static_cast<unsigned char>(i * 7 + 1); };
  unsigned char *block = nullptr;
  size_t bytes = 0;
  for (size_t wanted = 4096; wanted < (size_t{24} << 20); wanted += wanted / 2) {
    SCOPED_TRACE(wanted);
    void *grown = Resize_Growing_Block(block, bytes, wanted);
    ASSERT_NE(grown, nullptr);
    block = static_cast<unsigned char *>(grown);
    for (size_t i = 0; i < bytes; i += 4093) ASSERT_EQ(block[i], mark(i)) << i;
    if (bytes > 0) {
      ASSERT_EQ(block[bytes - 1], mark(bytes - 1));
    }
    for (size_t i = bytes + (4093 - bytes % 4093) % 4093; i < wanted; i += 4093) block[i] = mark(i);
    block[wanted - 1] = mark(wanted - 1);
    bytes = wanted;
  }
  Free_Growing_Block(block, bytes);
}

TEST(Layout, OneBlockWithFramesFastestThenRowsThenColumns) {
  Image_BW img;
  img.reset({65, 70, 16}); // padded 80 x 80 x 16
  Pel_Type *origin = img.address({0, 0, 0});
  EXPECT_EQ(img.address({0, 0, 1}), origin + 1);
  EXPECT_EQ(img.address({0, 1, 0}), origin + 16);
  EXPECT_EQ(img.address({1, 0, 0}), origin + 80 * 16);
  EXPECT_EQ(img.address({79, 79, 15}), origin + 80 * 80 * 16 - 1);
  EXPECT_EQ(&img(3, 4, 5), img.address({3, 4, 5}));
  const Image_Coord c{3, 4, 5};
  EXPECT_EQ(&img[c], img.address(c));
}

TEST(Reset, ZerosTheWholePaddedVolumeAndSetsTheStates) {
  const std::string dir = Make_Temp_Dir("reset");
  std::vector<std::vector<unsigned>> frames;
  for (int t = 0; t < 3; ++t) frames.push_back(Test_Pattern(65, 64, t, 65535));
  Write_Raster_Sequence(dir + "/s", 7, 65, 64, 2, frames, false);
  Image_BW img;
  Load(img, dir + "/s", 7, 9, 2);
  EXPECT_EQ(img.pyramid_levels(), 0);
  EXPECT_EQ(img.pixel_bytes(), 2);

  img.reset({65, 64, 3});
  EXPECT_EQ(img.pyramid_levels(), 3);
  EXPECT_EQ(img.temporal_levels(), 3);
  EXPECT_EQ(img.pixel_bytes(), 1);
  EXPECT_EQ(img.transform_mean(), 0);
  EXPECT_EQ(img.mean_shift(), 0);
  EXPECT_EQ(img.smoothing_factor(), 0);
  EXPECT_EQ(img.first_frame(), 7);
  EXPECT_EQ(img.last_frame(), 9);
  EXPECT_EQ(img.no_frames(), 3);
  const Image_Coord p = img.pyramid_dim();
  for (int x = 0; x < p.x; ++x)
    for (int y = 0; y < p.y; ++y)
      for (int z = 0; z < p.z; ++z) ASSERT_EQ(img(x, y, z), 0.0f) << x << "," << y << "," << z;
}

TEST(Reset, WithHeaderValues) {
  Image_BW img;
  img.reset({176, 144, 16}, 2, 417, 2, 5, 20, 7);
  EXPECT_EQ(img.pixel_bytes(), 2);
  EXPECT_EQ(img.transform_mean(), 417);
  EXPECT_EQ(img.mean_shift(), 2);
  EXPECT_EQ(img.smoothing_factor(), 7);
  EXPECT_EQ(img.first_frame(), 5);
  EXPECT_EQ(img.last_frame(), 20);
  EXPECT_EQ(img.no_frames(), 16);
  EXPECT_EQ(img.pyramid_levels(), 3);
  EXPECT_EQ(img.temporal_levels(), 3);
}

TEST(Dispose, ReleasesTheMemory) {
  Image_BW img;
  img.reset({64, 64, 16});
  img.dispose();
  EXPECT_EQ(img.pyramid_levels(), -1);
  EXPECT_EQ(img.pixel_bytes(), 0);
  EXPECT_EQ(img.dimension().x, 0);
  EXPECT_EQ(img.pyramid_dim().x, 64); // the padded size is kept
}

// Reference padding of one frame, written plainly on a grid of the padded size: rows downward first
// (each new row the horizontal three-tap average of the one above), then columns rightward over every
// row (each new column the vertical three-tap average of the one before).
std::vector<Pel_Type> Reference_Padding(const std::vector<unsigned> &pixels, int w, int h, int pw, int ph) {
  std::vector<Pel_Type> g(static_cast<size_t>(pw) * ph, 0.0f);
  auto at = [&](int x, int y) -> Pel_Type & { return g[static_cast<size_t>(y) * pw + x]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) at(x, y) = static_cast<Pel_Type>(pixels[static_cast<size_t>(y) * w + x]);
  for (int r = h; r < ph; ++r)
    for (int i = 0; i < w; ++i) {
      const long double left = at(i == 0 ? 0 : i - 1, r - 1), mid = at(i, r - 1),
                        right = at(i == w - 1 ? w - 1 : i + 1, r - 1);
      long double v;
      if (i == 0)
        v = (mid + right) * 0.5L;
      else if (i == w - 1)
        v = (mid + left) * 0.5L;
      else
        v = (left + mid + right) / 3.0L;
      at(i, r) = static_cast<Pel_Type>(v);
    }
  for (int c = w; c < pw; ++c)
    for (int j = 0; j < ph; ++j) {
      const long double up = at(c - 1, j == 0 ? 0 : j - 1), mid = at(c - 1, j),
                        down = at(c - 1, j == ph - 1 ? ph - 1 : j + 1);
      long double v;
      if (j == 0)
        v = (mid + down) * 0.5L;
      else if (j == ph - 1)
        v = (mid + up) * 0.5L;
      else
        v = (up + mid + down) / 3.0L;
      at(c, j) = static_cast<Pel_Type>(v);
    }
  return g;
}

class Extend : public ::testing::TestWithParam<Image_Coord> {};

TEST_P(Extend, PadsEachFrameLikeThePlainReference) {
  const int w = GetParam().x, h = GetParam().y;
  const std::string dir = Make_Temp_Dir("extend");
  std::vector<std::vector<unsigned>> frames;
  for (int t = 0; t < 2; ++t) frames.push_back(Test_Pattern(w, h, t, 255));
  Write_Raster_Sequence(dir + "/s", 1, w, h, 1, frames);
  Image_BW img;
  Load(img, dir + "/s", 1, 2, 1);
  const Image_Coord p = img.pyramid_dim();
  ASSERT_EQ(p.x, Image_BW::padded_size(w));
  ASSERT_EQ(p.y, Image_BW::padded_size(h));
  for (int t = 0; t < 2; ++t) {
    const std::vector<Pel_Type> want = Reference_Padding(frames[t], w, h, p.x, p.y);
    for (int y = 0; y < p.y; ++y)
      for (int x = 0; x < p.x; ++x)
        ASSERT_EQ(img(x, y, t), want[static_cast<size_t>(y) * p.x + x]) << x << "," << y << "," << t;
  }
}

INSTANTIATE_TEST_SUITE_P(OddAndEvenSizes, Extend,
                         ::testing::Values(Image_Coord{65, 64, 2},   // 15 new columns only
                                           Image_Coord{64, 70, 2},   // new rows only
                                           Image_Coord{65, 70, 2},   // rows, then columns over them too
                                           Image_Coord{131, 125, 2}, // 144 x 128
                                           Image_Coord{80, 80, 2}),  // nothing to add
                         [](const ::testing::TestParamInfo<Image_Coord> &i) {
                           return std::to_string(i.param.x) + "x" + std::to_string(i.param.y);
                         });

TEST(ExtendByHand, SixtyFiveWideGainsFifteenAveragedColumns) {
  // One bright pixel per column 64 row 10: the new columns spread it vertically by three-tap averages.
  const std::string dir = Make_Temp_Dir("extend65");
  std::vector<unsigned> px(65 * 64, 0);
  px[10 * 65 + 64] = 90;
  Write_Raster_Sequence(dir + "/s", 1, 65, 64, 1, {px});
  Image_BW img;
  Load(img, dir + "/s", 1, 1, 1);
  EXPECT_EQ(img.pyramid_dim().x, 80);
  EXPECT_EQ(img(65, 9, 0), 30.0f);
  EXPECT_EQ(img(65, 10, 0), 30.0f);
  EXPECT_EQ(img(65, 11, 0), 30.0f);
  EXPECT_EQ(img(65, 12, 0), 0.0f);
  EXPECT_EQ(img(66, 10, 0), 30.0f); // (30 + 30 + 30) / 3
  EXPECT_EQ(img(66, 8, 0), 10.0f);  // (0 + 0 + 30) / 3
  EXPECT_EQ(img(64, 10, 0), 90.0f); // the last real column is untouched
}

} // namespace
