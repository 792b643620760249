// The software extended type against the processor's long double, operation by operation: random
// operands of every class (wide and narrow exponent spreads, sparse significands that make exact ties,
// subnormals, values near overflow, zeros of both signs, infinities, NaNs) and hand-picked edge cases.
// LG_EXTENDED_OPERATIONS sets the random operations per kind (default one million).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "extended_float.h"

using namespace lossy_gray::detail;

#if LG_HARDWARE_EXTENDED

namespace {

// The 80-bit format taken apart: a 64-bit significand whose top bit is the explicit integer bit,
// and a word with the sign in bit 15 above a 15-bit exponent biased by 16383.
struct Bits {
  uint64_t significand;
  uint16_t sign_exponent;
};

// Copies only the ten bytes that carry the value. The rest of a long double is padding with
// unspecified contents, so comparing whole objects could report differences that do not exist.
Bits Bits_Of(long double x) {
  Bits b{0, 0};
  std::memcpy(&b.significand, &x, 8);
  std::memcpy(&b.sign_exponent, reinterpret_cast<const char *>(&x) + 8, 2);
  return b;
}

// Inverse of Bits_Of. The tests need it only to print a software result through Text in a failure
// message.
long double Hardware(Soft_Extended x) {
  long double h = 0;
  const uint64_t s = x.significand();
  const uint16_t e = x.sign_exponent();
  std::memcpy(&h, &s, 8);
  std::memcpy(reinterpret_cast<char *>(&h) + 8, &e, 2);
  return h;
}

// Moves the operand over by its raw bits, so both sides start from the identical value and no
// conversion under test takes part.
Soft_Extended Soft(long double x) {
  const Bits b = Bits_Of(x);
  return Soft_Extended::From_Bits(b.significand, b.sign_exponent);
}

// Sign and exponent, then significand, in hex, then 21 significant digits, enough to tell any two
// 64-bit significands apart. 1.0L gives "3fff:8000000000000000 (1)".
std::string Text(long double x) {
  const Bits b = Bits_Of(x);
  char text[64];
  std::snprintf(text, sizeof text, "%04x:%016" PRIx64 " (%.21Lg)", b.sign_exponent, b.significand, x);
  return text;
}

// Equal bits, or both NaN (payloads are not part of any result the codec uses).
bool Same(long double hardware, Soft_Extended soft) {
  if (std::isnan(hardware)) return soft.is_nan();
  const Bits b = Bits_Of(hardware);
  return b.significand == soft.significand() && b.sign_exponent == soft.sign_exponent();
}

// Compares bytes because == would accept -0 for +0. NaNs match whatever their payload.
template <class T>
bool Same_Narrow(T hardware, T soft) {
  if (std::isnan(hardware)) return std::isnan(soft);
  return std::memcmp(&hardware, &soft, sizeof(T)) == 0;
}

// Text that atol cannot read as a number counts as 0, and the random loops that use this count
// then do not run.
long Operations() {
  const char *text = std::getenv("LG_EXTENDED_OPERATIONS");
  return text != nullptr ? std::atol(text) : 1000000;
}

// Canonical extended values of many classes, weighted toward the ones where rounding is delicate.
class Operand_Source {
public:
  // The callers pass fixed seeds and the draws below use plain remainders, not library
  // distributions, so a failure comes back with the same operands on the next run.
  explicit Operand_Source(uint64_t seed) : random(seed) {}

