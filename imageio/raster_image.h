// Raster frame files in memory for the programs (clip3d reads its raster frames through this): the file
// formats belong to the programs, not to the codec library.
#ifndef LG_RASTER_IMAGE_H
#define LG_RASTER_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lossy_gray/codec.h"

namespace lossy_gray {

// One raster frame file held in memory, as enc3d reads it (run-length bodies, padded rows and gray
// colormaps included). A frame whose declared size lies outside 1x1 to max_side x max_side comes back
// with that size and no samples; failures are thrown with the programs' messages, naming `name`
// (kind raster_header when the file is shorter than its header).
struct Raster_Image {
  int width = 0;
  int height = 0;
  int depth = 8;                 // 8 or 16
  std::vector<uint16_t> samples; // width * height, row by row
};
Raster_Image parse_raster_frame(const unsigned char *data, size_t size, const std::string &name);

} // namespace lossy_gray

#endif
