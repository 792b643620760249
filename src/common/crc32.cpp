// Table-driven CRC-32; the table is built once on first use.
#include "crc32.h"

#include <array>

namespace lossy_gray::detail::lg_clip {

namespace {

std::array<uint32_t, 256> Make_Table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Low bit first: index 128 shifts down to 1 in seven steps, and the eighth makes its entry
    // 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}

} // namespace

uint32_t Crc32(const void *data, size_t size, uint32_t crc) {
  static const std::array<uint32_t, 256> table = Make_Table();
  const auto *p = static_cast<const unsigned char *>(data);
  // Undoes the final inversion of the previous call, so chained pieces give the same result as one
  // pass; with size 0, crc comes back unchanged.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

} // namespace lossy_gray::detail::lg_clip
