// make_sequence: writes a deterministic synthetic sequence (16 frames unless asked) as raster frame
// files, the sample data of the demo and of the tests (so that no large binary frames live in the
// repository).
//
//   make_sequence KEYWORD WIDTH HEIGHT BYTES [FIRST [FRAMES]]
//
// Frames KEYWORD + "%03d" for FIRST (default 1) to FIRST + FRAMES - 1 (FRAMES 1 to 999, default 16); the
// motion goes on past the 16th frame, and the first 16 frames do not depend on FRAMES. One-byte frames carry the gray colormap;
// two-byte frames have no colormap and values up to 4095. The content is built from integers only, so
// every build on every machine writes the same bytes: a moving field of smooth value noise, moving
// diagonal stripes, a disc that crosses the frame, a slow change of brightness, and a little seeded noise,
// so that every bit-plane and every temporal band carries signal.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "failure_report.h"
#include "raster_sequence.h"

using namespace lossy_gray::detail;

namespace {

constexpr int Frames = 16;      // by default
constexpr int Most_Frames = 999;
constexpr int Largest_Side = 65535;
constexpr uint32_t Noise_Seed = 0x6a09e667u;

void Usage() {
  std::fputs("usage: make_sequence KEYWORD WIDTH HEIGHT BYTES [FIRST [FRAMES]]\n", stderr);
  std::exit(1);
}

// The whole text must be a decimal integer within [lo, hi].
bool Parse_Int(const char *text, long lo, long hi, long *value) {
  if (*text == 0) return false;
  char *end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
  *value = v;
  return true;
}

// A well-mixed 32-bit hash of three coordinates and the seed.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t h = Noise_Seed ^ (a * 0x9e3779b1u) ^ (b * 0x85ebca77u) ^ (c * 0xc2b2ae3du);
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

// Smooth value noise at (u, v) in 1/16 units: lattice values 0..255 every 16 units, bilinear in between.
// Result in 0..255.
int Value_Noise(int64_t u, int64_t v) {
  const int64_t cu = u >> 4, cv = v >> 4; // arithmetic shift: floor for negative positions too
  const int fu = static_cast<int>(u & 15), fv = static_cast<int>(v & 15);
  auto lattice = [](int64_t i, int64_t j) {
    return static_cast<int>(Hash(static_cast<uint32_t>(i), static_cast<uint32_t>(j), 0x51u) & 255u);
  };
  const int a = lattice(cu, cv), b = lattice(cu + 1, cv);
  const int c = lattice(cu, cv + 1), d = lattice(cu + 1, cv + 1);
  const int top = a * (16 - fu) + b * fu;
  const int bottom = c * (16 - fu) + d * fu;
  return (top * (16 - fv) + bottom * fv) / 256;
}

// Triangle wave of period 2 * half: 0 up to half and back down.
int Triangle(int64_t t, int half) {
  const int64_t m = ((t % (2 * half)) + 2 * half) % (2 * half);
  return static_cast<int>(m < half ? m : 2 * half - m);
}

// Pixel value of frame t (from 0) on a 0..4095 scale.
int Pixel_12(int x, int y, int t, int width, int height) {
  // The texture moves by (2, 1) pixels per frame; positions are in 1/16 units for the value noise, so
  // the field is sampled at a quarter of the pixel rate (features about 4 pixels across and larger).
  const int64_t u = (static_cast<int64_t>(x) + 2 * t) * 4;
  const int64_t v = (static_cast<int64_t>(y) + t) * 4;
  const int coarse = Value_Noise(u / 4, v / 4); // features about 16 pixels across
  const int fine = Value_Noise(u, v);           // features about 4 pixels across
  const int stripes = Triangle(3 * (x - 3 * t) + 2 * y, 12) * 8; // 0..96
  int value = 8 * coarse + 6 * fine + 4 * stripes;               // 0..3954 before the rest
  // A disc of about a fifth of the smaller side crosses the frame diagonally.
  const int64_t radius = (width < height ? width : height) / 5 + 1;
  const int64_t cx = (width / 4 + 5 * static_cast<int64_t>(t)) % (width + 1);
  const int64_t cy = (height / 3 + 3 * static_cast<int64_t>(t)) % (height + 1);
  const int64_t dx = x - cx, dy = y - cy;
  if (dx * dx + dy * dy <= radius * radius) value = value / 2 + 1800;
  value += 24 * t - 180;                                                  // slow brightness change
  value += static_cast<int>(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                 static_cast<uint32_t>(t) + 1u) % 97u) - 48; // seeded noise
  return value < 0 ? 0 : value > 4095 ? 4095 : value;
}

void Write_Frame(const char *name, int width, int height, int bytes, int t, unsigned char *px) {
  const size_t row = static_cast<size_t>(width) * static_cast<size_t>(bytes);
  for (int y = 0; y < height; ++y) {
    unsigned char *p = px + static_cast<size_t>(y) * row;
    for (int x = 0; x < width; ++x) {
      const int v = Pixel_12(x, y, t, width, height);
      if (bytes == 2) {
        *p++ = static_cast<unsigned char>(v >> 8);
        *p++ = static_cast<unsigned char>(v & 0xff);
      } else {
        *p++ = static_cast<unsigned char>(v >> 4);
      }
    }
  }
  Write_Raster_Header(name, Raster_Header(width, height, bytes == 1 ? 8 : 16).data());
  FILE *f = std::fopen(name, "ab");
  if (f == nullptr) Fail("make_sequence: cannot write to file");
  const size_t total = row * static_cast<size_t>(height);
  const bool written = std::fwrite(px, 1, total, f) == total;
  if (std::fclose(f) != 0 || !written) Fail("make_sequence: cannot write to file");
}

} // namespace

int Make_Sequence(int argc, char **argv) {
  if (argc < 5 || argc > 7) Usage();
  long width = 0, height = 0, bytes = 0, first = 1, frames = Frames; // Usage() ends the program on a bad one
  if (!Parse_Int(argv[2], 1, Largest_Side, &width) || !Parse_Int(argv[3], 1, Largest_Side, &height) ||
      !Parse_Int(argv[4], 1, 2, &bytes) || (argc == 7 && !Parse_Int(argv[6], 1, Most_Frames, &frames)) ||
      (argc >= 6 && !Parse_Int(argv[5], 0, INT_MAX - frames, &first)))
    Usage();
  // The raster length word is 32 bits.
  if (width * height * bytes > INT32_MAX) Usage();
  const size_t frame_bytes = static_cast<size_t>(width * height * bytes);
  std::unique_ptr<unsigned char[]> px(new (std::nothrow) unsigned char[frame_bytes]);
  if (!px) throw lossy_gray::Error(lossy_gray::Error::Kind::out_of_memory, "insufficient memory.", "make_sequence frame");
  for (int t = 0; t < frames; ++t) {
    const std::string name = Frame_Name(argv[1], "", static_cast<int>(first) + t);
    Write_Frame(name.c_str(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(bytes), t,
                px.get());
  }
  return 0;
}

int main(int argc, char **argv) {
  return Run_Program([&] { return Make_Sequence(argc, argv); });
}
