// Sample packing shared by the Y4M, PGM and raster readers and writers.
#include "sample_bytes.h"

namespace clip3d {

// The sample count is the byte count divided by bytes_per_sample, so an incomplete last sample is
// dropped. The order matters only for two-byte samples.
void Samples_From_Bytes(const std::string &bytes, int bytes_per_sample, Byte_Order order,
                        std::vector<uint16_t> *samples) {
  const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
  const size_t n = bytes.size() / static_cast<size_t>(bytes_per_sample);
  samples->resize(n);
  if (bytes_per_sample == 1) {
    for (size_t i = 0; i < n; ++i) (*samples)[i] = b[i];
    return;
  }
  // Offset of the high byte within a pair: bytes 01 02 give 258 in big order and 513 in little.
  const int hi = order == Byte_Order::big ? 0 : 1;
  for (size_t i = 0; i < n; ++i)
    (*samples)[i] = static_cast<uint16_t>((b[2 * i + hi] << 8) | b[2 * i + 1 - hi]);
}

void Append_Sample_Bytes(const std::vector<uint16_t> &samples, int bytes_per_sample, unsigned max_value,
                         Byte_Order order, std::string *out) {
  const size_t start = out->size();
  out->resize(start + samples.size() * static_cast<size_t>(bytes_per_sample));
  // With no samples, start equals size(), where operator[] still yields the terminating null.
  char *b = &(*out)[start];
  for (size_t i = 0; i < samples.size(); ++i) {
    // Clamping precedes the narrowing cast: with a maximum of 255, a sample of 300 is stored as
    // 255, not wrapped to 44.
    const unsigned v = samples[i] > max_value ? max_value : samples[i];
    if (bytes_per_sample == 1) {
      b[i] = static_cast<char>(v);
    } else {
      const char high = static_cast<char>(v >> 8), low = static_cast<char>(v & 0xff);
      b[2 * i] = order == Byte_Order::big ? high : low;
      b[2 * i + 1] = order == Byte_Order::big ? low : high;
    }
  }
}

} // namespace clip3d
