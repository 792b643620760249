// What the stage drivers of wavelet_fast.cpp hand to the vector kernels of wavelet_fast_kernels.cpp:
// the filters in double with their error-bound weights, the work memory of one thread, and one table
// of kernel entry points per instruction set.
#ifndef LG_WAVELET_FAST_KERNELS_H
#define LG_WAVELET_FAST_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "extended_float.h"
#include "kernel_set.h"
#include "wavelet_transform.h"

namespace lossy_gray::detail {

// One filter of a pair: its float taps for the exact long double sum; in double, the taps times the
// gain, and the weights whose sum over |pair sums| bounds the distance between the double and the
// long double results (see wavelet_fast_kernels.cpp).
struct Filter_Side {
  const float *taps;
  int count;       // 4 or 5
  Extended gain; // applied to the exact sum before its rounding to float
  double scaled[5];
  double bound[5];
  // Weight of the largest |sample| of a line bounding the distance for any output of that line: the
  // sum of the bound weights with each pair counted twice (|a + b| <= 2 max).
  double line_weight;
};

// The filter centred on even samples and the one centred on odd samples.
struct Filter_Pair {
  Filter_Side even, odd;
};

Filter_Pair Analysis_Filters(Extended low_gain);
Filter_Pair Synthesis_Filters();

// The factor applied to the low values before a synthesis, rounded to float as in the plain form.
struct Low_Scale {
  Extended exact;
  double approx;
  double bound; // weight of |approx x a| bounding the double product's error
  bool is_one;  // the product is exact and needs no rounding
};
Low_Scale Make_Low_Scale(Extended factor);

// Positions of one temporal block: the lanes of the transposed time lines.
constexpr int Temporal_Block = 32;
// Rows filtered together when their frames are contiguous.
constexpr int Row_Group_Size = 4;

// Output pairs of a line that share one cheap bound: the largest |sample| of each lane over their
// samples (4 before the first pair's even sample to 5 after the last pair's). A bound from the whole
// line's largest sample sent every zero output beside sparse coefficients to the recheck (a fifth of
// the inverse spatial stage's outputs at 1 bpp); a local one is zero there, and holds.
constexpr int Bound_Pairs = 8;
inline int Bound_Blocks(int n) { return (n / 2 + Bound_Pairs - 1) / Bound_Pairs; }

// Work memory of one thread: a double line of interleaved lanes with 4 samples of margin on each side
// (the margin included), a float tile of Temporal_Block time lines, and the largest |sample| of each
// lane in each block of Bound_Pairs output pairs of a line.
struct Kernel_Scratch {
  double *line;
  float *tile;
  double *maxima;
};
size_t Maxima_Size(const Volume_View &v);
size_t Line_Scratch_Size(const Volume_View &v);
size_t Tile_Scratch_Size(const Volume_View &v);

// What a kernel did beyond the plain double filter: vectors whose outputs failed the cheap bound of their block
// and were checked again output by output, and outputs recomputed in long double.
struct Kernel_Tally {
  size_t rechecks = 0;
  size_t fallbacks = 0;
  Kernel_Tally &operator+=(const Kernel_Tally &t) {
    rechecks += t.rechecks;
    fallbacks += t.fallbacks;
    return *this;
  }
};

// Entry points of one instruction set.
struct Kernel_Table {
  // Positions [first, end) of the volume, every temporal level in one visit.
  Kernel_Tally (*temporal_forward)(const Volume_View &v, int levels, size_t first, size_t end, Kernel_Scratch s);
  Kernel_Tally (*temporal_inverse)(const Volume_View &v, int levels, size_t first, size_t end, Kernel_Scratch s);
  // Rows [first, end) of the nx x ny block of one spatial level, every frame at once.
  Kernel_Tally (*rows_forward)(const Volume_View &v, int nx, const Filter_Pair &f, int first, int end,
                               Kernel_Scratch s);
  // Columns [first, end) of the block, ny long.
  Kernel_Tally (*columns_forward)(const Volume_View &v, int ny, const Filter_Pair &f, int first, int end,
                                  Kernel_Scratch s);
  // Synthesis of columns [first, end) from hy low and hy high values, and of rows from hx and hx.
  Kernel_Tally (*columns_inverse)(const Volume_View &v, int hy, const Low_Scale &scale, const Filter_Pair &f,
                                  int first, int end, Kernel_Scratch s);
  Kernel_Tally (*rows_inverse)(const Volume_View &v, int hx, const Low_Scale &scale, const Filter_Pair &f, int first,
                               int end, Kernel_Scratch s);
  // The inverse temporal stage of the bands [first, end) of Temporal_Block rows (the last band as many
  // as are left), columns below out.width, every level, written to out as samples; the time lines in
  // the volume are left unspecified.
  Kernel_Tally (*temporal_inverse_samples)(const Volume_View &v, int levels, const Sample_Output &out, int first,
                                           int end, Kernel_Scratch s);
};

// The samples of rows y0..y0+rows-1 (rows <= Temporal_Block) at column x from a tile of their time
// lines (frame z of row y0 + p at tile[z * stride + p]), each frame's row of the tile turned into
// samples by convert(from, rows, to) as Written_Pixel_Fast does; rows from the height on are left out.
template <class Convert>
inline void Emit_Samples_With(const float *tile, int stride, int frames, int rows, int x, int y0,
                              const Sample_Output &out, Convert convert) {
  const int last = out.height - y0 < rows ? out.height - y0 : rows;
  const size_t frame = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
  uint16_t *first = out.samples + static_cast<size_t>(y0) * static_cast<size_t>(out.width) + static_cast<size_t>(x);
  alignas(64) uint16_t row[Temporal_Block];
  for (int z = 0; z < frames; ++z) {
    convert(tile + static_cast<ptrdiff_t>(z) * stride, rows, row);
    uint16_t *to = first + static_cast<size_t>(z) * frame;
    for (int p = 0; p < last; ++p) to[static_cast<size_t>(p) * static_cast<size_t>(out.width)] = row[p];
  }
}
inline void Emit_Samples(const float *tile, int stride, int frames, int rows, int x, int y0, const Sample_Output &out) {
  Emit_Samples_With(tile, stride, frames, rows, x, y0, out, [&](const float *from, int count, uint16_t *to) {
    for (int p = 0; p < count; ++p) to[p] = static_cast<uint16_t>(Written_Pixel_Fast(from[p], out.bytes));
  });
}

// Where a whole-block temporal kernel puts its results: back into the volume (nullptr), or as the
// samples of column x, rows from y0 on.
struct Sample_Emit {
  const Sample_Output *out;
  int x, y0;
};

// The table of an available set.
const Kernel_Table &Kernels_For(Kernel_Set set);

} // namespace lossy_gray::detail

#endif
