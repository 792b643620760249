// Decoder harness: the header and the coefficient decoding, which is where a compressed file's bytes are
// parsed. The first byte chooses the rate (its low 7 bits: 0 to 8 bits per pixel in steps of 1/16); the
// rest is a compressed file. Any input must either decode or fail with lossy_gray::Error. The declared
// size is limited, so that a header cannot ask for more memory than a fuzzing process has. The inverse
// transform, whose work depends on the header alone, runs in decode_whole_fuzzer: here it would take
// most of the time and leave little for the parser.
#include <cstddef>
#include <cstdint>
#include <memory>

#define CODING_SIDE dec_side
#include "coding_pipeline.h"
#include "fuzz_input.h"
#include "lossy_gray/codec.h"

using namespace lossy_gray::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fuzz_Input in(data, size);
  const float rate = static_cast<float>(in.byte() & 0x7f) / 16.0f;
  try {
    auto s = std::make_unique<dec_side::Coding_Session>();
    s->data_file.open_memory(in.rest(), in.rest_size());
    dec_side::Read_Header_Fields(*s);
    dec_side::Check_Header(*s, 128u * 128u * 16u);
    dec_side::Decode_Volume(*s, rate);
    s->data_file.close_file();
  } catch (const lossy_gray::Error &) {
  }
  return 0;
}
