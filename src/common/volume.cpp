// Image_BW as a container: sizing with padding, one contiguous block of memory, clearing, the padding
// of frames from their pixels, and the exchange of pixels with an in-memory group.
#include "volume.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "large_blocks.h"

namespace lossy_gray::detail {

namespace {
const char *const M_MSG = "< Image_QUARVEL >";
} // namespace

Image_BW::Image_BW()
    : dim{0, 0, 0}, pdim{0, 0, 0}, lv_spatial(-1), lv_temporal(0), bytes(0), mean(0), shift(0),
      smoothing(0), first(0), last(0), NofFrames(0), coeff(nullptr) {}

Image_BW::~Image_BW() { free_mem(); }

void Image_BW::dispose() { free_mem(); }

int Image_BW::padded_size(int n) { return (n + 15) & 0x3ff0; }

int Image_BW::max_levels(int n) {
  int trailing = 0;
  while (((n >> trailing) & 1) == 0 && trailing < 31) ++trailing;
  int bit_length = 0;
  while ((n >> bit_length) != 0) ++bit_length;
  return std::min(trailing, bit_length - 4);
}

void Image_BW::check_size(Image_Coord d, int b) {
  if (b != 1 && b != 2) Error("Invalid number of < Image_BW > bytes");
  if (d.x < 64 || d.y < 64) Error("< Image_BW > dimension is too small or negative");
  // Beyond 16368 the 14-bit padded size would be smaller than the frame itself.
  if (padded_size(d.x) < d.x || padded_size(d.y) < d.y) Error("< Image_BW > dimension is too large");
}

void Image_BW::assign_mem(Image_Coord d, int b) {
  if (b != 1 && b != 2) Error("Invalid number of < Image_BW > bytes");
  // Memory of the same width and height is kept, unless it holds fewer frames than asked for: the
  // frame loops run over NofFrames, which must never exceed pdim.z.
  if (lv_spatial >= 0 && d.x == dim.x && d.y == dim.y && d.z <= pdim.z) return;
  free_mem();
  check_size(d, b);
  dim = d;
  pdim = {padded_size(d.x), padded_size(d.y), d.z};
  const size_t count = static_cast<size_t>(pdim.x) * static_cast<size_t>(pdim.y) *
                       static_cast<size_t>(pdim.z);
  coeff = static_cast<Pel_Type *>(Allocate_Large_Block(count * sizeof(Pel_Type)));
  Test_Pointer(coeff, M_MSG);
}

void Image_BW::free_mem() {
  if (lv_spatial >= 0) {
    Free_Large_Block(coeff);
    coeff = nullptr;
  }
  bytes = 0;
  lv_spatial = -1;
  dim = {0, 0, 0};
}

void Image_BW::reset(Image_Coord d) {
  assign_mem(d, 1);
  bytes = 1;
  smoothing = 0;
  shift = 0;
  mean = 0;
  lv_temporal = 3;
  lv_spatial = 3;
  const size_t count = static_cast<size_t>(pdim.x) * static_cast<size_t>(pdim.y) *
                       static_cast<size_t>(pdim.z);
  // All-zero bits are 0.0f; memset stays one call even where loops are instrumented (fuzzing builds).
  std::memset(coeff, 0, count * sizeof *coeff);
}

void Image_BW::reset(Image_Coord d, int b, int m, int shf, int first_f, int last_f, int smt) {
  reset(d);
  bytes = b;
  mean = m;
  shift = shf;
  smoothing = smt;
  first = first_f;
  last = last_f;
  NofFrames = last_f - first_f + 1;
}

void Image_BW::extend(int k) {
  const int X = dim.x;
  // Rows downward: each new row is the three-tap moving average of the row above it.
  for (int r = dim.y; r < pdim.y; ++r) {
    const int a = r - 1;
    for (int i = 0; i < X; ++i) {
      Extended v;
      if (i == 0)
        v = ((Extended)(*this)(0, a, k) + (Extended)(*this)(1, a, k)) * Extended(0.5);
      else if (i == X - 1)
        v = ((Extended)(*this)(X - 1, a, k) + (Extended)(*this)(X - 2, a, k)) * Extended(0.5);
      else
        v = ((Extended)(*this)(i - 1, a, k) + (Extended)(*this)(i, a, k) +
             (Extended)(*this)(i + 1, a, k)) /
            Extended(3);
      (*this)(i, r, k) = static_cast<Pel_Type>(v);
    }
  }
  // Then columns rightward, over every row including the new ones.
  const int Y = pdim.y;
  for (int c = dim.x; c < pdim.x; ++c) {
    const int a = c - 1;
    for (int j = 0; j < Y; ++j) {
      Extended v;
      if (j == 0)
        v = ((Extended)(*this)(a, 0, k) + (Extended)(*this)(a, 1, k)) * Extended(0.5);
      else if (j == Y - 1)
        v = ((Extended)(*this)(a, Y - 1, k) + (Extended)(*this)(a, Y - 2, k)) * Extended(0.5);
      else
        v = ((Extended)(*this)(a, j - 1, k) + (Extended)(*this)(a, j, k) +
             (Extended)(*this)(a, j + 1, k)) /
            Extended(3);
      (*this)(c, j, k) = static_cast<Pel_Type>(v);
    }
  }
}

void Image_BW::start_pixels(Image_Coord d, int b) {
  // lv_spatial is set only after the sizing: assign_mem reads it to know whether memory is held.
  assign_mem(d, b);
  lv_spatial = 0;
  mean = 0;
  lv_temporal = 3;
  bytes = b;
}

void Image_BW::load(const lossy_gray::Group &g) {
  const size_t pixels = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
  if (g.width > 0 && g.height > 0 && g.samples.size() != pixels * lossy_gray::group_frames)
    Error("< Image_BW > group samples do not match its size");
  first = 1;
  last = lossy_gray::group_frames;
  NofFrames = lossy_gray::group_frames;
  start_pixels({g.width, g.height, lossy_gray::group_frames}, g.pel_bytes);
  place_frames(g.samples.data());
}

void Image_BW::place_frames(const uint16_t *samples) {
  const size_t pixels = static_cast<size_t>(dim.x) * static_cast<size_t>(dim.y);
  // The samples of one position in all frames are neighbours in the volume, so all frames move
  // together; a band of rows at a time keeps the frames' rows of the band in the cache.
  constexpr int Band_Rows = 32;
  for (int y0 = 0; y0 < dim.y; y0 += Band_Rows) {
    const int y1 = std::min(dim.y, y0 + Band_Rows);
    for (int x = 0; x < dim.x; ++x)
      for (int y = y0; y < y1; ++y) {
        Pel_Type *cell = &(*this)(x, y, 0);
        const uint16_t *sample = samples + static_cast<size_t>(y) * dim.x + x;
        for (int n = 0; n < NofFrames; ++n) cell[n] = static_cast<Pel_Type>(sample[n * pixels]);
      }
  }
  // Each frame's padding depends on that frame's pixels alone.
  for (int n = 0; n < NofFrames; ++n) extend(n);
}

void Image_BW::size_frames(lossy_gray::Group &g) const {
  g.width = dim.x;
  g.height = dim.y;
  g.pel_bytes = bytes == 2 ? 2 : 1;
  // Every sample is written next: no zero fill of the old ones, and fresh storage in huge pages.
  Size_For_Overwrite(g.samples, static_cast<size_t>(dim.x) * static_cast<size_t>(dim.y) * static_cast<size_t>(NofFrames));
}

void Image_BW::store(lossy_gray::Group &g) const {
  size_frames(g);
  const size_t pixels = static_cast<size_t>(dim.x) * static_cast<size_t>(dim.y);
  // A band of rows at a time, so that the frames' rows of one band stay in the cache; in the band, rows
  // y0..y1-1 of every column, all frames of a position together.
  constexpr int Band_Rows = 32;
  for (int y0 = 0; y0 < dim.y; y0 += Band_Rows) {
    const int y1 = std::min(dim.y, y0 + Band_Rows);
    for (int x = 0; x < dim.x; ++x)
      for (int y = y0; y < y1; ++y) {
        const Pel_Type *cell = &(*this)(x, y, 0);
        uint16_t *sample = g.samples.data() + static_cast<size_t>(y) * dim.x + x;
        for (int n = 0; n < NofFrames; ++n) sample[n * pixels] = static_cast<uint16_t>(Written_Pixel_Fast(cell[n], bytes));
      }
  }
}

} // namespace lossy_gray::detail
