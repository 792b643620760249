// Decoder harness. The first byte chooses the rate (its low 7 bits: 0 to 8 bits per pixel in steps of
// 1/16) and, by its top bit, whether the whole public decode runs (with the inverse transform) or only
// the header and the coefficient decoding, which is where the input's bytes are parsed; the inverse
// transform dominates the time and its work depends on the header alone. The rest is a compressed file.
// Any input must either decode or fail with lossy_gray::Error. The declared size is limited, so that a
// header cannot ask for more memory than a fuzzing process has.
#include <cstddef>
#include <cstdint>
#include <memory>

#define CODING_SIDE dec_side
#include "coding_pipeline.h"
#include "compressed_layout.h"
#include "fuzz_input.h"
#include "lossy_gray/codec.h"

namespace {

void Decode_Coefficients(const uint8_t *data, size_t size, float rate, uint64_t max_samples) {
  auto s = std::make_unique<dec_side::Coding_Session>();
  s->data_file.open_memory(data, size);
  dec_side::Read_Header_Fields(*s);
  dec_side::Check_Header(*s, max_samples);
  s->byte_budget = Byte_Budget(rate, s->rate_mult);
  dec_side::Size_Volume(*s, 1, lossy_gray::group_frames);
  s->Process_Image();
  s->data_file.close_file();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fuzz_Input in(data, size);
  const unsigned first = in.byte();
  const float rate = static_cast<float>(first & 0x7f) / 16.0f;
  lossy_gray::Decode_Limits limits;
  limits.max_samples = 128u * 128u * 16u;
  try {
    if ((first & 0x80) == 0) {
      Decode_Coefficients(in.rest(), in.rest_size(), rate, limits.max_samples);
      return 0;
    }
    const lossy_gray::Decoded d = lossy_gray::decode(in.rest(), in.rest_size(), rate, limits);
    if (d.frames.samples.size() != static_cast<size_t>(d.header.width) * d.header.height * 16) __builtin_trap();
  } catch (const lossy_gray::Error &) {
  }
  return 0;
}
