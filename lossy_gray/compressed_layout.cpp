// Header fields of the compressed file and the budget rule: the only things both programs must agree
// on besides the coder itself.
#include "compressed_layout.h"

#include <cmath>
#include <cstdint>

void Write_Stream_Header(Encoder &stream, const Stream_Header &h) {
  using namespace stream_header_fields;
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
