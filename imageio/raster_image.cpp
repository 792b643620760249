// Raster frame reading for the programs: one frame file in memory, parsed as enc3d parses it.
#include "raster_image.h"

#include "raster_frame.h"

namespace lossy_gray {
using namespace detail;

Raster_Image parse_raster_frame(const unsigned char *data, size_t size, const std::string &name) {
  // Bytes per pixel 0: any depth the parser reads, 8 or 16.
  const Raster_Frame frame = Parse_Raster_Header(data, size, name, 0);
  Raster_Image image;
  image.width = frame.width;
  image.height = frame.height;
  image.depth = frame.depth;
  if (frame.width < 1 || frame.height < 1 || frame.width > max_side || frame.height > max_side) return image;
  image.samples.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
  Parse_Raster_Pixels(frame, frame.depth / 8, image.samples.data());
  return image;
}

} // namespace lossy_gray