  // One percentage, kind, picks both significand and exponent: 2% specials, 33% sparse, 10% runs
  // of ones, the rest fully random. Sparse and run patterns lie below 70, so they always get an
  // exponent near one, where two operands overlap and their low bits matter.
  long double next() {
    const unsigned kind = static_cast<unsigned>(random() % 100);
    const uint16_t sign = (random() & 1) ? 0x8000 : 0;
    if (kind < 2) return special(sign);
    // A normal number must have the integer bit set; without it the pattern would not be a
    // canonical operand.
    uint64_t significand = random() | 1ULL << 63;
    if (kind < 35) { // few bits set: exact ties in sums and products
      const int bits = static_cast<int>(random() % 6);
      significand = 1ULL << 63;
      for (int i = 0; i < bits; ++i) significand |= 1ULL << (random() % 63);
    } else if (kind < 45) { // runs of ones: carries through the whole significand
      // A shift of 0 gives all ones, one of 63 leaves just the integer bit.
      significand = ~0ULL << (random() % 64);
    }
    int field;
    if (kind < 70)
      field = 16383 + static_cast<int>(random() % 81) - 40; // near one: every pair interacts
    else if (kind < 85)
      field = 16383 + static_cast<int>(random() % 301) - 150; // around float and double ranges
    else if (kind < 92)
      field = static_cast<int>(random() % 80); // near and below the smallest normal
    else
      field = static_cast<int>(random() % 32767); // anywhere, overflow included
    // Exponent field 0 with the integer bit set would be a non-canonical encoding. The field never
    // reaches 32767, so infinities and NaNs come from special() alone.
    if (field == 0) significand &= ~(1ULL << 63); // a subnormal (or zero)
    long double x;
    const uint16_t se = static_cast<uint16_t>(sign | field);
    std::memcpy(&x, &significand, 8);
    std::memcpy(reinterpret_cast<char *>(&x) + 8, &se, 2);
    return x;
  }

  // Operands near a float's or a double's precision, for the narrowing conversions.
  long double near_narrow(int fraction_bits, int exponent_low, int exponent_high) {
    // Both ends of the exponent range can be drawn.
    const int exponent = exponent_low + static_cast<int>(random() % static_cast<unsigned>(exponent_high - exponent_low + 1));
    uint64_t significand = (random() | 1ULL << 63);
    // Often exactly halfway or one step beside: the bits below the narrow precision set to 100..0 (+-1).
    if (random() % 2 == 0) {
      // With 23 fraction bits, below is 40: the low 40 bits are cleared and bit 39, half a unit of
      // the float's last place, is set. Adding -1, 0 or 1 then lands just under the tie, on it, or
      // just over it; the -1 works by unsigned wraparound.
      const int below = 63 - fraction_bits;
      significand = (significand >> below << below) | 1ULL << (below - 1);
      significand += static_cast<uint64_t>(static_cast<int>(random() % 3) - 1);
    }
    // The significand lies in [2^63, 2^64), so the magnitude falls in [2^exponent,
    // 2^(exponent+1)). The conversion and the scaling are exact here, which keeps the prepared low
    // bits.
    long double x = std::ldexp(static_cast<long double>(significand), exponent - 63);
    return (random() & 1) ? -x : x;
  }

  uint64_t word() { return random(); }

private:
  // In the default case the sign also selects the magnitude: the largest finite value when
  // positive, the smallest normal one when negative.
  long double special(uint16_t sign) {
    switch (random() % 4) {
    case 0:
      return sign ? -0.0L : 0.0L;
    case 1:
      return sign ? -HUGE_VALL : HUGE_VALL;
    case 2:
      return std::nanl("");
    default:
      return sign ? -LDBL_MIN : LDBL_MAX;
    }
  }

