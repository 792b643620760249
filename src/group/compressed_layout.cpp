// Header fields of the compressed file and the budget rule: the only things both programs must agree
// on besides the coder itself.
#include "compressed_layout.h"

#include <cmath>
#include <cstdint>

#include "extended_float.h"

namespace lossy_gray::detail {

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
  const Extended pixels =
      static_cast<Extended>(d.y) * static_cast<Extended>(d.x) * static_cast<Extended>(d.z);
  return static_cast<float>(Extended(8) / pixels);
}

long Byte_Budget(float rate, float rate_mult) {
  const Extended quotient = static_cast<Extended>(rate) / static_cast<Extended>(rate_mult);
  if (Extended_Is_NaN(quotient)) return -1;
  const Extended budget = Extended_Trunc(quotient) - Extended(1);
  if (budget >= static_cast<Extended>(INT32_MAX)) return INT32_MAX;
  if (budget <= static_cast<Extended>(INT32_MIN)) return INT32_MIN;
  return static_cast<long>(budget);
}

} // namespace lossy_gray::detail
