// The pieces of the 3-D 9/7 wavelet transform below Image_BW::transform and Image_BW::recover: the
// filter tables, the symmetric extension, the one-line analysis and synthesis kernels, the mean split of
// the lowest band, and the plain temporal and spatial stages over a raw volume that the low band and the
// fast stages' fallbacks rest on. The stages the tests hold the fast ones to, and their interleaved-line
// kernels, are in testing/wavelet_reference.h, outside the library.
#ifndef LG_WAVELET_TRANSFORM_H
#define LG_WAVELET_TRANSFORM_H

#include <cstddef>
#include <cstdint>

#include "volume.h"
#include "wavelet_formulas.h"

namespace lossy_gray::detail {

// Analysis (T_) and synthesis (R_) taps: tap k weighs the two samples at distance k from the centre.
extern const float T_LowPass[5];
extern const float T_HighPass[5]; // tap 4 is 0 and takes no part
extern const float R_LowPass[5];
extern const float R_HighPass[5]; // tap 4 is 0 and takes no part

// Whole-sample symmetric extension by 4 values on each side: h is the first sample, t the last.
// For i = 1..4 in turn, h[-i] = h[i] then t[i] = t[-i]; the running order lets a 4-sample line extend.
void Reflection(Pel_Type *h, Pel_Type *t);

// Analysis of one reflected line x[0..n-1] (n even, at least 4; x[-4..-1] and x[n..n+3] filled):
// out[s * stride] = gain x low(s) and out[(n/2 + s) * stride] = high(s), each rounded once to Pel_Type.
// out must not overlap x.
void Analysis_Line(const Pel_Type *x, int n, Extended gain, Pel_Type *out, ptrdiff_t stride);

// Synthesis of one reflected interleaved line x[0..n-1] (even positions the scaled low values, odd
// positions the high values): out[k * stride] for k = 0..n-1, each rounded once to Pel_Type.
void Synthesis_Line(const Pel_Type *x, int n, Pel_Type *out, ptrdiff_t stride);

// Smoothing gain of spatial level j (0 = finest) and its reciprocal, both kept in extended precision.
Extended Smoothing_Gain(int smoothing, int level);
Extended Smoothing_Inverse(int smoothing, int level);

// Splits the lowest band's mean a into mean x 4^shift: a is quartered (each time rounded to float) while
// above 1000, then mean = integer part of a + 0.5. Returns the mean; *shift receives the quarterings.
int Split_Lowest_Mean(Extended a, int *shift);
// The amount removed from (or added back to) the lowest band: mean x 4^shift rounded to float.
Pel_Type Removed_Mean(int mean, int shift);

// A raw volume laid out as Image_BW's: element (x, y, z) at ((x * py) + y) * pz + z. The spatial
// stages touch frames 0..frames-1 only (frames <= pz); the temporal stage touches every frame.
// first_level is the spatial level of the pyramid that the view's finest level is: 0 for a whole
// volume, s for the low band a volume keeps below its s finest levels (a reduced-size decode), whose
// levels take the smoothing gains of levels s and up.
struct Volume_View {
  Pel_Type *data;
  int px, py, pz;
  int frames;
  int first_level = 0;
};

// Where an inverse temporal stage can write its results as the frames' samples instead of back into
// the volume: sample (x, y) of frame z at samples[(z * height + y) * width + x], as Written_Pixel_Fast
// gives it at `bytes` per pixel, for x < width, y < height and z < frames of the view.
struct Sample_Output {
  uint16_t *samples;
  int width, height, bytes;
};
// Work memory each stage needs, in Pel_Type values.
size_t Temporal_Work_Size(const Volume_View &v);
size_t Spatial_Reference_Work_Size(const Volume_View &v); // per-line spatial stages

// Forward stage: `levels` dyadic levels along time at every position. (The forward spatial stage, run
// by the fast form alone, is `levels` levels of rows then columns in every frame, the low outputs of
// level j scaled by Smoothing_Gain(smoothing, first_level + j).)
void Forward_Temporal(const Volume_View &v, int levels, Pel_Type *work);

// Inverse stages: the exact reverse, coarsest level first, columns before rows.
void Inverse_Temporal(const Volume_View &v, int levels, Pel_Type *work);
void Inverse_Spatial_Reference(const Volume_View &v, int levels, int smoothing, Pel_Type *work);

// What the stages share with the reference stages of the tests: the extension room on each side of a
// line in the work memory, element (x, y, z) of a view, the four filters at one centre p[0] (step is
// the distance between neighbouring samples; synthesis centres even outputs on a scaled low value, odd
// outputs on a high value), and the interleaving of m scaled low values and m high values of `lanes`
// lines into x (sample i of lane l at x[i * lanes + l]; low value s of lane l at low[s * stride + l],
// high at high[s * stride + l]).
constexpr int Line_Margin = 4;
inline size_t View_Index(const Volume_View &v, int x, int y, int z) {
  return (static_cast<size_t>(x) * static_cast<size_t>(v.py) + static_cast<size_t>(y)) *
             static_cast<size_t>(v.pz) +
         static_cast<size_t>(z);
}
inline Extended Low_At(const Pel_Type *p, ptrdiff_t step) { return Tap_Sum(p, step, T_LowPass, 5); }
inline Extended High_At(const Pel_Type *p, ptrdiff_t step) { return Tap_Sum(p, step, T_HighPass, 4); }
inline Extended Even_At(const Pel_Type *p, ptrdiff_t step) { return Tap_Sum(p, step, R_HighPass, 4); }
inline Extended Odd_At(const Pel_Type *p, ptrdiff_t step) { return Tap_Sum(p, step, R_LowPass, 5); }
void Interleave_Lanes(const Pel_Type *low, const Pel_Type *high, ptrdiff_t stride, int m, int lanes,
                      Extended v, Pel_Type *x);

} // namespace lossy_gray::detail

#endif
