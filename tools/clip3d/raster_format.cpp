// Raster frame parsing on bytes, with every length checked against the file.
#include "raster_format.h"

#include "clip_error.h"
#include "sample_bytes.h"
#include "video_format.h"

namespace clip3d {

namespace {

// Turns the bytes of one raster frame into a gray image. The header is read as big-endian 32-bit
// words that give the size, the depth and the length of a map, which is skipped to reach the
// samples. All fields are checked before any sample is converted.
constexpr uint32_t raster_magic = 0x59a66a95;
constexpr size_t header_bytes = 32;

// The caller must know that the word lies inside the bytes; Parse_Raster tests the length before
// its first call.
uint32_t Word(const std::string &b, size_t index) {
  const auto *p = reinterpret_cast<const unsigned char *>(b.data()) + 4 * index;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

} // namespace

Gray_Image Parse_Raster(const std::string &bytes, const std::string &name) {
  if (bytes.size() < header_bytes || Word(bytes, 0) != raster_magic)
    throw File_Error(name, "not a raster frame (bad header)");
  const uint32_t width = Word(bytes, 1), height = Word(bytes, 2), depth = Word(bytes, 3);
  const uint32_t map_length = Word(bytes, 7);
  if (width < 1 || height < 1 || width > max_frame_side || height > max_frame_side)
    throw File_Error(name, "raster frame size " + std::to_string(width) + "x" + std::to_string(height) +
                               " is outside 1x1 to 8192x8192");
  if (depth != 8 && depth != 16)
    throw File_Error(name, "raster depth " + std::to_string(depth) + " is not supported (8 or 16)");
  const size_t bytes_per_sample = depth / 8;
  // The limits above keep this small: 8192 x 8192 x 2 is 134217728 bytes.
  const size_t want = size_t{width} * height * bytes_per_sample;
  // The map is tested first so that the subtraction after it cannot wrap. A 100-byte file has 68
  // bytes after the header, so a map length of 80 stops here.
  if (map_length > bytes.size() - header_bytes || bytes.size() - header_bytes - map_length < want)
    throw File_Error(name, "raster frame cut short");
  if (bytes.size() - header_bytes - map_length > want)
    throw File_Error(name, "raster frame holds more samples than its size");
  Gray_Image image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.depth = static_cast<int>(depth);
  Samples_From_Bytes(bytes.substr(header_bytes + map_length), static_cast<int>(bytes_per_sample), Byte_Order::big,
                     &image.samples);
  return image;
}

} // namespace clip3d
