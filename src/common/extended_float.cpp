// Soft_Extended: each operation forms its exact result (or the exact result's leading bits with a
// sticky bit for the rest), then rounds it once to the 64-bit significand with the exponent range of
// the 80-bit layout; conversions to float and double round once to theirs.
#include "extended_float.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace lossy_gray::detail {

namespace {

__extension__ typedef unsigned __int128 U128;

constexpr int Bias = 16383;
constexpr uint16_t Max_Exponent_Field = 0x7fff;
constexpr uint64_t Top_Bit = 1ULL << 63;
constexpr uint64_t Default_NaN_Significand = 0xC000000000000000ULL; // with the sign set, as the x87 makes it

// A destination format: its significand bits (integer bit included), the exponent of its smallest
// subnormal's bit and its largest exponent.
struct Format {
  int precision;
  int lowest_bit;
  int max_exponent;
};
constexpr Format Extended_Format{64, -16445, 16383};
constexpr Format Double_Format{53, -1074, 1023};
constexpr Format Float_Format{24, -149, 127};

// A finite nonzero value unpacked: magnitude = significand x 2^exponent, significand with bit 63 set.
struct Unpacked {
  bool negative;
  int exponent;
  uint64_t significand;
};

enum class Kind { zero, finite, infinity, nan };

int Leading_Zeros(uint64_t x) { return __builtin_clzll(x); }

int Leading_Zeros(U128 x) {
  const uint64_t high = static_cast<uint64_t>(x >> 64);
  return high != 0 ? Leading_Zeros(high) : 64 + Leading_Zeros(static_cast<uint64_t>(x));
}

// The rounded magnitude kept x 2^lowest of wide x 2^exponent (wide nonzero, its lowest bit possibly
// a sticky bit standing for more below), in `format`; infinite when it overflows.
struct Rounded {
  uint64_t kept;
  int lowest;
  bool infinite;
};

Rounded Round(U128 wide, int exponent, const Format &format) {
  const int zeros = Leading_Zeros(wide);
  wide <<= zeros;
  exponent -= zeros;
  // wide now has bit 127 set: the value's top bit has exponent exponent + 127.
  int lowest = exponent + 127 - (format.precision - 1);
  if (lowest < format.lowest_bit) lowest = format.lowest_bit;
  const int shift = lowest - exponent; // at least 128 - precision
  uint64_t kept;
  bool up;
  if (shift > 128) {
    kept = 0;
    up = false; // below half of the smallest step
  } else if (shift == 128) {
    kept = 0;
    up = wide != (static_cast<U128>(1) << 127); // above half; exactly half rounds to even 0
  } else {
    kept = static_cast<uint64_t>(wide >> shift);
    const U128 rest = wide & ((static_cast<U128>(1) << shift) - 1);
    const U128 half = static_cast<U128>(1) << (shift - 1);
    up = rest > half || (rest == half && (kept & 1) != 0);
  }
  if (up) {
    ++kept;
    if (format.precision < 64 ? kept == (1ULL << format.precision) : kept == 0) {
      kept = 1ULL << (format.precision - 1);
      ++lowest;
    }
  }
  const bool infinite = kept != 0 && lowest + (63 - Leading_Zeros(kept)) > format.max_exponent;
  return {kept, lowest, infinite};
}

Soft_Extended Pack_Infinity(bool negative) {
  return Soft_Extended::From_Bits(Top_Bit, static_cast<uint16_t>(Max_Exponent_Field | (negative ? 0x8000 : 0)));
}

Soft_Extended Pack_Zero(bool negative) { return Soft_Extended::From_Bits(0, negative ? 0x8000 : 0); }

Soft_Extended Default_NaN() { return Soft_Extended::From_Bits(Default_NaN_Significand, 0xffff); }

// Rounds wide x 2^exponent (nonzero) to the extended format.
Soft_Extended Pack(bool negative, U128 wide, int exponent) {
  const Rounded r = Round(wide, exponent, Extended_Format);
  if (r.infinite) return Pack_Infinity(negative);
  if (r.kept == 0) return Pack_Zero(negative);
  // Normal when the integer bit is set; otherwise a subnormal at the smallest exponent (field 0).
  const int field = (r.kept & Top_Bit) != 0 ? r.lowest + 63 + Bias : 0;
  return Soft_Extended::From_Bits(r.kept, static_cast<uint16_t>(field | (negative ? 0x8000 : 0)));
}

Kind Kind_Of(const Soft_Extended &x) {
  const int field = x.sign_exponent() & Max_Exponent_Field;
  if (field == Max_Exponent_Field) return (x.significand() << 1) != 0 ? Kind::nan : Kind::infinity;
  return x.significand() == 0 ? Kind::zero : Kind::finite;
}

bool Negative(const Soft_Extended &x) { return (x.sign_exponent() & 0x8000) != 0; }

// A finite nonzero value, subnormals normalized.
Unpacked Unpack(const Soft_Extended &x) {
  const int field = x.sign_exponent() & Max_Exponent_Field;
  const int exponent = (field == 0 ? 1 : field) - Bias - 63;
  const int zeros = Leading_Zeros(x.significand());
  return {Negative(x), exponent - zeros, x.significand() << zeros};
}

// A float or double's bits, rounded from an extended value; precision and layout from `format`.
uint64_t Narrow_Bits(const Soft_Extended &x, const Format &format) {
  const int fraction_bits = format.precision - 1;
  const int exponent_bits = format.precision == 24 ? 8 : 11;
  const uint64_t sign = static_cast<uint64_t>(Negative(x) ? 1 : 0) << (fraction_bits + exponent_bits);
  const uint64_t all_ones = (1ULL << exponent_bits) - 1;
  switch (Kind_Of(x)) {
  case Kind::zero:
    return sign;
  case Kind::infinity:
    return sign | all_ones << fraction_bits;
  case Kind::nan: // quiet, keeping the payload's top bits
    return sign | all_ones << fraction_bits | 1ULL << (fraction_bits - 1) |
           ((x.significand() << 1) >> (64 - fraction_bits));
  case Kind::finite:
    break;
  }
  const Unpacked u = Unpack(x);
  const Rounded r = Round(static_cast<U128>(u.significand) << 64, u.exponent - 64, format);
  if (r.infinite) return sign | all_ones << fraction_bits;
  if ((r.kept >> fraction_bits) == 0) return sign | r.kept; // subnormal or zero
  const uint64_t field = static_cast<uint64_t>(r.lowest + fraction_bits + (format.max_exponent));
  return sign | field << fraction_bits | (r.kept & ((1ULL << fraction_bits) - 1));
}

} // namespace

