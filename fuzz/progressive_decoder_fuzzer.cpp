// The progressive decoder on arbitrary bytes: the first byte sets the chunk size (1 to 256 bytes, at
// least a quarter of the input; 0: the whole input at once), the second the rate asked; the rest is fed
// chunk by chunk, and after each chunk every group the decoder knows is asked for its information and
// its frames, at a reduced size and frame rate that changes from step to step (drawn from both bytes,
// so that the input's layout stays as it was). Then the end is told. Limits keep a group's plane within a million samples and the clip
// within 64 frames, as a caller taking outside bytes would set them.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "fuzz_read.h"
#include "lossy_gray/lossy_gray.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fuzz_Input in(data, size);
  const unsigned chunk_byte = in.byte();
  const unsigned rate_byte = in.byte();
  const double rate = Fuzz_Rate(rate_byte);
  lg_decoder *d = Limited_Decoder();
  if (d == nullptr) return 0;
  // At most 4 steps: each decodes every group known (the smallest group is 113 x 113 x 16 samples a
  // plane), which is what costs.
  size_t chunk = chunk_byte == 0 ? in.rest_size() + 1 : chunk_byte;
  if (chunk < in.rest_size() / 4) chunk = in.rest_size() / 4;
  unsigned step = 0;
  auto reduce = [&] {
    lg_decoder_set_reduction(d, 1u << ((chunk_byte + step) % 4), 1u << ((rate_byte / 4 + 3 * step) % 4));
    ++step;
  };
  for (size_t at = 0; at < in.rest_size(); at += chunk) {
    const size_t n = in.rest_size() - at < chunk ? in.rest_size() - at : chunk;
    if (lg_decoder_feed(d, in.rest() + at, n) != LG_OK) break;
    reduce();
    Read_Every_Group(d, rate);
  }
  lg_decoder_feed_end(d);
  reduce();
  Read_Every_Group(d, rate);
  lg_decoder_destroy(d);
  return 0;
}
