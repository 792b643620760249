// The extended-precision type the coded stream is defined by: 64-bit significand, 15-bit exponent,
// round to nearest even, gradual underflow. On x86 it is the processor's long double; elsewhere (or
// with LG_SOFT_EXTENDED, so that x86 can test it) Soft_Extended computes the same bits in software.
#ifndef LG_EXTENDED_FLOAT_H
#define LG_EXTENDED_FLOAT_H

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && !defined(LG_SOFT_EXTENDED)
#define LG_HARDWARE_EXTENDED 1
#else
#define LG_HARDWARE_EXTENDED 0
#endif

namespace lossy_gray::detail {

// A value in the 80-bit extended layout: the significand with its explicit integer bit, and sign and
// biased exponent. Every operation rounds its exact result once, as the x87 unit does with 64-bit
// precision: the results are bit for bit those of the hardware.
class Soft_Extended {
public:
  Soft_Extended() = default;
  Soft_Extended(float x) : Soft_Extended(static_cast<double>(x)) {}
  Soft_Extended(double x);
  template <class Integer, typename std::enable_if<std::is_integral<Integer>::value, int>::type = 0>
  Soft_Extended(Integer x) {
    if (std::is_signed<Integer>::value && x < 0)
      *this = From_Magnitude(true, 0 - static_cast<uint64_t>(static_cast<int64_t>(x)));
    else
      *this = From_Magnitude(false, static_cast<uint64_t>(x));
  }

  explicit operator float() const;
  explicit operator double() const;
  // Truncation toward zero, as a cast of long double to an integer; the value must fit.
  template <class Integer, typename std::enable_if<std::is_integral<Integer>::value, int>::type = 0>
  explicit operator Integer() const {
    return static_cast<Integer>(To_Int64());
  }

  static Soft_Extended From_Bits(uint64_t significand, uint16_t sign_exponent) {
    Soft_Extended r;
    r.significand_ = significand;
    r.sign_exponent_ = sign_exponent;
    return r;
  }
  uint64_t significand() const { return significand_; }
  uint16_t sign_exponent() const { return sign_exponent_; }

  bool is_nan() const { return (sign_exponent_ & 0x7fff) == 0x7fff && (significand_ << 1) != 0; }
  Soft_Extended truncated() const;

  friend Soft_Extended operator+(const Soft_Extended &a, const Soft_Extended &b) { return Add(a, b, false); }
  friend Soft_Extended operator-(const Soft_Extended &a, const Soft_Extended &b) { return Add(a, b, true); }
  friend Soft_Extended operator*(const Soft_Extended &a, const Soft_Extended &b);
  friend Soft_Extended operator/(const Soft_Extended &a, const Soft_Extended &b);
  Soft_Extended operator-() const { return From_Bits(significand_, sign_exponent_ ^ 0x8000); }
  Soft_Extended &operator+=(const Soft_Extended &b) { return *this = *this + b; }
  Soft_Extended &operator-=(const Soft_Extended &b) { return *this = *this - b; }
  Soft_Extended &operator*=(const Soft_Extended &b) { return *this = *this * b; }
  Soft_Extended &operator/=(const Soft_Extended &b) { return *this = *this / b; }

  friend bool operator==(const Soft_Extended &a, const Soft_Extended &b) { return Compare(a, b) == 0; }
  friend bool operator!=(const Soft_Extended &a, const Soft_Extended &b) { return Compare(a, b) != 0; }
  friend bool operator<(const Soft_Extended &a, const Soft_Extended &b) { return Compare(a, b) == -1; }
  friend bool operator>(const Soft_Extended &a, const Soft_Extended &b) { return Compare(a, b) == 1; }
  friend bool operator<=(const Soft_Extended &a, const Soft_Extended &b) {
    const int c = Compare(a, b);
    return c == -1 || c == 0;
  }
  friend bool operator>=(const Soft_Extended &a, const Soft_Extended &b) {
    const int c = Compare(a, b);
    return c == 1 || c == 0;
  }

private:
  static Soft_Extended From_Magnitude(bool negative, uint64_t magnitude);
  static Soft_Extended Add(const Soft_Extended &a, const Soft_Extended &b, bool subtract);
  // -1, 0, 1 for less, equal, greater; 2 when either is NaN.
  static int Compare(const Soft_Extended &a, const Soft_Extended &b);
  int64_t To_Int64() const;

  uint64_t significand_ = 0;
  uint16_t sign_exponent_ = 0;
};

#if LG_HARDWARE_EXTENDED
typedef long double Extended;
inline long double Extended_Trunc(long double x) { return std::trunc(x); }
inline bool Extended_Is_NaN(long double x) { return std::isnan(x); }
#else
typedef Soft_Extended Extended;
#endif
inline Soft_Extended Extended_Trunc(const Soft_Extended &x) { return x.truncated(); }
inline bool Extended_Is_NaN(const Soft_Extended &x) { return x.is_nan(); }

// x printed as printf's "%*.*Lf" prints a long double of that value (round half to even).
std::string Soft_Fixed_Text(const Soft_Extended &x, int width, int decimals);
#if LG_HARDWARE_EXTENDED
std::string Fixed_Text(long double x, int width, int decimals);
#else
inline std::string Fixed_Text(const Soft_Extended &x, int width, int decimals) {
  return Soft_Fixed_Text(x, width, decimals);
}
#endif

// For x >= 1: ln(x) in extended precision rounded to double, divided by ln(2) in extended precision,
// truncated. That is floor(log2(x)), less one at the powers of two where the rounded logarithm falls
// below the exact one; Soft_Log2_Quotient knows those powers, the hardware computes them.
int Soft_Log2_Quotient(float x);
#if LG_HARDWARE_EXTENDED
inline int Log2_Quotient(float x) {
  const double ln_x = static_cast<double>(std::log(static_cast<long double>(x)));
  return static_cast<int>(static_cast<long double>(ln_x) / std::log(2.0L));
}
#else
inline int Log2_Quotient(float x) { return Soft_Log2_Quotient(x); }
#endif

} // namespace lossy_gray::detail

#endif
