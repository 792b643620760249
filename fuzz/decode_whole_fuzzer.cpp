// The public decode, whole: header, coefficients, inverse transform and the frames as dec3d writes them.
// Input as for decode_fuzzer (a rate byte, then a compressed file). Any input must either decode to 16
// frames of the declared size or fail with lossy_gray::Error; the declared size is limited as there.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "lossy_gray/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fuzz_Input in(data, size);
  const float rate = static_cast<float>(in.byte() & 0x7f) / 16.0f;
  lossy_gray::Decode_Limits limits;
  limits.max_samples = 128u * 128u * 16u;
  try {
    const lossy_gray::Decoded d = lossy_gray::decode(in.rest(), in.rest_size(), rate, limits);
    if (d.frames.samples.size() != static_cast<size_t>(d.header.width) * d.header.height * 16) __builtin_trap();
  } catch (const lossy_gray::Error &) {
  }
  return 0;
}
