// Raster frame files as enc3d and dec3d use them: frame names, a group of frames read into a
// lossy_gray::Group (each file parsed by raster_frame.cpp), and frames written with their header.
#include "raster_sequence.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "failure_report.h"
#include "raster_frame.h"

namespace lossy_gray::detail {

namespace {

// Turns numbered raster files into a lossy_gray::Group, and pixel arrays back into files. Reading
// builds a name, loads the bytes, parses the header and then the pixels; the byte vector has to
// outlive the parsed frame, which points into it. Writing opens the file twice:
// Write_Raster_Header creates it and Write_Raster_Frame appends the pixels, so the header has to
// come first. Errors leave as exceptions whose kind depends on the step that failed.
const char *const W_MSG = "< Image_BW > cannot write to file";
const char *const M_MSG = "< Image_QUARVEL >";

constexpr int Gray_Ramp_Bytes = 256;

// Shifts make the byte order independent of the host: 0x59a66a95 is stored as 59 a6 6a 95.
void Put_Big_Endian(uint32_t v, unsigned char *b) {
  b[0] = static_cast<unsigned char>(v >> 24);
  b[1] = static_cast<unsigned char>(v >> 16);
  b[2] = static_cast<unsigned char>(v >> 8);
  b[3] = static_cast<unsigned char>(v);
}

[[noreturn]] void Out_Of_Memory() {
  throw lossy_gray::Error(lossy_gray::Error::Kind::out_of_memory, "insufficient memory.", M_MSG);
}

// A frame's pixel bytes as they go to the file.
std::unique_ptr<unsigned char[]> New_Frame_Buffer(size_t n) {
  // The nothrow form returns null instead of throwing std::bad_alloc, so the failure can carry the
  // out_of_memory kind and its origin text.
  std::unique_ptr<unsigned char[]> b(new (std::nothrow) unsigned char[n]);
  if (!b) Out_Of_Memory();
  return b;
}

// Closes f before throwing, since no owner object does; f is null when the open itself failed.
[[noreturn]] void Raster_Write_Failure(FILE *f, const std::string &text) {
  if (f != nullptr) std::fclose(f);
  throw lossy_gray::Error(lossy_gray::Error::Kind::raster_write, text);
}

} // namespace

std::string Frame_Name(const char *keyword, const char *infix, int frame) {
  // Room for any file name the system accepts; longer names are refused.
  char name[PATH_MAX];
  // snprintf returns the length the full name needs without its terminator, so n equal to the
  // buffer size already means a cut name. Keyword "f" with frame 7 gives "f007", with frame 1000
  // "f1000".
  const int n = std::snprintf(name, sizeof name, "%s%s%03d", keyword, infix, frame);
  if (n < 0 || n >= static_cast<int>(sizeof name)) Fail("< Image_BW > file name is too long");
  return name;
}

Frame_Size Read_Frame_Size(const char *keyword, int frame) {
  const std::string name = Frame_Name(keyword, "", frame);
  const std::vector<unsigned char> file = Read_Frame_File(name.c_str());
  // Bytes per pixel 0 matches no depth, so both 8-bit and 16-bit frames pass.
  const Raster_Frame header = Parse_Raster_Header(file.data(), file.size(), name, 0);
  return {header.width, header.height};
}

void Read_Raster_Frame(const std::string &name, int bytes, int width, int height, const char *whose, uint16_t *out) {
  const std::vector<unsigned char> file = Read_Frame_File(name.c_str());
  const Raster_Frame frame = Parse_Raster_Header(file.data(), file.size(), name, bytes);
  Check_Frame_Size(frame, width, height, whose);
  Parse_Raster_Pixels(frame, bytes, out);
}

lossy_gray::Group Read_Raster_Group(const char *keyword, int first, int bytes,
                                    const std::function<void(int, int)> &first_frame_read) {
  const std::string name = Frame_Name(keyword, "", first);
  const std::vector<unsigned char> file = Read_Frame_File(name.c_str());
  const Raster_Frame frame = Parse_Raster_Header(file.data(), file.size(), name, bytes);
  first_frame_read(frame.width, frame.height);
  lossy_gray::Group group;
  try {
    // The samples are allocated here, after the callback has had its chance to throw on the size.
    group = lossy_gray::Group(frame.width, frame.height, bytes);
  } catch (const std::bad_alloc &) {
    Out_Of_Memory();
  }
  Parse_Raster_Pixels(frame, bytes, group.frame(0));
  // Frame 0 came from the bytes already loaded, so the loop starts at 1 and holds the other 15
  // files to its size.
  for (int n = 1; n < lossy_gray::group_frames; ++n)
    Read_Raster_Frame(Frame_Name(keyword, "", first + n), bytes, group.width, group.height, "the first frame's",
                      group.frame(n));
  return group;
}

std::array<unsigned char, Raster_Header_Bytes> Raster_Header(int width, int height, int depth) {
  // The length word is 32 bits in the file; wider products keep their low 32 bits.
  const int64_t area = static_cast<int64_t>(width) * height;
  int64_t length = area;
  int maptype = 0;
  int maplength = 0;
  if (depth == 8) {
    maptype = 1;
    maplength = 3 * Gray_Ramp_Bytes;
  } else if (depth == 16) {
    // The length counts pixel bytes without the colormap: 512 x 512 gives 262144 at depth 8 and
    // 524288 here.
    length = area * 2;
  } else if (depth == 24) {
    length = area * 3;
  }
  const uint32_t words[8] = {Raster_Magic,
                             static_cast<uint32_t>(width),
                             static_cast<uint32_t>(height),
                             static_cast<uint32_t>(depth),
                             static_cast<uint32_t>(length),
                             1,
                             static_cast<uint32_t>(maptype),
                             static_cast<uint32_t>(maplength)};
  std::array<unsigned char, Raster_Header_Bytes> b;
  for (int i = 0; i < 8; ++i) Put_Big_Endian(words[i], b.data() + 4 * i);
  return b;
}

void Write_Raster_Header(const char *file_name, const unsigned char *header) {
  FILE *f = std::fopen(file_name, "wb");
  if (f == nullptr) Raster_Write_Failure(nullptr, std::string("write_ras: can't open ") + file_name + " for writing\n");
  // Each part is flushed so that a device that refuses data is caught at the part it refused.
  if (std::fwrite(header, 1, Raster_Header_Bytes, f) != static_cast<size_t>(Raster_Header_Bytes) || std::fflush(f) != 0)
    Raster_Write_Failure(f, std::string("write_ras: can't write header to ") + file_name + "\n");
  // Bytes 24 to 27 are word 6, the map type, tested for nonzero in any byte.
  const bool colormap = header[24] != 0 || header[25] != 0 || header[26] != 0 || header[27] != 0;
  if (colormap) {
    unsigned char ramp[Gray_Ramp_Bytes];
    for (int i = 0; i < Gray_Ramp_Bytes; ++i) ramp[i] = static_cast<unsigned char>(i);
    // The same ramp goes out as red, green and blue, 768 bytes matching the map length word, so
    // depth-8 pixels start at offset 32 + 768 = 800.
    for (int colour = 0; colour < 3; ++colour) {
      if (std::fwrite(ramp, 1, Gray_Ramp_Bytes, f) != static_cast<size_t>(Gray_Ramp_Bytes) ||
          std::fflush(f) != 0)
        Raster_Write_Failure(f, std::string("write_ras: can't write colormap to ") + file_name + "(gray)\n");
    }
  }
  std::fclose(f);
}

void Write_Raster_Frame(const char *file_name, int width, int height, int bytes, const uint16_t *pixels) {
  // As described: a depth-8 header only for 1-byte pixels, two bytes per pixel only for 2-byte ones.
  const int depth = bytes == 1 ? 8 : 16;
  const int b = bytes == 2 ? 2 : 1;
  Write_Raster_Header(file_name, Raster_Header(width, height, depth).data());
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Rows are written without padding: a 3 x 2 frame of 1-byte pixels takes 6 bytes, not 8, and
  // Parse_Raster_Pixels takes either length.
  const size_t frame_bytes = count * static_cast<size_t>(b);
  std::unique_ptr<unsigned char[]> px = New_Frame_Buffer(frame_bytes);
  unsigned char *p = px.get();
  for (size_t i = 0; i < count; ++i) {
    if (b == 2) {
      *p++ = static_cast<unsigned char>(pixels[i] >> 8);
      *p++ = static_cast<unsigned char>(pixels[i] & 0xff);
    } else {
      *p++ = static_cast<unsigned char>(pixels[i]);
    }
  }
  // The pixels are appended after the header and colormap just written.
  FILE *f = std::fopen(file_name, "a+");
  if (f == nullptr) Fail(W_MSG);
  const bool written = std::fwrite(px.get(), 1, frame_bytes, f) == frame_bytes;
  // fclose comes first in the test so that the file is closed even after a short write; it also
  // reports buffered bytes that could not be flushed.
  if (std::fclose(f) != 0 || !written) Fail(W_MSG);
}

} // namespace lossy_gray::detail
