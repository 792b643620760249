// A group of raster frame files (keyword + number) read into a lossy_gray::Group, single frames read
// and written, and the frame names: what enc3d and dec3d do with frame files.
#ifndef LG_RASTER_SEQUENCE_H
#define LG_RASTER_SEQUENCE_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "lossy_gray/codec.h"
#include "raster_frame.h"

namespace lossy_gray::detail {

// keyword + infix + frame number of at least three digits ("%s%s%03d"); fails with "< Image_BW > file
// name is too long" when the system could not open such a name.
std::string Frame_Name(const char *keyword, const char *infix, int frame);

struct Frame_Size {
  int width;
  int height;
};
// The size in the header of frame `frame` of keyword, from its header alone.
Frame_Size Read_Frame_Size(const char *keyword, int frame);

// The 16 frames first, first + 1, ... of keyword at `bytes` per pixel, each checked as it is read.
// first_frame_read(width, height) runs once the first frame is parsed, before anything is allocated for
// the group, so that a caller refuses a size it cannot take before the other frames are read.
lossy_gray::Group Read_Raster_Group(const char *keyword, int first, int bytes,
                                    const std::function<void(int, int)> &first_frame_read);

// Frame file `name` at `bytes` per pixel, which must be width x height (else refused naming `whose`
// size that is), into out (width * height values).
void Read_Raster_Frame(const std::string &name, int bytes, int width, int height, const char *whose, uint16_t *out);

// The header of a frame of width x height at `depth` bits (8: with the gray colormap, which
// Write_Raster_Header then writes after it; 16; 24), its eight words big-endian.
std::array<unsigned char, Raster_Header_Bytes> Raster_Header(int width, int height, int depth);
// Creates the frame file with the header and, when its map type word is nonzero, the gray colormap.
// Failures have the kind raster_write ("write_ras: can't ...").
void Write_Raster_Header(const char *file_name, const unsigned char *header);

// Writes one frame file: header (depth 8 with a gray ramp for 1-byte pixels, 16 for 2-byte pixels),
// then the pixels row by row.
void Write_Raster_Frame(const char *file_name, int width, int height, int bytes, const uint16_t *pixels);

} // namespace lossy_gray::detail

#endif