  std::mt19937_64 random;
};

// The hexadecimal constants sit at narrowing boundaries. 0x1.ffffffp127 is halfway between FLT_MAX
// and 2^128 and rounds to infinity, while 0x1.fffffefp127 stays at FLT_MAX. 0x1p-150 is half the
// smallest float subnormal and ties to zero; 0x1.0000001p-150 rounds up. 0x1.000001p0 ties down to
// 1, 0x1.000003p0 ties up to the even neighbour.
const long double Edge_Values[] = {
    0.0L, -0.0L, 1.0L, -1.0L, 0.5L, 2.0L, 3.0L, 0.1L, 1e-300L, 1e300L,
    LDBL_MIN, -LDBL_MIN, LDBL_MIN / 2, LDBL_MIN / 3, LDBL_TRUE_MIN, -LDBL_TRUE_MIN, 3 * LDBL_TRUE_MIN,
    LDBL_MAX, -LDBL_MAX, LDBL_MAX / 2, HUGE_VALL, -HUGE_VALL,
    1.0L + LDBL_EPSILON, 1.0L - LDBL_EPSILON / 2, 1.0L + LDBL_EPSILON / 2, 0x1p63L, 0x1p64L,
    static_cast<long double>(FLT_MAX), static_cast<long double>(FLT_MIN), static_cast<long double>(FLT_TRUE_MIN),
    static_cast<long double>(DBL_MAX), static_cast<long double>(DBL_MIN), static_cast<long double>(DBL_TRUE_MIN),
    0x1.fffffefp127L, 0x1.ffffffp127L, 0x1.fffffffffffff8p1023L, 0x1p-150L, 0x1.0000001p-150L, 0x1p-1075L,
    0x1.8p-1075L, 0x1.000001p0L, 0x1.000003p0L, 0x1.00000000000008p0L, 0x1.00000000000018p0L};

// The numeric order matters: Name indexes its table with it, and the arithmetic test adds it to
// its seed.
enum class Op { add, subtract, multiply, divide };

long double Apply(Op op, long double a, long double b) {
  switch (op) {
  case Op::add: return a + b;
  case Op::subtract: return a - b;
  case Op::multiply: return a * b;
  case Op::divide: return a / b;
  }
  return 0;
}

Soft_Extended Apply(Op op, Soft_Extended a, Soft_Extended b) {
  switch (op) {
  case Op::add: return a + b;
  case Op::subtract: return a - b;
  case Op::multiply: return a * b;
  case Op::divide: return a / b;
  }
  return Soft_Extended();
}

const char *Name(Op op) {
  static const char *names[] = {"+", "-", "*", "/"};
  return names[static_cast<int>(op)];
}

} // namespace

class Extended_Arithmetic : public testing::TestWithParam<Op> {};

// Each operation runs over all ordered pairs of edge values, then over random pairs. Mismatches
// are all counted but only the first five are printed, so a broken operation does not flood the
// log.
TEST_P(Extended_Arithmetic, EqualsTheHardwareOnRandomAndEdgeOperands) {
  const Op op = GetParam();
  int failures = 0;
  auto check = [&](long double a, long double b) {
    const long double expected = Apply(op, a, b);
    const Soft_Extended got = Apply(op, Soft(a), Soft(b));
    if (!Same(expected, got) && ++failures <= 5)
      ADD_FAILURE() << Text(a) << " " << Name(op) << " " << Text(b) << ": hardware " << Text(expected)
                    << ", software " << Text(Hardware(got));
  };
  for (long double a : Edge_Values)
    for (long double b : Edge_Values) check(a, b);
  Operand_Source source(1234 + static_cast<int>(op));
  const long count = Operations();
  for (long i = 0; i < count; ++i) {
    const long double a = source.next();
    // For the adjusted pairs, b's exponent ends up between 2 below and 67 above that of a. Gaps
    // past 64 leave the smaller operand entirely below the larger one's significand, where it can
    // affect rounding only. Zeros, infinities and NaNs are left alone because ilogb gives no
    // usable exponent for them.
    long double b = source.next();
    // Half of the sums and differences between close magnitudes: cancellation and ties.
    if ((op == Op::add || op == Op::subtract) && (i & 1) && std::isnormal(a) && std::isnormal(b))
      b = std::ldexp(b, std::ilogb(a) - std::ilogb(b) + static_cast<int>(source.word() % 70) - 2);
    check(a, b);
  }
  EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Operations, Extended_Arithmetic,
                         testing::Values(Op::add, Op::subtract, Op::multiply, Op::divide));

