// The transform's reference stages and line kernels (wavelet_reference.h), built from the library's
// filters and extension.
#include "wavelet_reference.h"

#include <algorithm>
#include <cstring>

namespace lossy_gray::detail {

namespace {

// Runs a dyadic wavelet transform in place on a volume view, along rows, columns and time, in both
// directions. Every stage follows one path: copy a line into work memory, fill the margins beyond
// both ends by reflection, filter, and write the result back over the source line. Forward output
// puts the low values in the first half of the line and the high values in the second, and the
// next level continues on the low part; the inverse starts at the smallest block and doubles it.
// The lane routines carry one line of all frames through a pass together, while the reference
// routines finish one frame before the next.
typedef Extended Ext;

} // namespace

// Low values are taken around even samples and high values around odd ones, then stored as two
// halves. With n = 8, out positions 0 to 3 come from x[0], x[2], x[4], x[6] and positions 4 to 7
// from x[1], x[3], x[5], x[7]. The gain touches the low half alone, which is why the inverse
// rescales just those values.
void Analysis_Line(const Pel_Type *x, int n, Extended gain, Pel_Type *out, ptrdiff_t stride) {
  const int m = n / 2;
  for (int s = 0; s < m; ++s) {
    out[s * stride] = static_cast<Pel_Type>(gain * Low_At(x + 2 * s, 1));
    out[(m + s) * stride] = static_cast<Pel_Type>(High_At(x + 2 * s + 1, 1));
  }
}

// Undoes the split into halves before synthesis: low value s returns to sample 2s and high value s
// to sample 2s + 1. With 3 lanes and s = 2, the low values land at x[12..14] and the high values
// at x[15..17].
void Interleave_Lanes(const Pel_Type *low, const Pel_Type *high, ptrdiff_t stride, int m, int lanes,
                      Extended v, Pel_Type *x) {
  for (int s = 0; s < m; ++s) {
    const Pel_Type *a = low + s * stride;
    const Pel_Type *d = high + s * stride;
    Pel_Type *even = x + static_cast<ptrdiff_t>(2 * s) * lanes;
    Pel_Type *odd = even + lanes;
    for (int l = 0; l < lanes; ++l) {
      // The scaling is done in Extended and rounded once on the store; the high value is copied
      // unchanged because analysis gave it no gain.
      even[l] = static_cast<Pel_Type>(v * (Ext)a[l]);
      odd[l] = d[l];
    }
  }
}

// t points at the last sample's first lane, not one past the end, so callers pass line + (n - 1) *
// lanes.
void Reflect_Lanes(Pel_Type *h, Pel_Type *t, int lanes) { Reflect_Interleaved(h, t, lanes); }

void Analysis_Lanes(const Pel_Type *x, int n, int lanes, Extended gain, Pel_Type *out,
                    ptrdiff_t stride) {
  const int m = n / 2;
  for (int s = 0; s < m; ++s) {
    const Pel_Type *even = x + static_cast<ptrdiff_t>(2 * s) * lanes;
    const Pel_Type *odd = even + lanes;
    Pel_Type *low = out + s * stride;
    Pel_Type *high = out + (m + s) * stride;
    // Stepping by lanes reaches the neighbouring sample of the same line; a step of 1 would mix
    // values of different frames.
    for (int l = 0; l < lanes; ++l) low[l] = static_cast<Pel_Type>(gain * Low_At(even + l, lanes));
    for (int l = 0; l < lanes; ++l) high[l] = static_cast<Pel_Type>(High_At(odd + l, lanes));
  }
}

// Takes samples already interleaved and scaled, so it has no gain of its own, and writes them in
// natural order, two output positions per turn. n must be even.
void Synthesis_Lanes(const Pel_Type *x, int n, int lanes, Pel_Type *out, ptrdiff_t stride) {
  for (int k = 0; k < n; k += 2) {
    const Pel_Type *even = x + static_cast<ptrdiff_t>(k) * lanes;
    const Pel_Type *odd = even + lanes;
    Pel_Type *out_even = out + k * stride;
    Pel_Type *out_odd = out_even + stride;
    for (int l = 0; l < lanes; ++l) out_even[l] = static_cast<Pel_Type>(Even_At(even + l, lanes));
    for (int l = 0; l < lanes; ++l) out_odd[l] = static_cast<Pel_Type>(Odd_At(odd + l, lanes));
  }
}

// Sized by the longer side so that one buffer serves both rows and columns, margins included, and
// multiplied by the frame count because a sample occupies one value per frame.
size_t Spatial_Work_Size(const Volume_View &v) {
  const size_t longest = static_cast<size_t>(std::max(v.px, v.py)) + 2 * Line_Margin;
  return longest * static_cast<size_t>(v.frames);
}

// Both sides must stay even and at least 4 at every level filtered: a side of 32 with 3 levels is
// filtered at lengths 32, 16 and 8. work needs Spatial_Work_Size values.
void Forward_Spatial(const Volume_View &v, int levels, int smoothing, Pel_Type *work) {
  const ptrdiff_t x_step = static_cast<ptrdiff_t>(v.py) * v.pz; // distance between columns
  const ptrdiff_t y_step = v.pz;                                  // distance between rows
  const int lanes = v.frames; // the frames of one position are contiguous in memory
  Pel_Type *line = work + static_cast<ptrdiff_t>(Line_Margin) * lanes;
  int nx = v.px, ny = v.py;
  for (int j = 0; j < levels; ++j) {
    // The gain depends on the absolute level, so a view whose first_level is 2 uses the gains of
    // levels 2, 3 and so on.
    const Ext g = Smoothing_Gain(smoothing, v.first_level + j);
    // Rows: all frames of a row at once.
    for (int y = 0; y < ny; ++y) {
      Pel_Type *first = v.data + View_Index(v, 0, y, 0);
      for (int x = 0; x < nx; ++x)
        std::memcpy(line + static_cast<ptrdiff_t>(x) * lanes, first + x * x_step,
                    static_cast<size_t>(lanes) * sizeof(Pel_Type));
      // Must come after the copy and before the analysis, whose filters read past both ends of the
      // line.
      Reflect_Lanes(line, line + static_cast<ptrdiff_t>(nx - 1) * lanes, lanes);
      // The filter reads the copy in line, so the row in the volume can be overwritten while it
      // runs.
      Analysis_Lanes(line, nx, lanes, g, first, x_step);
    }
    // Columns: every column of the current block, all frames at once.
    for (int x = 0; x < nx; ++x) {
      Pel_Type *first = v.data + View_Index(v, x, 0, 0);
      if (lanes == v.pz) { // the whole column of every frame is one block
        std::memcpy(line, first, static_cast<size_t>(ny) * static_cast<size_t>(lanes) * sizeof(Pel_Type));
      } else {
        // When the view covers fewer frames than pz, values of other frames lie between the rows:
        // with 4 frames and pz = 16, 4 values are copied and 12 skipped.
        for (int y = 0; y < ny; ++y)
          std::memcpy(line + static_cast<ptrdiff_t>(y) * lanes, first + y * y_step,
                      static_cast<size_t>(lanes) * sizeof(Pel_Type));
      }
      Reflect_Lanes(line, line + static_cast<ptrdiff_t>(ny - 1) * lanes, lanes);
      Analysis_Lanes(line, ny, lanes, g, first, y_step);
    }
    // The next level sees just the quarter that is low in both directions; the other three
    // quarters are final.
    nx /= 2;
    ny /= 2;
  }
}

void Inverse_Spatial(const Volume_View &v, int levels, int smoothing, Pel_Type *work) {
  const ptrdiff_t x_step = static_cast<ptrdiff_t>(v.py) * v.pz;
  const ptrdiff_t y_step = v.pz;
  const int lanes = v.frames;
  Pel_Type *line = work + static_cast<ptrdiff_t>(Line_Margin) * lanes;
  // Half the side of the coarsest block: px = 32 with 3 levels gives hx = 4, so the levels rebuild
  // widths 8, 16 and 32.
  int hx = v.px >> levels, hy = v.py >> levels;
  for (int j = levels - 1; j >= 0; --j) {
    const Ext inv = Smoothing_Inverse(smoothing, v.first_level + j);
    // Columns first, all frames at once.
    for (int x = 0; x < 2 * hx; ++x) {
      // Columns of the high half are rebuilt too, since the forward pass filtered them after the
      // rows. Rows can be undone only once the whole block has been through this loop.
      Pel_Type *first = v.data + View_Index(v, x, 0, 0);
      Interleave_Lanes(first, first + hy * y_step, y_step, hy, lanes, inv, line);
      Reflect_Lanes(line, line + static_cast<ptrdiff_t>(2 * hy - 1) * lanes, lanes);
      Synthesis_Lanes(line, 2 * hy, lanes, first, y_step);
    }
    // Then rows, all frames at once.
    for (int y = 0; y < 2 * hy; ++y) {
      Pel_Type *first = v.data + View_Index(v, 0, y, 0);
      Interleave_Lanes(first, first + hx * x_step, x_step, hx, lanes, inv, line);
      Reflect_Lanes(line, line + static_cast<ptrdiff_t>(2 * hx - 1) * lanes, lanes);
      Synthesis_Lanes(line, 2 * hx, lanes, first, x_step);
    }
    hx *= 2;
    hy *= 2;
  }
}

// The plain form: frame by frame, line by line, one work line, exactly as the stages are defined.
void Forward_Spatial_Reference(const Volume_View &v, int levels, int smoothing, Pel_Type *work) {
  Pel_Type *line = work + Line_Margin;
  const ptrdiff_t x_step = static_cast<ptrdiff_t>(v.py) * v.pz;
  const ptrdiff_t y_step = v.pz;
  // The frames do not depend on each other in a spatial stage, so taking one through all its
  // levels first gives the same order of steps per line as the lane form.
  for (int t = 0; t < v.frames; ++t) {
    int nx = v.px, ny = v.py;
    for (int j = 0; j < levels; ++j) {
      const Ext g = Smoothing_Gain(smoothing, v.first_level + j);
      for (int y = 0; y < ny; ++y) {
        Pel_Type *first = v.data + View_Index(v, 0, y, t);
        for (int x = 0; x < nx; ++x) line[x] = first[x * x_step];
        Reflection(line, line + nx - 1);
        Analysis_Line(line, nx, g, first, x_step);
      }
      for (int x = 0; x < nx; ++x) {
        Pel_Type *first = v.data + View_Index(v, x, 0, t);
        for (int y = 0; y < ny; ++y) line[y] = first[y * y_step];
        Reflection(line, line + ny - 1);
        Analysis_Line(line, ny, g, first, y_step);
      }
      nx /= 2;
      ny /= 2;
    }
  }
}

size_t Temporal_Work_Size(const Volume_View &v) { return static_cast<size_t>(v.pz) + 2 * Line_Margin; }

// Holds one line of one frame, hence no factor for frames as in Spatial_Work_Size.
size_t Spatial_Reference_Work_Size(const Volume_View &v) {
  return static_cast<size_t>(std::max(v.px, v.py)) + 2 * Line_Margin;
}

// Filters the full depth pz, whatever v.frames says. With pz = 16 and 2 levels, the result holds
// low values at 0 to 3, the second level's high values at 4 to 7 and the first level's at 8 to 15.
void Forward_Temporal(const Volume_View &v, int levels, Pel_Type *work) {
  Pel_Type *line = work + Line_Margin;
  const size_t positions = static_cast<size_t>(v.px) * static_cast<size_t>(v.py);
  int n = v.pz;
  for (int level = 0; level < levels; ++level) {
    // Every position is independent: walk them in memory order.
    for (size_t p = 0; p < positions; ++p) {
      // Time is the fastest index, so the samples of position p are contiguous and start at p *
      // pz.
      Pel_Type *t = v.data + p * static_cast<size_t>(v.pz);
      std::memcpy(line, t, static_cast<size_t>(n) * sizeof(Pel_Type));
      Reflection(line, line + n - 1);
      // Unit gain: smoothing applies to the spatial levels, not to time.
      Analysis_Line(line, n, Extended(1), t, 1);
    }
    n /= 2;
  }
}

void Inverse_Temporal(const Volume_View &v, int levels, Pel_Type *work) {
  Pel_Type *line = work + Line_Margin;
  const size_t positions = static_cast<size_t>(v.px) * static_cast<size_t>(v.py);
  int hz = v.pz >> levels;
  for (int level = levels - 1; level >= 0; --level) {
    for (size_t p = 0; p < positions; ++p) {
      Pel_Type *t = v.data + p * static_cast<size_t>(v.pz);
      // One lane, stride 1 and factor 1 reduce this to a plain merge of the two halves, matching
      // the unit gain of the forward stage.
      Interleave_Lanes(t, t + hz, 1, hz, 1, Extended(1), line);
      Reflection(line, line + 2 * hz - 1);
      Synthesis_Line(line, 2 * hz, t, 1);
    }
    hz *= 2;
  }
}

void Inverse_Spatial_Reference(const Volume_View &v, int levels, int smoothing, Pel_Type *work) {
  Pel_Type *line = work + Line_Margin;
  const ptrdiff_t x_step = static_cast<ptrdiff_t>(v.py) * v.pz;
  const ptrdiff_t y_step = v.pz;
  for (int t = 0; t < v.frames; ++t) {
    // Reset for each frame, as the level loop below doubles both up to the full size.
    int hx = v.px >> levels, hy = v.py >> levels;
    for (int j = levels - 1; j >= 0; --j) {
      const Ext inv = Smoothing_Inverse(smoothing, v.first_level + j);
      for (int x = 0; x < 2 * hx; ++x) {
        Pel_Type *first = v.data + View_Index(v, x, 0, t);
        for (int s = 0; s < hy; ++s) {
          // The same scaling and interleaving as Interleave_Lanes, written out for one line with a
          // stride between samples.
          line[2 * s] = static_cast<Pel_Type>(inv * (Ext)first[s * y_step]);
          line[2 * s + 1] = first[(hy + s) * y_step];
        }
        Reflection(line, line + 2 * hy - 1);
        Synthesis_Line(line, 2 * hy, first, y_step);
      }
      for (int y = 0; y < 2 * hy; ++y) {
        Pel_Type *first = v.data + View_Index(v, 0, y, t);
        for (int s = 0; s < hx; ++s) {
          line[2 * s] = static_cast<Pel_Type>(inv * (Ext)first[s * x_step]);
          line[2 * s + 1] = first[(hx + s) * x_step];
        }
        Reflection(line, line + 2 * hx - 1);
        Synthesis_Line(line, 2 * hx, first, x_step);
      }
      hx *= 2;
      hy *= 2;
    }
  }
}

} // namespace lossy_gray::detail
