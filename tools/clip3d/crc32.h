// CRC-32 (the common reflected 0xEDB88320 form) that guards the clip file's index and every group.
#ifndef CLIP3D_CRC32_H
#define CLIP3D_CRC32_H

#include <cstddef>
#include <cstdint>

namespace clip3d {

// Continues `crc` (0 to start) over the bytes.
uint32_t Crc32(const void *data, size_t size, uint32_t crc = 0);

} // namespace clip3d

#endif
