// Sample packing shared by the Y4M, PGM and raster readers and writers.
#include "sample_bytes.h"

namespace clip3d {

void Samples_From_Bytes(const std::string &bytes, int bytes_per_sample, Byte_Order order,
                        std::vector<uint16_t> *samples) {
  const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
  const size_t n = bytes.size() / static_cast<size_t>(bytes_per_sample);
  samples->resize(n);
  if (bytes_per_sample == 1) {
    for (size_t i = 0; i < n; ++i) (*samples)[i] = b[i];
    return;
  }
  const int hi = order == Byte_Order::big ? 0 : 1;
  for (size_t i = 0; i < n; ++i)
    (*samples)[i] = static_cast<uint16_t>((b[2 * i + hi] << 8) | b[2 * i + 1 - hi]);
}

void Append_Sample_Bytes(const std::vector<uint16_t> &samples, int bytes_per_sample, unsigned max_value,
                         Byte_Order order, std::string *out) {
  const size_t start = out->size(), n = samples.size();
  out->resize(start + n * static_cast<size_t>(bytes_per_sample));
  auto *b = reinterpret_cast<unsigned char *>(&(*out)[start]);
  const uint16_t *s = samples.data();
  const uint16_t max = static_cast<uint16_t>(max_value > 0xffff ? 0xffff : max_value);
  // One loop per layout, without a test per sample, so that the compiler vectorises each: a decode's
  // writer spends its time here.
  if (bytes_per_sample == 1) {
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(s[i] > max ? max : s[i]);
    return;
  }
  const size_t high = order == Byte_Order::big ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    const uint16_t v = s[i] > max ? max : s[i];
    b[2 * i + high] = static_cast<unsigned char>(v >> 8);
    b[2 * i + 1 - high] = static_cast<unsigned char>(v & 0xff);
  }
}

} // namespace clip3d
