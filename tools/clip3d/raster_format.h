// Raster frame files as enc3d reads them: a 32-byte big-endian header, a colormap that is skipped, and
// width x height samples of 1 byte (depth 8) or 2 bytes big-endian (depth 16), nothing after them.
#ifndef CLIP3D_RASTER_FORMAT_H
#define CLIP3D_RASTER_FORMAT_H

#include "gray_image.h"

namespace clip3d {

Gray_Image Parse_Raster(const std::string &bytes, const std::string &name);

} // namespace clip3d

#endif
