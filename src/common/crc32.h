// CRC-32 (the common reflected 0xEDB88320 form) that guards the clip file's index and every group.
#ifndef LG_CRC32_H
#define LG_CRC32_H

#include <cstddef>
#include <cstdint>

namespace lossy_gray::detail::lg_clip {

// Continues `crc` (0 to start) over the bytes.
uint32_t Crc32(const void *data, size_t size, uint32_t crc = 0);

} // namespace lossy_gray::detail::lg_clip

#endif
