// Raster frame files: big-endian headers, colormap skipping, frame names, reading a whole sequence of
// frames into Image_BW (each file parsed by raster_frame.cpp), and writing one frame.
#include "raster_sequence.h"

#include <vector>

#include "raster_frame.h"
#include "volume.h"

#include <cstring>
#include <string>
#include <memory>
#include <new>

namespace lossy_gray::detail {

namespace {

const char *const W_MSG = "< Image_BW > cannot write to file";
const char *const M_MSG = "< Image_QUARVEL >";

constexpr int32_t Raster_Magic = 0x59a66a95;
constexpr int Header_Bytes = 32;
constexpr int Gray_Ramp_Bytes = 256;

int32_t From_Big_Endian(const unsigned char *b) {
  const uint32_t u = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  return static_cast<int32_t>(u);
}

// The word whose bytes in memory are v's big-endian bytes.
int32_t To_File_Order(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  const unsigned char b[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                              static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
  int32_t w;
  std::memcpy(&w, b, 4);
  return w;
}

// The header record as it lies in the file (its words are kept in file byte order).
void Header_To_Bytes(const rasterfile &h, unsigned char *out) {
  const int32_t words[8] = {h.ras_magic,  h.ras_width, h.ras_height,  h.ras_depth,
                            h.ras_length, h.ras_type,  h.ras_maptype, h.ras_maplength};
  std::memcpy(out, words, Header_Bytes);
}

// A frame's pixel bytes: allocated once per sequence and reused for every frame.
std::unique_ptr<unsigned char[]> New_Frame_Buffer(size_t n) {
  std::unique_ptr<unsigned char[]> b(new (std::nothrow) unsigned char[n]);
  Test_Pointer(b.get(), M_MSG);
  return b;
}

} // namespace

void Frame_File_Name(char *file_name, const char *keyword, const char *infix, int frame) {
  const int n = std::snprintf(file_name, File_Name_Size, "%s%s%03d", keyword, infix, frame);
  if (n < 0 || n >= File_Name_Size) Error("< Image_BW > file name is too long");
}

std::string Frame_Name(const char *keyword, const char *infix, int frame) {
  char name[File_Name_Size];
  Frame_File_Name(name, keyword, infix, frame);
  return name;
}

void Image_BW::mk_f_name(const char *keyword, char *file_name, int frame) {
  Frame_File_Name(file_name, keyword, "", frame);
}

void Image_BW::read_header(FILE *f, rasterfile *rh) {
  unsigned char b[Header_Bytes];
  if (std::fread(b, 1, Header_Bytes, f) != static_cast<size_t>(Header_Bytes)) {
    std::fclose(f);
    throw lossy_gray::Error(lossy_gray::Error::Kind::raster_header, "Error: In Reading Header");
  }
  // Magic, depth, length and type are neither converted nor checked: they stay as in the file.
  std::memcpy(&rh->ras_magic, b + 0, 4);
  rh->ras_width = From_Big_Endian(b + 4);
  rh->ras_height = From_Big_Endian(b + 8);
  std::memcpy(&rh->ras_depth, b + 12, 4);
  std::memcpy(&rh->ras_length, b + 16, 4);
  std::memcpy(&rh->ras_type, b + 20, 4);
  rh->ras_maptype = From_Big_Endian(b + 24);
  rh->ras_maplength = From_Big_Endian(b + 28);
}

int Image_BW::load_colormap(FILE *f, rasterfile *rh) {
  if (rh->ras_maptype == 0) return rh->ras_maplength == 0 ? 0 : -1;
  if (rh->ras_maplength <= 0) return -1;
  unsigned char discard[4096];
  long remaining = rh->ras_maplength;
  while (remaining > 0) {
    const size_t want = remaining < static_cast<long>(sizeof discard) ? static_cast<size_t>(remaining)
                                                                        : sizeof discard;
    const size_t got = std::fread(discard, 1, want, f);
    remaining -= static_cast<long>(got);
    if (got != want) return -1;
  }
  return rh->ras_maplength;
}

rasterfile Image_BW::make_header(int hor, int ver, int depth) {
  // The length word is 32 bits in the file; wider products keep their low 32 bits.
  const int64_t area = static_cast<int64_t>(hor) * ver;
  int64_t length = area;
  int maptype = 0;
  int maplength = 0;
  if (depth == 8) {
    maptype = 1;
    maplength = 3 * Gray_Ramp_Bytes;
  } else if (depth == 16) {
    length = area * 2;
  } else if (depth == 24) {
    length = area * 3;
  }
  rasterfile h;
  h.ras_magic = To_File_Order(Raster_Magic);
  h.ras_width = To_File_Order(hor);
  h.ras_height = To_File_Order(ver);
  h.ras_depth = To_File_Order(depth);
  h.ras_length = To_File_Order(static_cast<int32_t>(static_cast<uint32_t>(length)));
  h.ras_type = To_File_Order(1);
  h.ras_maptype = To_File_Order(maptype);
  h.ras_maplength = To_File_Order(maplength);
  return h;
}

namespace {

[[noreturn]] void Raster_Write_Failure(FILE *f, const std::string &text) {
  if (f != nullptr) std::fclose(f);
  throw lossy_gray::Error(lossy_gray::Error::Kind::raster_write, text);
}

} // namespace

void Image_BW::write_ras(const char *filename, rasterfile header) {
  FILE *f = std::fopen(filename, "wb");
  if (f == nullptr) Raster_Write_Failure(nullptr, std::string("write_ras: can't open ") + filename + " for writing\n");
  unsigned char b[Header_Bytes];
  Header_To_Bytes(header, b);
  // Each part is flushed so that a device that refuses data is caught at the part it refused.
  if (std::fwrite(b, 1, Header_Bytes, f) != static_cast<size_t>(Header_Bytes) || std::fflush(f) != 0)
    Raster_Write_Failure(f, std::string("write_ras: can't write header to ") + filename + "\n");
  if (header.ras_maptype != 0) {
    unsigned char ramp[Gray_Ramp_Bytes];
    for (int i = 0; i < Gray_Ramp_Bytes; ++i) ramp[i] = static_cast<unsigned char>(i);
    for (int colour = 0; colour < 3; ++colour) {
      if (std::fwrite(ramp, 1, Gray_Ramp_Bytes, f) != static_cast<size_t>(Gray_Ramp_Bytes) ||
          std::fflush(f) != 0)
        Raster_Write_Failure(f, std::string("write_ras: can't write colormap to ") + filename + "(gray)\n");
    }
  }
  std::fclose(f);
}

Image_Coord Image_BW::Read_dim(const char *keyword, int first_f, int last_f) {
  first = first_f;
  last = last_f;
  NofFrames = last_f - first_f + 1;
  char name[File_Name_Size];
  mk_f_name(keyword, name, first_f);
  const std::vector<unsigned char> file = Read_Frame_File(name);
  const Raster_Frame frame = Parse_Raster_Header(file.data(), file.size(), name, 0);
  return {frame.width, frame.height, last - first + 1};
}

Frame_Size Read_Frame_Size(const char *keyword, int frame) {
  const std::string name = Frame_Name(keyword, "", frame);
  const std::vector<unsigned char> file = Read_Frame_File(name.c_str());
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
    group = lossy_gray::Group(frame.width, frame.height, bytes);
  } catch (const std::bad_alloc &) {
    Test_Pointer(nullptr, M_MSG);
  }
  Parse_Raster_Pixels(frame, bytes, group.frame(0));
  for (int n = 1; n < lossy_gray::group_frames; ++n)
    Read_Raster_Frame(Frame_Name(keyword, "", first + n), bytes, group.width, group.height, "the first frame's",
                      group.frame(n));
  return group;
}

void Image_BW::read_sequence(const char *keyword, int b, Kernels kernels) {
  mean = 0;
  char name[File_Name_Size];
  std::unique_ptr<uint16_t[]> px;
  size_t pixels = 0;
  for (int n = 0; n < NofFrames; ++n) {
    mk_f_name(keyword, name, n + first);
    const std::vector<unsigned char> file = Read_Frame_File(name);
    const Raster_Frame frame = Parse_Raster_Header(file.data(), file.size(), name, b);
    if (n == 0) {
      start_pixels({frame.width, frame.height, last - first + 1}, b);
      pixels = static_cast<size_t>(dim.x) * static_cast<size_t>(dim.y);
      // The fast form keeps every frame's pixels and places them all in one sweep of the volume; the
      // plain one places each frame as it is read, sweeping the volume once per frame.
      const size_t frames = kernels == Kernels::fast ? static_cast<size_t>(NofFrames) : 1;
      px.reset(new (std::nothrow) uint16_t[pixels * frames]);
      Test_Pointer(px.get(), M_MSG);
    } else {
      Check_Frame_Size(frame, dim.x, dim.y, "the first frame's");
    }
    if (kernels == Kernels::fast) {
      Parse_Raster_Pixels(frame, b, px.get() + static_cast<size_t>(n) * pixels);
      continue;
    }
    Parse_Raster_Pixels(frame, b, px.get());
    // x is the outer loop so that the volume (z fastest) is walked with the smaller stride.
    for (int x = 0; x < dim.x; ++x) {
      const uint16_t *p = px.get() + x;
      for (int y = 0; y < dim.y; ++y, p += dim.x) (*this)(x, y, n) = static_cast<Pel_Type>(*p);
    }
    extend(n);
  }
  if (kernels == Kernels::fast) place_frames(px.get());
}

void Write_Raster_Frame(const char *file_name, int width, int height, int bytes, const uint16_t *pixels) {
  // As described: a depth-8 header only for 1-byte pixels, two bytes per pixel only for 2-byte ones.
  const int depth = bytes == 1 ? 8 : 16;
  const int b = bytes == 2 ? 2 : 1;
  Image_BW::write_ras(file_name, Image_BW::make_header(width, height, depth));
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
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
  // The pixels are appended after the header and colormap that write_ras has just written.
  FILE *f = std::fopen(file_name, "a+");
  if (f == nullptr) Error(W_MSG);
  const bool written = std::fwrite(px.get(), 1, frame_bytes, f) == frame_bytes;
  if (std::fclose(f) != 0 || !written) Error(W_MSG);
}

} // namespace lossy_gray::detail
