// Header checks, colormaps, run-length bodies and row padding of raster frame files in memory.
#include "raster_frame.h"

#include <algorithm>
#include <cstdio>

#include "failure_report.h"

namespace lossy_gray::detail {

namespace {

const char *const R_MSG = "< Image_BW > cannot read from file";
const char *const L_MSG = "< Image_BW > larger than specified dimension";

constexpr size_t Header_Bytes = Raster_Header_Bytes;
constexpr int Type_Old = 0, Type_Standard = 1, Type_Run_Length = 2, Type_Rgb = 3;
constexpr int Map_None = 0, Map_Equal_Rgb = 1;
constexpr unsigned char Run_Escape = 0x80;
// Sides beyond this are refused by the sizing of the volume; the file reading needs no more.
constexpr uint64_t Largest_Side = 16384;
// No pixel value can index a colormap of more entries.
constexpr uint64_t Longest_Map = 3 * 65536;

uint32_t Word(const unsigned char *b, int i) {
  b += 4 * i;
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

[[noreturn]] void Refuse(const std::string &name, const std::string &why) {
  const std::string text = "< Image_BW > " + name + " " + why;
  Fail(text.c_str());
}

// The values of a gray colormap other than the identity, or nothing for the identity; refuses a
// colour map. The map is three tables (red, green, blue) of equal length.
std::vector<uint16_t> Gray_Map(const unsigned char *map, size_t length, const std::string &name) {
  if (length % 3 != 0) Refuse(name, "has a colormap that is not three equal tables");
  const size_t n = length / 3;
  bool identity = true;
  std::vector<uint16_t> values(n);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char r = map[i], g = map[n + i], b = map[2 * n + i];
    if (r != g || g != b) Refuse(name, "has a colour colormap: only gray ones are read");
    values[i] = r;
    identity = identity && r == i;
  }
  if (identity) values.clear();
  return values;
}

// Bytes of one row as written: rows are padded to a whole number of 16-bit words.
size_t Padded_Row(size_t width, int bytes) { return (width * static_cast<size_t>(bytes) + 1) & ~size_t{1}; }

// Undoes the run-length code of [p, end): an escape byte followed by a count n, then (for n above 0) a
// value, stands for n + 1 copies of the value; escape and 0 stand for the escape byte itself. Decoding
// stops once the output is longer than `limit`, which is enough to know there is too much.
std::vector<unsigned char> Run_Length_Decode(const unsigned char *p, const unsigned char *end, size_t limit) {
  std::vector<unsigned char> out;
  out.reserve(limit + 1);
  while (p < end && out.size() <= limit) {
    const unsigned char c = *p++;
    if (c != Run_Escape) {
      out.push_back(c);
      continue;
    }
    if (p == end) Fail(R_MSG); // the code is cut inside a run
    const size_t count = *p++;
    if (count == 0) {
      out.push_back(Run_Escape);
      continue;
    }
    if (p == end) Fail(R_MSG);
    const unsigned char value = *p++;
    const size_t copies = std::min(count + 1, limit + 1 - out.size());
    out.insert(out.end(), copies, value);
  }
  return out;
}

} // namespace

Raster_Frame Parse_Raster_Header(const unsigned char *data, size_t size, const std::string &name, int bytes) {
  if (size < Header_Bytes)
    throw lossy_gray::Error(lossy_gray::Error::Kind::raster_header, "Error: In Reading Header");
  Raster_Frame f;
  f.name = name;
  f.data = data;
  f.size = size;
  if (Word(data, 0) != Raster_Magic) Refuse(name, "is not a raster file (wrong magic number)");
  f.width = static_cast<int32_t>(Word(data, 1));
  f.height = static_cast<int32_t>(Word(data, 2));
  f.depth = static_cast<int32_t>(Word(data, 3));
  const int type = static_cast<int32_t>(Word(data, 5));
  const int maptype = static_cast<int32_t>(Word(data, 6));
  const int maplength = static_cast<int32_t>(Word(data, 7));
  if (type != Type_Old && type != Type_Standard && type != Type_Run_Length && type != Type_Rgb)
    Refuse(name, "has raster type " + std::to_string(type) + ": types 0 to 3 are read");
  f.run_length = type == Type_Run_Length;
  if (f.depth != 8 && f.depth != 16)
    Refuse(name, "has depth " + std::to_string(f.depth) + ": depths 8 and 16 are read");
  if ((bytes == 1 || bytes == 2) && f.depth != 8 * bytes)
    Refuse(name, "has depth " + std::to_string(f.depth) + ", not " + std::to_string(8 * bytes) + " for " +
                     std::to_string(bytes) + " byte(s) per pixel");
  f.body = Header_Bytes;
  // A map type without a length, or a length without a map type, is no colormap: nothing is skipped.
  if (maptype == Map_None || maplength <= 0) return f;
  if (maptype != Map_Equal_Rgb) Refuse(name, "has colormap type " + std::to_string(maptype) + ": only type 1 is read");
  if (static_cast<uint64_t>(maplength) > Longest_Map) Refuse(name, "has a colormap longer than any pixel can index");
  f.body += static_cast<size_t>(maplength);
  // A map cut short is a file cut short: the pixel reading reports it.
  if (f.body <= size) f.gray_map = Gray_Map(data + Header_Bytes, static_cast<size_t>(maplength), name);
  return f;
}

void Check_Frame_Size(const Raster_Frame &frame, int width, int height, const char *whose) {
  if (frame.width == width && frame.height == height) return;
  Refuse(frame.name, "is " + std::to_string(frame.width) + " x " + std::to_string(frame.height) + ", not " +
                         whose + " " + std::to_string(width) + " x " + std::to_string(height));
}

void Parse_Raster_Pixels(const Raster_Frame &frame, int bytes, uint16_t *out) {
  if (frame.body > frame.size) Fail(R_MSG);
  const size_t width = static_cast<size_t>(frame.width), height = static_cast<size_t>(frame.height);
  const size_t row = width * static_cast<size_t>(bytes);
  const size_t padded_row = Padded_Row(width, bytes);
  const size_t plain = row * height, padded = padded_row * height;
  const unsigned char *p = frame.data + frame.body;
  std::vector<unsigned char> decoded;
  size_t n = frame.size - frame.body;
  if (frame.run_length) {
    decoded = Run_Length_Decode(p, frame.data + frame.size, padded);
    p = decoded.data();
    n = decoded.size();
  }
  if (n < plain) Fail(R_MSG);
  if (n != plain && n != padded) Fail(L_MSG);
  const size_t stride = n == plain ? row : padded_row;
  const std::vector<uint16_t> &map = frame.gray_map;
  for (size_t y = 0; y < height; ++y, p += stride) {
    uint16_t *o = out + y * width;
    for (size_t x = 0; x < width; ++x) {
      const unsigned v = bytes == 2 ? (unsigned{p[2 * x]} << 8) | p[2 * x + 1] : p[x];
      if (!map.empty() && v >= map.size()) Refuse(frame.name, "has a pixel value beyond its colormap");
      o[x] = static_cast<uint16_t>(map.empty() ? v : map[v]);
    }
  }
}

std::vector<unsigned char> Read_Frame_File(const char *name) {
  FILE *f = std::fopen(name, "rb");
  if (f == nullptr) Fail(R_MSG);
  std::vector<unsigned char> b(Header_Bytes);
  b.resize(std::fread(b.data(), 1, Header_Bytes, f));
  // The most a body can take: padded 2-byte rows, doubled for a run-length code, plus its colormap.
  uint64_t limit = b.size();
  if (b.size() == Header_Bytes) {
    const uint64_t w = std::min<uint64_t>(Word(b.data(), 1), Largest_Side);
    const uint64_t h = std::min<uint64_t>(Word(b.data(), 2), Largest_Side);
    const uint64_t map = std::min<uint64_t>(Word(b.data(), 7), Longest_Map + 1);
    limit = Header_Bytes + map + 2 * (2 * w + 1) * h + 2;
  }
  unsigned char chunk[1 << 16];
  while (b.size() <= limit) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, limit + 1 - b.size()));
    const size_t got = std::fread(chunk, 1, want, f);
    b.insert(b.end(), chunk, chunk + got);
    if (got < want) break;
  }
  std::fclose(f);
  return b;
}

} // namespace lossy_gray::detail
