// Header fields of the compressed file and the budget rule: the only things both programs must agree
// on besides the coder itself.
#include "compressed_layout.h"

#include <cmath>
#include <cstdint>

namespace {

// Field widths in file order.
constexpr int High_Bits = 6;   // x >> 8, y >> 8
constexpr int Low_Bits = 8;    // x & 255, y & 255, z & 255
constexpr int Plane_Bits = 5;  // threshold_bits
constexpr int Bytes_Bits = 1;  // pel_bytes - 1
constexpr int Smooth_Bits = 3; // smoothing
constexpr int Shift_Bits = 4;  // mean_shift
constexpr int Mean_Bits = 10;  // mean

static_assert(2 * High_Bits + 3 * Low_Bits + Plane_Bits + Bytes_Bits + Smooth_Bits + Shift_Bits +
                      Mean_Bits ==
                  Stream_Header_Bits,
              "header field widths must add up to the header size");

} // namespace

void Write_Stream_Header(Encoder &stream, const Stream_Header &h) {
  stream.code_bits(High_Bits, h.dimension.x >> 8);
  stream.code_bits(High_Bits, h.dimension.y >> 8);
  stream.code_bits(Low_Bits, h.dimension.x & 255);
  stream.code_bits(Low_Bits, h.dimension.y & 255);
  stream.code_bits(Low_Bits, h.dimension.z & 255);
  stream.code_bits(Plane_Bits, h.threshold_bits);
  stream.code_bits(Bytes_Bits, h.pel_bytes - 1);
  stream.code_bits(Smooth_Bits, h.smoothing);
  stream.code_bits(Shift_Bits, h.mean_shift);
  stream.code_bits(Mean_Bits, h.mean);
}

Stream_Header Read_Stream_Header(Decoder &stream) {
  // Sequenced statements: the fields must be taken from the stream in file order.
  Stream_Header h;
  h.dimension.x = stream.decode_bits(High_Bits) << 8;
  h.dimension.y = stream.decode_bits(High_Bits) << 8;
  h.dimension.x += stream.decode_bits(Low_Bits);
  h.dimension.y += stream.decode_bits(Low_Bits);
  h.dimension.z = stream.decode_bits(Low_Bits);
  h.threshold_bits = stream.decode_bits(Plane_Bits);
  h.pel_bytes = stream.decode_bits(Bytes_Bits) + 1;
  h.smoothing = stream.decode_bits(Smooth_Bits);
  h.mean_shift = stream.decode_bits(Shift_Bits);
  h.mean = stream.decode_bits(Mean_Bits);
  return h;
}

float Rate_Multiplier(Image_Coord d) {
  // The product is exact in extended precision; only the final rounding to float is allowed.
  const long double pixels =
      static_cast<long double>(d.y) * static_cast<long double>(d.x) * static_cast<long double>(d.z);
  return static_cast<float>(8.0L / pixels);
}

long Byte_Budget(float rate, float rate_mult) {
  const long double quotient = static_cast<long double>(rate) / static_cast<long double>(rate_mult);
  if (std::isnan(quotient)) return -1;
  const long double budget = std::trunc(quotient) - 1.0L;
  if (budget >= static_cast<long double>(INT32_MAX)) return INT32_MAX;
  if (budget <= static_cast<long double>(INT32_MIN)) return INT32_MIN;
  return static_cast<long>(budget);
}
