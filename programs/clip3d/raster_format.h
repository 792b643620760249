// Raster frame files as enc3d reads them, parsed by the library's frame parser: depth 8 or 16 (the
// depth the file declares), sizes up to 8192x8192.
#ifndef CLIP3D_RASTER_FORMAT_H
#define CLIP3D_RASTER_FORMAT_H

#include "gray_image.h"

namespace clip3d {

Gray_Image Parse_Raster(const std::string &bytes, const std::string &name);

} // namespace clip3d

#endif
