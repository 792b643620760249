// Raster frame files built byte by byte from pixel values, for tests.
#include "raster_fixture.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

// Builds raster frames as byte strings and writes them to disk, singly or as numbered sequences.
// The header words are filled from the frame's shape, serialised, then followed by the optional
// colormap and the pixels. Files go through the same builder as the in-memory form, so both have
// identical bytes for the same arguments. The length word counts pixel bytes alone: 70 x 65 at 2
// bytes gives 9100, with or without a colormap.
Raster_Header_Words Standard_Header(int width, int height, int bytes, bool colormap) {
  Raster_Header_Words h;
  h.width = static_cast<uint32_t>(width);
  h.height = static_cast<uint32_t>(height);
  h.depth = bytes == 2 ? 16 : 8;
  h.length = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * static_cast<uint32_t>(bytes);
  h.maptype = colormap ? 1 : 0;
  h.maplength = colormap ? 768 : 0;
  return h;
}

std::string Big_Endian_32(uint32_t v) {
  std::string s(4, '\0');
  // The shifts run 24, 16, 8, 0, so 320 (0x140) becomes 00 00 01 40 whatever the host's byte
  // order.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
  return s;
}

std::string Header_Bytes(const Raster_Header_Words &h) {
  return Big_Endian_32(h.magic) + Big_Endian_32(h.width) + Big_Endian_32(h.height) +
         Big_Endian_32(h.depth) + Big_Endian_32(h.length) + Big_Endian_32(h.type) +
         Big_Endian_32(h.maptype) + Big_Endian_32(h.maplength);
}

std::string Gray_Colormap() {
  std::string map;
  // The three ramps follow one another whole instead of being interleaved per entry.
  for (int colour = 0; colour < 3; ++colour)
    for (int i = 0; i < 256; ++i) map.push_back(static_cast<char>(i));
  return map;
}

std::string Pixel_Bytes(const std::vector<unsigned> &values, int bytes) {
  std::string s;
  s.reserve(values.size() * static_cast<size_t>(bytes));
  for (unsigned v : values) {
    // The high byte goes first: 0x1234 becomes 12 34 at 2 bytes, but only 34 at 1 byte.
    if (bytes == 2) s.push_back(static_cast<char>((v >> 8) & 0xff));
    s.push_back(static_cast<char>(v & 0xff));
  }
  return s;
}

std::string Raster_Bytes(int width, int height, int bytes, const std::vector<unsigned> &values,
                         bool colormap) {
  // A mismatch would give a file whose header disagrees with its pixel data, so it is refused
  // before anything is built.
  if (values.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    throw std::invalid_argument("Raster_Bytes: values do not match width x height");
  std::string s = Header_Bytes(Standard_Header(width, height, bytes, colormap));
  if (colormap) s += Gray_Colormap();
  return s + Pixel_Bytes(values, bytes);
}

void Write_Raster_Frame(const std::string &path, int width, int height, int bytes,
                        const std::vector<unsigned> &values, bool colormap) {
  const std::string s = Raster_Bytes(width, height, bytes, values, colormap);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Frame_Name(const std::string &keyword, int frame) {
  char number[16];
  // Three digits is a minimum width: 7 gives 007 and 1234 stays 1234.
  std::snprintf(number, sizeof number, "%03d", frame);
  return keyword + number;
}

void Write_Raster_Sequence(const std::string &keyword, int first, int width, int height, int bytes,
                           const std::vector<std::vector<unsigned>> &frames, bool colormap) {
  for (size_t i = 0; i < frames.size(); ++i)
    Write_Raster_Frame(Frame_Name(keyword, first + static_cast<int>(i)), width, height, bytes, frames[i],
                       colormap);
}

// Weights x, y, frame and x * y separately, then reduces the sum to the range. With max_value 255
// in frame 0, the pixel at x 1, y 0 is 7919 % 256 = 239 and the one at x 0, y 1 is 25. max_value
// must be below the largest unsigned value, as adding 1 to that would wrap the divisor to 0.
std::vector<unsigned> Test_Pattern(int width, int height, int frame, unsigned max_value) {
  std::vector<unsigned> v(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned h = static_cast<unsigned>(x) * 7919u + static_cast<unsigned>(y) * 104729u +
                         static_cast<unsigned>(frame) * 1299709u + static_cast<unsigned>(x * y) * 31u;
      v[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          h % (max_value + 1u);
    }
  return v;
}