TEST(Extended_Conversions, NarrowingEqualsTheHardware) {
  Operand_Source source(99);
  int failures = 0;
  // Float and double are each narrowed straight from the extended value; going through double to
  // float would round twice and could differ.
  auto check = [&](long double x) {
    const Soft_Extended s = Soft(x);
    const float f = static_cast<float>(x);
    const double d = static_cast<double>(x);
    if ((!Same_Narrow(f, static_cast<float>(s)) || !Same_Narrow(d, static_cast<double>(s))) && ++failures <= 5)
      ADD_FAILURE() << Text(x) << ": float " << f << " / " << static_cast<float>(s) << ", double " << d << " / "
                    << static_cast<double>(s);
  };
  for (long double x : Edge_Values) check(x);
  const long count = Operations();
  for (long i = 0; i < count; ++i) {
    switch (i % 4) {
    case 0: check(source.next()); break;
    // Exponents from -152 to -151 are below half the smallest subnormal and give zero; 128 and 129
    // give infinity.
    case 1: check(source.near_narrow(23, -152, 129)); break; // float: subnormals to overflow
    case 2: check(source.near_narrow(52, -1077, 1025)); break; // double
    default: check(source.near_narrow(23, -30, 30)); break;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(Extended_Conversions, WideningAndIntegersEqualTheHardware) {
  std::mt19937_64 random(7);
  int failures = 0;
  auto report = [&](const char *what, long double expected, Soft_Extended got) {
    if (!Same(expected, got) && ++failures <= 5)
      ADD_FAILURE() << what << ": hardware " << Text(expected) << ", software " << Text(Hardware(got));
  };
  const long count = Operations();
  for (long i = 0; i < count; ++i) {
    // One random word serves as the bit pattern of a float and of a double, so NaNs, infinities
    // and subnormals turn up as well as ordinary values.
    const uint64_t w = random();
    float f;
    double d;
    const uint32_t fw = static_cast<uint32_t>(w);
    std::memcpy(&f, &fw, 4);
    std::memcpy(&d, &w, 8);
    report("float", static_cast<long double>(f), Soft_Extended(f));
    report("double", static_cast<long double>(d), Soft_Extended(d));
    // The varying shift spreads the magnitudes from full width down to 0 or -1; unshifted words
    // would nearly all be huge.
    const int64_t small = static_cast<int64_t>(w) >> (w % 64);
    report("int64", static_cast<long double>(small), Soft_Extended(small));
    report("uint64", static_cast<long double>(w), Soft_Extended(w));
    const int32_t i32 = static_cast<int32_t>(w >> 17);
    report("int32", static_cast<long double>(i32), Soft_Extended(i32));
  }
  // The magnitude of INT64_MIN, 2^63, does not fit an int64_t, so plain negation cannot produce
  // it.
  for (int64_t v : {INT64_MIN, INT64_MAX, int64_t(0), int64_t(-1)})
    report("int64 edge", static_cast<long double>(v), Soft_Extended(v));
  EXPECT_EQ(failures, 0);
}

TEST(Extended_Conversions, TruncationAndComparisonEqualTheHardware) {
  Operand_Source source(5);
  int failures = 0;
  const long count = Operations();
  for (long i = 0; i < count; ++i) {
    // Two independent draws are seldom equal, so every third b copies a to exercise equality.
    long double a = source.next(), b = (i % 3 == 0) ? a : source.next();
    // This moves the exponent into 0 to 69: below 63 there can be fraction bits to drop, from 63
    // up the value is already whole.
    if (i % 5 == 0 && std::isnormal(a)) a = std::ldexp(a, -std::ilogb(a) + static_cast<int>(source.word() % 70)); // whole parts
    const Soft_Extended sa = Soft(a), sb = Soft(b);
    // Same also checks the sign of a zero, as in trunc(-0.5), which is -0. All six comparisons are
    // needed because with a NaN none follows from negating another.
    bool ok = Same(std::trunc(a), Extended_Trunc(sa)) && (a < b) == (sa < sb) && (a <= b) == (sa <= sb) &&
              (a > b) == (sa > sb) && (a >= b) == (sa >= sb) && (a == b) == (sa == sb) && (a != b) == (sa != sb) &&
              std::isnan(a) == Extended_Is_NaN(sa);
    // Converting a NaN, an infinity or an out-of-range value to long long is undefined, so these
    // are kept out.
    if (std::isfinite(a) && std::fabs(a) < 0x1p62L) ok = ok && static_cast<long long>(a) == static_cast<long long>(sa);
    if (!ok && ++failures <= 5) ADD_FAILURE() << Text(a) << " against " << Text(b);
  }
  EXPECT_EQ(failures, 0);
}

// The rates enc3d and dec3d print: the exact product, rounded half to even at the third decimal.
TEST(Extended_Printing, FixedTextEqualsPrintfOfTheHardwareValue) {
  std::mt19937_64 random(11);
  for (long i = 0; i < 200000; ++i) {
    // A whole number below 2^24 scaled by a power of two is exact in a float. With size below 2^32
    // the product needs at most 56 bits, so it fits the 64-bit significand unrounded.
    const float rate_mult = std::ldexp(static_cast<float>(random() % (1 << 24)), -static_cast<int>(random() % 40) - 10);
    const long size = static_cast<long>(random() % 3000000000ULL);
    const long double exact = static_cast<long double>(rate_mult) * static_cast<long double>(size);
    const Soft_Extended soft = Soft_Extended(rate_mult) * Soft_Extended(size);
    ASSERT_EQ(Fixed_Text(exact, 6, 3), Soft_Fixed_Text(soft, 6, 3)) << rate_mult << " x " << size;
  }
  // 0.0625 is an exact tie at the third decimal and prints as 0.062.
  for (long double x : {0.0625L, 0.0005L, 2.5005L, 0.0L, 1234567.8905L, 0x1p-70L})
    EXPECT_EQ(Fixed_Text(x, 6, 3), Soft_Fixed_Text(Soft(x), 6, 3)) << Text(x);
}

// The first bit-plane: the hardware's logarithm quotient against the software's table of the powers of
// two that fall one short, on every power of two of a float and on random floats.
TEST(Extended_Logarithm, QuotientEqualsTheHardware) {
  for (int k = 0; k < 128; ++k) {
    const float x = std::ldexp(1.0f, k);
    EXPECT_EQ(Log2_Quotient(x), Soft_Log2_Quotient(x)) << "2^" << k;
    EXPECT_EQ(Log2_Quotient(std::nextafter(x, HUGE_VALF)), Soft_Log2_Quotient(std::nextafter(x, HUGE_VALF))) << k;
    // The value just below 2^0 would be less than 1, and this test keeps its arguments at 1 or
    // more.
    if (k > 0) {
      EXPECT_EQ(Log2_Quotient(std::nextafter(x, 0.0f)), Soft_Log2_Quotient(std::nextafter(x, 0.0f))) << k;
    }
  }
  std::mt19937 random(3);
  for (int i = 0; i < 1000000; ++i) {
    // Bit patterns from 1.0f up to, but not including, infinity. Drawing patterns instead of
    // values gives every power-of-two interval the same weight.
    const uint32_t w = 0x3f800000u + random() % (0x7f800000u - 0x3f800000u);
    float x;
    std::memcpy(&x, &w, 4);
    ASSERT_EQ(Log2_Quotient(x), Soft_Log2_Quotient(x)) << x;
  }
}

#else

// Reports a visible skip on such platforms, where the comparisons above are not compiled.
TEST(Extended_Arithmetic, NeedsTheHardwareTypeToCompareWith) {
  GTEST_SKIP() << "no 80-bit long double here: the golden cases check the software type";
}

#endif
