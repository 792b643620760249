// The exact tap sums and the symmetric extension, written once for the plain stages and for the
// fast kernels, which fall back on them: every sum is formed in long double in the order of the
// filter formulas, whatever type holds the samples.
#ifndef LG_WAVELET_FORMULAS_H
#define LG_WAVELET_FORMULAS_H

#include <cstddef>

#include "extended_float.h"

namespace lossy_gray::detail {

// t0 x p[0] + t1 x (p[-1] + p[1]) + ... over `count` taps, in that order, each step in long double.
// step is the distance between neighbouring samples.
template <class Sample>
inline Extended Tap_Sum(const Sample *p, ptrdiff_t step, const float *taps, int count) {
  typedef Extended Ext;
  Ext sum = (Ext)taps[0] * (Ext)p[0];
  for (int k = 1; k < count; ++k) {
    const Ext pair = (Ext)p[-k * step] + (Ext)p[k * step];
    sum = sum + (Ext)taps[k] * pair;
  }
  return sum;
}

// Whole-sample symmetric extension by 4 values of `lanes` interleaved lines: h is the first sample of
// lane 0, t the last. For i = 1..4 in turn, h[-i] = h[i] then t[i] = t[-i]; the running order lets a
// 4-sample line extend.
template <class Sample>
inline void Reflect_Interleaved(Sample *h, Sample *t, int lanes) {
  for (int i = 1; i <= 4; ++i) {
    const ptrdiff_t d = static_cast<ptrdiff_t>(i) * lanes;
    for (int l = 0; l < lanes; ++l) h[l - d] = h[l + d];
    for (int l = 0; l < lanes; ++l) t[l + d] = t[l - d];
  }
}

} // namespace lossy_gray::detail

#endif
