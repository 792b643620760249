// One raster frame file held in memory: its header checked (magic number, type, depth against the bytes
// per pixel asked for, colormap), and its pixels taken out of the forms other tools write (run-length
// coded bodies, odd-width rows padded to 16 bits, gray colormaps other than the identity). The file
// routines of raster_sequence.cpp read a file's bytes and parse them here; the fuzz harness parses bytes.
#ifndef LG_RASTER_FRAME_H
#define LG_RASTER_FRAME_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lossy_gray::detail {

// The first word of every raster file, and the size of its header (eight 32-bit words).
constexpr uint32_t Raster_Magic = 0x59a66a95;
constexpr int Raster_Header_Bytes = 32;

struct Raster_Frame {
  std::string name;                 // the file's name, for messages
  const unsigned char *data = nullptr; // the whole file
  size_t size = 0;
  int width = 0;
  int height = 0;
  int depth = 0;
  bool run_length = false;          // type 2: the body is run-length coded
  size_t body = 0;                  // offset of the pixel data, after the colormap
  std::vector<uint16_t> gray_map;   // value of each index; empty when the pixels are the values
};

// Checks the header of the frame file data[0..size) for `bytes` bytes per pixel (0, or any value other
// than 1 and 2, leaves the depth unmatched: the caller refuses such a count itself). Fails with the
// raster_header kind when the file is shorter than its header, and with a message naming `name` for a
// wrong magic number, a type or depth that is not read, or a colour or malformed colormap. A colormap
// longer than the file is left to the pixel reading, as a missing pixel.
Raster_Frame Parse_Raster_Header(const unsigned char *data, size_t size, const std::string &name, int bytes);

// The frame's width * height values, row by row, into out. The body holds exactly the pixels, with or
// without 16-bit row padding (after undoing the run-length code); fewer bytes fail with "< Image_BW >
// cannot read from file", more with "< Image_BW > larger than specified dimension".
void Parse_Raster_Pixels(const Raster_Frame &frame, int bytes, uint16_t *out);

// Refuses a frame whose size differs from width x height, naming it and `whose` size that is ("the first
// frame's").
void Check_Frame_Size(const Raster_Frame &frame, int width, int height, const char *whose);

// The frame file's bytes, at most as many as a frame its header can describe may need, plus one more
// when the file goes on beyond that; "< Image_BW > cannot read from file" when it cannot be opened.
std::vector<unsigned char> Read_Frame_File(const char *name);

} // namespace lossy_gray::detail

#endif
