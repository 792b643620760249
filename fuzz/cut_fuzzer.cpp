// The calls that rewrite coded bytes without decoding them to frames, on arbitrary bytes: the first byte
// chooses the plain group cut (a rate byte follows), the clip cut (a rate byte follows), join (the rest
// split in two parts at a byte's share) or extract (a group and a plane byte follow). Every call runs
// under a caller's limit of a million samples per group, as a service taking outside files would: any
// input must come back refused or done, never a crash, a leak or an allocation past the limit.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "lossy_gray/codec.h"
#include "lossy_gray/lossy_gray.h"

namespace {

constexpr uint64_t max_samples = 1u << 20;

void Clip_Calls(unsigned which, Fuzz_Input &in) {
  lg_context *context = nullptr;
  if (lg_context_create(&context) != LG_OK) return;
  lg_limits limits;
  lg_limits_init(&limits);
  limits.max_samples = max_samples;
  limits.max_frames = 4096;
  lg_context_set_limits(context, &limits);
  lg_context_set_threads(context, 1);
  lg_buffer out{};
  if (which == 1) {
    const double rate = in.byte() / 16.0;
    lg_clip_cut(context, in.rest(), in.rest_size(), rate, &out);
  } else if (which == 2) {
    const size_t split = in.rest_size() * in.byte() / 256;
    const void *parts[] = {in.rest(), in.rest() + split};
    const size_t sizes[] = {split, in.rest_size() - split};
    lg_clip_join(context, parts, sizes, 2, &out);
  } else {
    const uint32_t group = in.below(8);
    const int plane = static_cast<int>(in.below(4));
    lg_clip_extract(context, in.rest(), in.rest_size(), group, plane, &out);
  }
  lg_buffer_free(&out);
  lg_context_destroy(context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fuzz_Input in(data, size);
  const unsigned which = in.below(4);
  if (which == 0) {
    const float rate = static_cast<float>(in.byte()) / 32.0f;
    try {
      lossy_gray::cut(in.rest(), in.rest_size(), rate, lossy_gray::Decode_Limits{max_samples});
    } catch (const lossy_gray::Error &) {
    }
    return 0;
  }
  Clip_Calls(which, in);
  return 0;
}
