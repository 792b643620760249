// The 3-D 9/7 wavelet transform: filter tables, symmetric extension, line kernels, the temporal and
// spatial stages (Image_BW::transform and recover, in volume_transform.cpp, are built from them).
//
// Every sum is formed in long double in the order of the filter formulas and rounded once to Pel_Type
// when stored: the coded stream depends on every bit of the coefficients. The fast spatial stages
// change only the order in which independent lines are visited (the line of every frame at once, as
// interleaved lanes), never the arithmetic of a line. The double-precision stages of wavelet_fast.h give
// these stages' bits.
#include "wavelet_transform.h"

#include "wavelet_formulas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lossy_gray::detail {

namespace {

typedef Extended Ext;

} // namespace

void Interleave_Lanes(const Pel_Type *low, const Pel_Type *high, ptrdiff_t stride, int m, int lanes,
                      Extended v, Pel_Type *x) {
  for (int s = 0; s < m; ++s) {
    const Pel_Type *a = low + s * stride;
    const Pel_Type *d = high + s * stride;
    Pel_Type *even = x + static_cast<ptrdiff_t>(2 * s) * lanes;
    Pel_Type *odd = even + lanes;
    for (int l = 0; l < lanes; ++l) {
      even[l] = static_cast<Pel_Type>(v * (Ext)a[l]);
      odd[l] = d[l];
    }
  }
}

const float T_LowPass[5] = {0.852699f, 0.377403f, -0.110624f, -0.023849f, 0.037829f};
const float T_HighPass[5] = {0.788485f, -0.418092f, -0.040690f, 0.064539f, 0.0f};
const float R_LowPass[5] = {0.852699f, 0.418092f, -0.110624f, -0.064539f, 0.037829f};
const float R_HighPass[5] = {0.788485f, -0.377403f, -0.040690f, 0.023849f, 0.0f};

void Reflection(Pel_Type *h, Pel_Type *t) { Reflect_Interleaved(h, t, 1); }

void Analysis_Line(const Pel_Type *x, int n, Extended gain, Pel_Type *out, ptrdiff_t stride) {
  const int m = n / 2;
  for (int s = 0; s < m; ++s) {
    out[s * stride] = static_cast<Pel_Type>(gain * Low_At(x + 2 * s, 1));
    out[(m + s) * stride] = static_cast<Pel_Type>(High_At(x + 2 * s + 1, 1));
  }
}

void Synthesis_Line(const Pel_Type *x, int n, Pel_Type *out, ptrdiff_t stride) {
  for (int k = 0; k < n; k += 2) {
    out[k * stride] = static_cast<Pel_Type>(Even_At(x + k, 1));
    out[(k + 1) * stride] = static_cast<Pel_Type>(Odd_At(x + k + 1, 1));
  }
}

Extended Smoothing_Gain(int smoothing, int level) {
  return Extended(1) + (Ext)0.8f * smoothing / (level * level + 2);
}

Extended Smoothing_Inverse(int smoothing, int level) {
  return Extended(1) / (Extended(1) + (Ext)0.8f * smoothing / (level * level + 2));
}

int Split_Lowest_Mean(Extended a, int *shift) {
  int quarterings = 0;
  while (a > Extended(1000)) {
    a = static_cast<float>(a * Extended(0.25));
    ++quarterings;
  }
  *shift = quarterings;
  return static_cast<int>(a + Extended(0.5));
}

Pel_Type Removed_Mean(int mean, int shift) {
  return static_cast<Pel_Type>(std::ldexp(static_cast<double>(mean), 2 * shift));
}

size_t Temporal_Work_Size(const Volume_View &v) { return static_cast<size_t>(v.pz) + 2 * Line_Margin; }

size_t Spatial_Reference_Work_Size(const Volume_View &v) {
  return static_cast<size_t>(std::max(v.px, v.py)) + 2 * Line_Margin;
}

void Forward_Temporal(const Volume_View &v, int levels, Pel_Type *work) {
  Pel_Type *line = work + Line_Margin;
  const size_t positions = static_cast<size_t>(v.px) * static_cast<size_t>(v.py);
  int n = v.pz;
  for (int level = 0; level < levels; ++level) {
    // Every position is independent: walk them in memory order.
    for (size_t p = 0; p < positions; ++p) {
      Pel_Type *t = v.data + p * static_cast<size_t>(v.pz);
      std::memcpy(line, t, static_cast<size_t>(n) * sizeof(Pel_Type));
      Reflection(line, line + n - 1);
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
    int hx = v.px >> levels, hy = v.py >> levels;
    for (int j = levels - 1; j >= 0; --j) {
      const Ext inv = Smoothing_Inverse(smoothing, v.first_level + j);
      for (int x = 0; x < 2 * hx; ++x) {
        Pel_Type *first = v.data + View_Index(v, x, 0, t);
        for (int s = 0; s < hy; ++s) {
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
