// The compressed file's header (bit positions, field order, round trip through the decoder) and the
// budget rule (rate multiplier, truncation, limits).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "compressed_layout.h"
#include "process_runner.h"
#include "arithmetic_coder_files.h"

using namespace lossy_gray::detail;

namespace {

// The example header: 352 x 240 pixels, 16 frames, first plane 12, 1 byte per pixel, no smoothing,
// mean 600 in units of 4.
const Stream_Header Example_Header{{352, 240, 16}, 12, 1, 0, 1, 600};

// Writes only the header into a fresh direct-mode file and returns the file's bytes.
std::string Header_File(const Stream_Header &h, const std::string &path) {
  Encoder stream;
  Open_File(stream, path.c_str());
  Write_Stream_Header(stream, h);
  stream.close_file();
  return Read_File(path);
}

// Header bit b (0 = first) of a file: bytes after the mark, each filled from bit 0 up.
int Header_Bit(const std::string &file, int b) {
  return (static_cast<unsigned char>(file[1 + b / 8]) >> (b % 8)) & 1;
}

void Expect_Same_Header(const Stream_Header &a, const Stream_Header &b) {
  EXPECT_EQ(a.dimension.x, b.dimension.x);
  EXPECT_EQ(a.dimension.y, b.dimension.y);
  EXPECT_EQ(a.dimension.z, b.dimension.z);
  EXPECT_EQ(a.threshold_bits, b.threshold_bits);
  EXPECT_EQ(a.pel_bytes, b.pel_bytes);
  EXPECT_EQ(a.smoothing, b.smoothing);
  EXPECT_EQ(a.mean_shift, b.mean_shift);
  EXPECT_EQ(a.mean, b.mean);
}

TEST(StreamHeader, ExampleHeaderGivesKnownBytes) {
  const std::string file = Header_File(Example_Header, Make_Temp_Dir("layout") + "/h.cmp");
  ASSERT_GE(file.size(), 9u);
  const std::vector<unsigned char> expected{0x6F, 0x20, 0x60, 0xF0, 0x80, 0x60, 0x00, 0xD3};
  EXPECT_EQ(std::vector<unsigned char>(file.begin(), file.begin() + 8), expected);
  // Header bits 57 to 59 sit in the low three bits of byte 8.
  EXPECT_EQ(static_cast<unsigned char>(file[8]) & 7, 0);
}

// Each field set to all ones with the others zero must occupy exactly its own run of header bits.
TEST(StreamHeader, EachFieldOccupiesItsOwnBits) {
  struct Field_Case {
    const char *name;
    int first_bit;
    int width;
    Stream_Header header; // pel_bytes 1 writes a zero field
  };
  const Field_Case cases[] = {
      {"x >> 8", 0, 6, {{63 << 8, 0, 0}, 0, 1, 0, 0, 0}},
      {"y >> 8", 6, 6, {{0, 63 << 8, 0}, 0, 1, 0, 0, 0}},
      {"x & 255", 12, 8, {{255, 0, 0}, 0, 1, 0, 0, 0}},
      {"y & 255", 20, 8, {{0, 255, 0}, 0, 1, 0, 0, 0}},
      {"z", 28, 8, {{0, 0, 255}, 0, 1, 0, 0, 0}},
      {"threshold_bits", 36, 5, {{0, 0, 0}, 31, 1, 0, 0, 0}},
      {"pel_bytes", 41, 1, {{0, 0, 0}, 0, 2, 0, 0, 0}},
      {"smoothing", 42, 3, {{0, 0, 0}, 0, 1, 7, 0, 0}},
      {"mean_shift", 45, 4, {{0, 0, 0}, 0, 1, 0, 15, 0}},
      {"mean", 49, 10, {{0, 0, 0}, 0, 1, 0, 0, 1023}},
  };
  const std::string dir = Make_Temp_Dir("layout");
  for (const Field_Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Header_File(c.header, dir + "/f.cmp");
    ASSERT_GE(file.size(), 9u);
    for (int b = 0; b < Stream_Header_Bits; ++b) {
      const int inside = b >= c.first_bit && b < c.first_bit + c.width;
      EXPECT_EQ(Header_Bit(file, b), inside) << "header bit " << b;
    }
  }
}

TEST(StreamHeader, FieldsGoMostSignificantBitFirst) {
  // mean 512 is the top bit of its 10-bit field: header bit 49 alone.
  const std::string file =
      Header_File({{0, 0, 0}, 0, 1, 0, 0, 512}, Make_Temp_Dir("layout") + "/m.cmp");
  for (int b = 0; b < Stream_Header_Bits; ++b) EXPECT_EQ(Header_Bit(file, b), b == 49) << b;
}

TEST(StreamHeader, DecoderRebuildsWhatEncoderWrote) {
  const Stream_Header cases[] = {
      Example_Header,
      {{8192, 8192, 16}, 31, 2, 7, 15, 1000}, // largest values enc3d writes
      {{121, 121, 16}, 0, 1, 0, 0, 0},        // smallest
      {{4660, 291, 16}, 17, 2, 3, 9, 517},
  };
  const std::string dir = Make_Temp_Dir("layout");
  for (const Stream_Header &h : cases) {
    SCOPED_TRACE(h.dimension.x);
    Header_File(h, dir + "/r.cmp");
    Decoder stream;
    Open_File(stream, (dir + "/r.cmp").c_str());
    const Stream_Header back = Read_Stream_Header(stream);
    stream.close_file();
    Expect_Same_Header(h, back);
  }
}

// Files written by the independent implementation: their headers describe their sequences, and coding
// stopped only once the budget of the coded rate had been reached.
TEST(StreamHeader, GoldenFilesCarryTheirSequence) {
  struct Golden_Case {
    const char *file;
    int x, y, pel_bytes, smoothing;
    float rate;
  };
  const Golden_Case cases[] = {
      {"syn176_r1.0_s0.cmp", 176, 144, 1, 0, 1.0f},   {"syn128_r0.5_s3.cmp", 128, 128, 1, 3, 0.5f},
      {"deep176_r0.25_s7.cmp", 176, 144, 2, 7, 0.25f}, {"odd131_r0.3_s1.cmp", 131, 125, 1, 1, 0.3f},
      {"flat128_r0.1_s0.cmp", 128, 128, 1, 0, 0.1f},  {"zero176_r0_s0.cmp", 176, 144, 1, 0, 0.0f},
      {"hi128_r4.0_s0.cmp", 128, 128, 1, 0, 4.0f},    {"tree_qvga_r0.1_s0.cmp", 320, 240, 1, 0, 0.1f},
  };
  for (const Golden_Case &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(TEST_DATA_DIR) + "/golden/cmp/" + c.file;
    const std::string bytes = Read_File(path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x6F);
    Decoder stream;
    Open_File(stream, path.c_str());
    const Stream_Header h = Read_Stream_Header(stream);
    stream.close_file();
    EXPECT_EQ(h.dimension.x, c.x);
    EXPECT_EQ(h.dimension.y, c.y);
    EXPECT_EQ(h.dimension.z, 16);
    EXPECT_EQ(h.pel_bytes, c.pel_bytes);
    EXPECT_EQ(h.smoothing, c.smoothing);
    EXPECT_LE(h.mean, 1000);
    const long budget = Byte_Budget(c.rate, Rate_Multiplier(h.dimension));
    EXPECT_GE(static_cast<long>(bytes.size()), budget + 1);
  }
}

TEST(BudgetRule, RateMultiplierIsEightOverPixelsRoundedToFloat) {
  // 8 / (352 * 240 * 16) = 5.9185606e-6; the float nearest to it.
  EXPECT_EQ(Rate_Multiplier({352, 240, 16}), 5.91856060606e-6f);
  EXPECT_EQ(Rate_Multiplier({176, 144, 16}), 1.97285353535e-5f);
  EXPECT_EQ(Rate_Multiplier({128, 128, 16}), 0x1p-15f); // exact power of two
}

TEST(BudgetRule, KnownBudgets) {
  struct Budget_Case {
    Image_Coord d;
    float rate;
    long budget;
  };
  const Budget_Case cases[] = {
      {{352, 240, 16}, 0.1f, 16895}, // quotient 16896.0008
      {{128, 128, 16}, 1.0f, 32767}, // exact quotient 32768
      {{128, 128, 16}, 0.5f, 16383},
      {{352, 288, 16}, 1.0f, 202751},
      {{128, 128, 16}, 0.0f, -1},     // codes the header and one node test
      {{352, 240, 16}, -0.1f, -16897}, // truncated toward zero, then one less
  };
  for (const Budget_Case &c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(Byte_Budget(c.rate, Rate_Multiplier(c.d)), c.budget);
  }
}

TEST(BudgetRule, QuotientIsNotRoundedToFloat) {
  // 0.325 / rate_mult(352 x 240 x 16) is 54911.99972...; a float quotient would round it up to 54912.
  EXPECT_EQ(Byte_Budget(0.325f, Rate_Multiplier({352, 240, 16})), 54910);
  // 1.05 gives 177407.99756..., 177408 as a float.
  EXPECT_EQ(Byte_Budget(1.05f, Rate_Multiplier({352, 240, 16})), 177406);
}

TEST(BudgetRule, HugeAndOddRatesStayInsideThe32BitRange) {
  const float mult = Rate_Multiplier({352, 288, 16});
  EXPECT_EQ(Byte_Budget(1.0e9f, mult), INT32_MAX);
  EXPECT_EQ(Byte_Budget(std::numeric_limits<float>::max(), mult), INT32_MAX);
  EXPECT_EQ(Byte_Budget(std::numeric_limits<float>::infinity(), mult), INT32_MAX);
  EXPECT_EQ(Byte_Budget(-std::numeric_limits<float>::infinity(), mult), INT32_MIN);
  EXPECT_EQ(Byte_Budget(std::numeric_limits<float>::quiet_NaN(), mult), -1);
  // The largest budget that still fits is kept as is.
  EXPECT_EQ(Byte_Budget(2147483648.0f, 1.0f), INT32_MAX);
  EXPECT_EQ(Byte_Budget(2147483520.0f, 1.0f), 2147483519);
}

} // namespace
