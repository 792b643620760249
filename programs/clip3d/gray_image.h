// One grayscale picture as a single-image file holds it (a PGM or a raster frame).
#ifndef CLIP3D_GRAY_IMAGE_H
#define CLIP3D_GRAY_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace clip3d {

struct Gray_Image {
  int width = 0;
  int height = 0;
  int depth = 8; // bits per sample
  std::vector<uint16_t> samples; // row by row
};

// Parses one whole file's bytes; throws Clip_Error naming `name`.
using Gray_Parser = Gray_Image (*)(const std::string &bytes, const std::string &name);

// The sample depth that holds values up to max_value, among those Y4M and FFmpeg name (8, 9, 10, 12,
// 14, 16), so that any input can be written back as Y4M.
int Depth_For_Max(unsigned max_value);

} // namespace clip3d

#endif
