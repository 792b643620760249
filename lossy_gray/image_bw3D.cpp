// Image_BW as a container: sizing with padding, one contiguous block of memory, clearing and the
// padding of frames from their pixels.
#include "image_bw3D.h"

#include <algorithm>
#include <new>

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

void Image_BW::assign_mem(Image_Coord d, int b) {
  if (b != 1 && b != 2) Error("Invalid number of < Image_BW > bytes");
  // Memory of the same width and height is kept, unless it holds fewer frames than asked for: the
  // frame loops run over NofFrames, which must never exceed pdim.z.
  if (lv_spatial >= 0 && d.x == dim.x && d.y == dim.y && d.z <= pdim.z) return;
  free_mem();
  if (d.x < 64 || d.y < 64) Error("< Image_BW > dimension is too small or negative");
  // Beyond 16368 the 14-bit padded size would be smaller than the frame itself.
  if (padded_size(d.x) < d.x || padded_size(d.y) < d.y) Error("< Image_BW > dimension is too large");
  dim = d;
  pdim = {padded_size(d.x), padded_size(d.y), d.z};
  const size_t count = static_cast<size_t>(pdim.x) * static_cast<size_t>(pdim.y) *
                       static_cast<size_t>(pdim.z);
  coeff = new (std::nothrow) Pel_Type[count];
  Test_Pointer(coeff, M_MSG);
}

void Image_BW::free_mem() {
  if (lv_spatial >= 0) {
    delete[] coeff;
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
  std::fill(coeff, coeff + count, 0.0f);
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
      long double v;
      if (i == 0)
        v = ((long double)(*this)(0, a, k) + (long double)(*this)(1, a, k)) * 0.5L;
      else if (i == X - 1)
        v = ((long double)(*this)(X - 1, a, k) + (long double)(*this)(X - 2, a, k)) * 0.5L;
      else
        v = ((long double)(*this)(i - 1, a, k) + (long double)(*this)(i, a, k) +
             (long double)(*this)(i + 1, a, k)) /
            3.0L;
      (*this)(i, r, k) = static_cast<Pel_Type>(v);
    }
  }
  // Then columns rightward, over every row including the new ones.
  const int Y = pdim.y;
  for (int c = dim.x; c < pdim.x; ++c) {
    const int a = c - 1;
    for (int j = 0; j < Y; ++j) {
      long double v;
      if (j == 0)
        v = ((long double)(*this)(a, 0, k) + (long double)(*this)(a, 1, k)) * 0.5L;
      else if (j == Y - 1)
        v = ((long double)(*this)(a, Y - 1, k) + (long double)(*this)(a, Y - 2, k)) * 0.5L;
      else
        v = ((long double)(*this)(a, j - 1, k) + (long double)(*this)(a, j, k) +
             (long double)(*this)(a, j + 1, k)) /
            3.0L;
      (*this)(c, j, k) = static_cast<Pel_Type>(v);
    }
  }
}
