// Test helpers that build raster frame files from pixel values, independently of the project's own
// writer, so that tests can compare its reading and writing against them.
//
// Values are given row by row from the top row, each row left to right: values[y * width + x].
// A frame is 1 or 2 bytes per pixel; 2-byte values are written big-endian, 1-byte values keep their low
// byte. With `colormap` the header has map type 1 and length 768 and the gray ramp 0..255 (three times)
// follows it; without, map type 0 and length 0 and the pixels follow the 32-byte header directly.
//
// Typical use:
//   Write_Raster_Sequence(dir + "/seq", 1, 64, 64, 1, {Test_Pattern(64, 64, 0, 255)});  // seq001
//   Write_Raster_Frame(dir + "/one", 70, 65, 2, values, false);
//   std::string bytes = Raster_Bytes(64, 64, 1, values);  // what the project's writer must produce
#ifndef LG_TEST_RASTER_FIXTURE_H
#define LG_TEST_RASTER_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

// The eight header words as numbers; Header_Bytes writes them big-endian.
struct Raster_Header_Words {
  uint32_t magic = 0x59a66a95;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 8;
  uint32_t length = 0;
  uint32_t type = 1;
  uint32_t maptype = 0;
  uint32_t maplength = 0;
};

// The header the project writes for this frame: depth 8 or 16, length width*height*bytes, type 1, and
// map type 1 / length 768 with a colormap, 0 / 0 without.
Raster_Header_Words Standard_Header(int width, int height, int bytes, bool colormap);

std::string Big_Endian_32(uint32_t v);
std::string Header_Bytes(const Raster_Header_Words &h);  // 32 bytes
std::string Gray_Colormap();                              // 768 bytes: 0..255 three times
std::string Pixel_Bytes(const std::vector<unsigned> &values, int bytes);

// Whole file: Standard_Header, the colormap when asked for, the pixels.
std::string Raster_Bytes(int width, int height, int bytes, const std::vector<unsigned> &values,
                         bool colormap = true);
void Write_Raster_Frame(const std::string &path, int width, int height, int bytes,
                        const std::vector<unsigned> &values, bool colormap = true);

// "%s%03d", as the programs name frames.
std::string Frame_Name(const std::string &keyword, int frame);

// Writes frames[i] as keyword + "%03d" of first + i.
void Write_Raster_Sequence(const std::string &keyword, int first, int width, int height, int bytes,
                           const std::vector<std::vector<unsigned>> &frames, bool colormap = true);

// Pixel values that differ between neighbours, rows, columns and frames, all within 0..max_value.
std::vector<unsigned> Test_Pattern(int width, int height, int frame, unsigned max_value);

#endif
