// Raster frames through the library's own frame parser (run-length bodies, padded rows and colormaps
// included), with the size bounded as clip3d bounds every input and each failure named by file.
#include "raster_format.h"

#include "clip_error.h"
#include "lossy_gray/codec.h"
#include "raster_image.h"
#include "video_format.h"

namespace clip3d {

namespace {

// The library's message in clip3d's "NAME: reason" form.
Clip_Error Named(const std::string &name, std::string message) {
  const std::string tag = "< Image_BW > ";
  if (message.compare(0, tag.size(), tag) == 0) message.erase(0, tag.size());
  if (message.compare(0, name.size() + 1, name + " ") == 0) message.erase(0, name.size() + 1);
  return File_Error(name, "raster frame: " + message);
}

} // namespace

Gray_Image Parse_Raster(const std::string &bytes, const std::string &name) {
  const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
  try {
    lossy_gray::Raster_Image frame = lossy_gray::parse_raster_frame(data, bytes.size(), name);
    if (frame.width < 1 || frame.height < 1 || frame.width > max_frame_side || frame.height > max_frame_side)
      throw File_Error(name, "raster frame size " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                                 " is outside 1x1 to 8192x8192");
    Gray_Image image;
    image.width = frame.width;
    image.height = frame.height;
    image.depth = frame.depth;
    image.samples = std::move(frame.samples);
    return image;
  } catch (const lossy_gray::Error &e) {
    if (e.kind() == lossy_gray::Error::Kind::raster_header) throw File_Error(name, "raster frame header cut short");
    throw Named(name, e.what());
  }
}

} // namespace clip3d