Soft_Extended::Soft_Extended(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int field = static_cast<int>((bits >> 52) & 0x7ff);
  const uint64_t fraction = bits & ((1ULL << 52) - 1);
  if (field == 0x7ff) {
    *this = fraction == 0 ? Pack_Infinity(negative)
                          : From_Bits(Top_Bit | 1ULL << 62 | fraction << 11,
                                      static_cast<uint16_t>(Max_Exponent_Field | (negative ? 0x8000 : 0)));
    return;
  }
  if (field == 0 && fraction == 0) {
    *this = Pack_Zero(negative);
    return;
  }
  const uint64_t significand = field == 0 ? fraction : fraction | 1ULL << 52;
  const int exponent = (field == 0 ? 1 : field) - 1023 - 52;
  *this = Pack(negative, significand, exponent);
}

Soft_Extended Soft_Extended::From_Magnitude(bool negative, uint64_t magnitude) {
  // Integers are converted with a positive zero, as the hardware does.
  return magnitude == 0 ? Pack_Zero(false) : Pack(negative, magnitude, 0);
}

Soft_Extended::operator float() const {
  const uint32_t bits = static_cast<uint32_t>(Narrow_Bits(*this, Float_Format));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

Soft_Extended::operator double() const {
  const uint64_t bits = Narrow_Bits(*this, Double_Format);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

int64_t Soft_Extended::To_Int64() const {
  if (Kind_Of(*this) != Kind::finite) return Kind_Of(*this) == Kind::zero ? 0 : INT64_MIN;
  const Unpacked u = Unpack(*this);
  if (u.exponent <= -64) return 0;
  if (u.exponent >= 0) return INT64_MIN; // out of range, as the hardware's indefinite integer
  const uint64_t magnitude = u.significand >> -u.exponent;
  if (magnitude > static_cast<uint64_t>(INT64_MAX)) return INT64_MIN;
  return u.negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

Soft_Extended Soft_Extended::truncated() const {
  if (Kind_Of(*this) != Kind::finite) return *this;
  const Unpacked u = Unpack(*this);
  if (u.exponent >= 0) return *this;
  if (u.exponent <= -64) return Pack_Zero(u.negative);
  const uint64_t whole = u.significand & ~((1ULL << -u.exponent) - 1);
  return Pack(u.negative, whole, u.exponent);
}

Soft_Extended Soft_Extended::Add(const Soft_Extended &a, const Soft_Extended &b_in, bool subtract) {
  const Soft_Extended b = subtract ? -b_in : b_in;
  const Kind ka = Kind_Of(a), kb = Kind_Of(b);
  if (ka == Kind::nan || kb == Kind::nan) return Default_NaN();
  if (ka == Kind::infinity || kb == Kind::infinity) {
    if (ka == Kind::infinity && kb == Kind::infinity && Negative(a) != Negative(b)) return Default_NaN();
    return ka == Kind::infinity ? a : b;
  }
  if (ka == Kind::zero && kb == Kind::zero) return Pack_Zero(Negative(a) && Negative(b));
  if (ka == Kind::zero) return b;
  if (kb == Kind::zero) return a;
  Unpacked x = Unpack(a), y = Unpack(b);
  if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
    const Unpacked t = x;
    x = y;
    y = t;
  }
  // Both as 128-bit numbers at x's scale: the smaller shifted right, what falls off kept as a sticky
  // bit, which cannot change a rounding 63 bits further up.
  const U128 wide_x = static_cast<U128>(x.significand) << 64;
  const int distance = x.exponent - y.exponent;
  U128 wide_y = static_cast<U128>(y.significand) << 64;
  if (distance >= 128) {
    wide_y = 1;
  } else if (distance > 0) {
    const bool lost = (wide_y & ((static_cast<U128>(1) << distance) - 1)) != 0;
    wide_y = (wide_y >> distance) | (lost ? 1 : 0);
  }
  const int exponent = x.exponent - 64;
  if (x.negative == y.negative) {
    const U128 sum = wide_x + wide_y;
    if (sum < wide_x) { // carried out of 128 bits
      return Pack(x.negative, (sum >> 1) | (static_cast<U128>(1) << 127) | (sum & 1), exponent + 1);
    }
    return Pack(x.negative, sum, exponent);
  }
  const U128 difference = wide_x - wide_y;
  if (difference == 0) return Pack_Zero(false); // exact cancellation gives +0 when rounding to nearest
  return Pack(x.negative, difference, exponent);
}

Soft_Extended operator*(const Soft_Extended &a, const Soft_Extended &b) {
  const Kind ka = Kind_Of(a), kb = Kind_Of(b);
  const bool negative = Negative(a) != Negative(b);
  if (ka == Kind::nan || kb == Kind::nan) return Default_NaN();
  if (ka == Kind::infinity || kb == Kind::infinity) {
    if (ka == Kind::zero || kb == Kind::zero) return Default_NaN();
    return Pack_Infinity(negative);
  }
  if (ka == Kind::zero || kb == Kind::zero) return Pack_Zero(negative);
  const Unpacked x = Unpack(a), y = Unpack(b);
  const U128 product = static_cast<U128>(x.significand) * y.significand;
  return Pack(negative, product, x.exponent + y.exponent);
}

Soft_Extended operator/(const Soft_Extended &a, const Soft_Extended &b) {
  const Kind ka = Kind_Of(a), kb = Kind_Of(b);
  const bool negative = Negative(a) != Negative(b);
  if (ka == Kind::nan || kb == Kind::nan) return Default_NaN();
  if (ka == Kind::infinity) return kb == Kind::infinity ? Default_NaN() : Pack_Infinity(negative);
  if (kb == Kind::infinity) return Pack_Zero(negative);
  if (kb == Kind::zero) return ka == Kind::zero ? Default_NaN() : Pack_Infinity(negative);
  if (ka == Kind::zero) return Pack_Zero(negative);
  const Unpacked x = Unpack(a), y = Unpack(b);
  // Two 64-bit quotient digits and a sticky bit for the remainder: the first digit has its top bit set.
  const int scale = x.significand >= y.significand ? 63 : 64;
  const U128 numerator = static_cast<U128>(x.significand) << scale;
  const uint64_t high = static_cast<uint64_t>(numerator / y.significand);
  const U128 remainder = numerator % y.significand;
  const U128 next = remainder << 64;
  const uint64_t low = static_cast<uint64_t>(next / y.significand);
  const bool sticky = next % y.significand != 0;
  const U128 quotient = (static_cast<U128>(high) << 64) | low | (sticky ? 1 : 0);
  return Pack(negative, quotient, x.exponent - y.exponent - scale - 64);
}

int Soft_Extended::Compare(const Soft_Extended &a, const Soft_Extended &b) {
  const Kind ka = Kind_Of(a), kb = Kind_Of(b);
  if (ka == Kind::nan || kb == Kind::nan) return 2;
  if (ka == Kind::zero && kb == Kind::zero) return 0;
  // Order by sign, then by the layout's magnitude (exponent field, then significand), which is monotonic.
  const bool na = ka != Kind::zero && Negative(a), nb = kb != Kind::zero && Negative(b);
  if (na != nb) return na ? -1 : 1;
  const uint16_t ea = ka == Kind::zero ? 0 : a.sign_exponent() & Max_Exponent_Field;
  const uint16_t eb = kb == Kind::zero ? 0 : b.sign_exponent() & Max_Exponent_Field;
  int magnitude = 0;
  if (ea != eb)
    magnitude = ea < eb ? -1 : 1;
  else if (a.significand() != b.significand())
    magnitude = a.significand() < b.significand() ? -1 : 1;
  return na ? -magnitude : magnitude;
}

int Soft_Log2_Quotient(float x) {
  if (std::isinf(x)) return INT_MIN;
  int exponent;
  const float fraction = std::frexp(x, &exponent); // x = fraction x 2^exponent, fraction in [0.5, 1)
  const int floor_log2 = exponent - 1;
  if (fraction != 0.5f || floor_log2 <= 0) return floor_log2;
  // The powers 2^k, k = 1 to 127, whose logarithm rounded to double lies below k ln 2.
  static const uint64_t below[2] = {0x93332B55551FF7FEULL, 0xC387878F0CCD9999ULL};
  const bool one_less = ((below[floor_log2 >> 6] >> (floor_log2 & 63)) & 1) != 0;
  return one_less ? floor_log2 - 1 : floor_log2;
}

std::string Soft_Fixed_Text(const Soft_Extended &x, int width, int decimals) {
  char text[96];
  const Kind kind = Kind_Of(x);
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Exactly: the value times 10^decimals as a whole number, rounded half to even, when it fits.
  bool exact = kind == Kind::zero;
  U128 digits = 0;
  if (kind == Kind::finite && decimals <= 18) {
    const Unpacked u = Unpack(x);
    if (u.exponent <= -128) {
      exact = true; // far below the last digit's half
    } else if (u.exponent < 0) {
      const U128 whole = static_cast<U128>(u.significand) * scale; // below 2^124
      const int shift = -u.exponent;
      digits = shift >= 128 ? 0 : whole >> shift;
      const U128 rest = shift >= 128 ? whole : whole & ((static_cast<U128>(1) << shift) - 1);
      const U128 half = static_cast<U128>(1) << (shift - 1);
      if (rest > half || (rest == half && (digits & 1) != 0)) ++digits;
      exact = (digits >> 64) == 0;
    }
  }
  if (!exact) {
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, static_cast<double>(x));
    return text;
  }
  std::string body = std::to_string(static_cast<unsigned long long>(digits));
  if (decimals > 0) {
    if (body.size() < static_cast<size_t>(decimals) + 1) body.insert(0, static_cast<size_t>(decimals) + 1 - body.size(), '0');
    body.insert(body.size() - static_cast<size_t>(decimals), 1, '.');
  }
  if (Negative(x)) body.insert(0, 1, '-');
  if (body.size() < static_cast<size_t>(width)) body.insert(0, static_cast<size_t>(width) - body.size(), ' ');
  return body;
}

#if LG_HARDWARE_EXTENDED
std::string Fixed_Text(long double x, int width, int decimals) {
  char text[96];
  std::snprintf(text, sizeof text, "%*.*Lf", width, decimals, x);
  return text;
}
#endif

} // namespace lossy_gray::detail
