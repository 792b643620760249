// The volume's raster routines (raster_volume.h), on imageio/'s frame parsing.
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "raster_frame.h"
#include "raster_sequence.h"
#include "raster_volume.h"

namespace lossy_gray::detail {

namespace {

const char *const M_MSG = "< Image_QUARVEL >";

int32_t From_Big_Endian(const unsigned char *b) {
  const uint32_t u = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  return static_cast<int32_t>(u);
}

static_assert(sizeof(rasterfile) == Raster_Header_Bytes, "the record is the file's header as it lies");

} // namespace

void Frame_File_Name(char *file_name, const char *keyword, const char *infix, int frame) {
  const std::string name = Frame_Name(keyword, infix, frame);
  std::memcpy(file_name, name.c_str(), name.size() + 1);
}

void Raster_Volume::mk_f_name(const char *keyword, char *file_name, int frame) {
  Frame_File_Name(file_name, keyword, "", frame);
}

rasterfile Raster_Volume::make_header(int hor, int ver, int depth) {
  // The record keeps the words in file byte order, as they lie in the file.
  const auto bytes = Raster_Header(hor, ver, depth);
  rasterfile h;
  std::memcpy(&h, bytes.data(), Raster_Header_Bytes);
  return h;
}

void Raster_Volume::write_ras(const char *filename, rasterfile header) {
  unsigned char b[Raster_Header_Bytes];
  std::memcpy(b, &header, Raster_Header_Bytes);
  Write_Raster_Header(filename, b);
}

void Raster_Volume::read_header(FILE *f, rasterfile *rh) {
  unsigned char b[Raster_Header_Bytes];
  if (std::fread(b, 1, Raster_Header_Bytes, f) != static_cast<size_t>(Raster_Header_Bytes)) {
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

int Raster_Volume::load_colormap(FILE *f, rasterfile *rh) {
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

Image_Coord Raster_Volume::Read_dim(Image_BW &v, const char *keyword, int first_f, int last_f) {
  v.first = first_f;
  v.last = last_f;
  v.NofFrames = last_f - first_f + 1;
  char name[File_Name_Size];
  mk_f_name(keyword, name, first_f);
  const std::vector<unsigned char> file = Read_Frame_File(name);
  const Raster_Frame frame = Parse_Raster_Header(file.data(), file.size(), name, 0);
  return {frame.width, frame.height, v.NofFrames};
}

void Raster_Volume::read_sequence(Image_BW &v, const char *keyword, int b, Kernels kernels) {
  v.mean = 0;
  char name[File_Name_Size];
  std::unique_ptr<uint16_t[]> px;
  size_t pixels = 0;
  for (int n = 0; n < v.NofFrames; ++n) {
    mk_f_name(keyword, name, n + v.first);
    const std::vector<unsigned char> file = Read_Frame_File(name);
    const Raster_Frame frame = Parse_Raster_Header(file.data(), file.size(), name, b);
    if (n == 0) {
      v.start_pixels({frame.width, frame.height, v.last - v.first + 1}, b);
      pixels = static_cast<size_t>(v.dim.x) * static_cast<size_t>(v.dim.y);
      // The fast form keeps every frame's pixels and places them all in one sweep of the volume; the
      // plain one places each frame as it is read, sweeping the volume once per frame.
      const size_t frames = kernels == Kernels::fast ? static_cast<size_t>(v.NofFrames) : 1;
      px.reset(new (std::nothrow) uint16_t[pixels * frames]);
      Test_Pointer(px.get(), M_MSG);
    } else {
      Check_Frame_Size(frame, v.dim.x, v.dim.y, "the first frame's");
    }
    if (kernels == Kernels::fast) {
      Parse_Raster_Pixels(frame, b, px.get() + static_cast<size_t>(n) * pixels);
      continue;
    }
    Parse_Raster_Pixels(frame, b, px.get());
    // x is the outer loop so that the volume (z fastest) is walked with the smaller stride.
    for (int x = 0; x < v.dim.x; ++x) {
      const uint16_t *p = px.get() + x;
      for (int y = 0; y < v.dim.y; ++y, p += v.dim.x) v(x, y, n) = static_cast<Pel_Type>(*p);
    }
    v.extend(n);
  }
  if (kernels == Kernels::fast) v.place_frames(px.get());
}

} // namespace lossy_gray::detail
