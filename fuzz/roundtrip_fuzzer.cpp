// Encode-then-decode harness on small groups built from the input: the first bytes choose the rate, the
// smoothing, a lower rate, the size (113 to 128 each way: the smallest the encoder takes) and the depth;
// the rest fills the samples (repeated as needed). What must hold for any group: decoding the coded file
// never fails, every frame's PSNR is finite or the frame is identical, and the prefix that a decode at a
// lower rate fetched decodes, on its own, to exactly what the whole file gives at that rate. (A prefix cut
// at the lower budget itself is not enough: the last test before the stop may fetch bytes past it.)
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "lossy_gray/codec.h"

namespace {

lossy_gray::Group Group_From(Fuzz_Input &in) {
  const int width = 113 + static_cast<int>(in.below(16));
  const int height = 113 + static_cast<int>(in.below(16));
  const int bytes = 1 + static_cast<int>(in.below(2));
  lossy_gray::Group g(width, height, bytes);
  const uint8_t *fill = in.rest();
  const size_t n = in.rest_size();
  if (n == 0) return g;
  size_t k = 0;
  for (uint16_t &v : g.samples) {
    unsigned value = fill[k++ % n];
    if (bytes == 2) value = (value << 8) | fill[k++ % n];
    v = static_cast<uint16_t>(value);
  }
  return g;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fuzz_Input in(data, size);
  const float rate = static_cast<float>(in.below(64) + 1) / 16.0f; // 1/16 to 4 bits per pixel
  const int smoothing = static_cast<int>(in.below(8));
  const float lower = rate * static_cast<float>(in.below(16) + 1) / 16.0f;
  const lossy_gray::Group group = Group_From(in);
  const std::vector<unsigned char> file = lossy_gray::encode(group, rate, smoothing);

  const lossy_gray::Decoded whole = lossy_gray::decode(file.data(), file.size(), rate);
  const float peak = group.pel_bytes == 1 ? 255.0f : 65535.0f;
  for (const lossy_gray::Frame_Quality &q : lossy_gray::compare(whole.frames, group, peak))
    if (!q.identical && !std::isfinite(q.psnr)) __builtin_trap();

  const lossy_gray::Decoded at_lower = lossy_gray::decode(file.data(), file.size(), lower);
  const size_t fetched = static_cast<size_t>(at_lower.bytes_used);
  const size_t prefix = fetched < file.size() ? fetched : file.size();
  const lossy_gray::Decoded from_prefix = lossy_gray::decode(file.data(), prefix, lower);
  if (from_prefix.frames.samples != at_lower.frames.samples) __builtin_trap();
  if (from_prefix.bytes_used != at_lower.bytes_used) __builtin_trap();
  return 0;
}
