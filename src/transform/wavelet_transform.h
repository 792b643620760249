// The pieces of the 3-D 9/7 wavelet transform below Image_BW::transform and Image_BW::recover: the
// filter tables, the symmetric extension, the one-line analysis and synthesis kernels (one line, or
// several interleaved lines at once), the mean split of the lowest band, and the temporal and spatial
// stages over a raw volume, each spatial stage in a fast form and a plain per-line reference form.
#ifndef LG_WAVELET_TRANSFORM_H
#define LG_WAVELET_TRANSFORM_H

#include <cstddef>

#include "volume.h"

namespace lossy_gray::detail {

// Analysis (T_) and synthesis (R_) taps: tap k weighs the two samples at distance k from the centre.
extern const float T_LowPass[5];
extern const float T_HighPass[5]; // tap 4 is 0 and takes no part
extern const float R_LowPass[5];
extern const float R_HighPass[5]; // tap 4 is 0 and takes no part

// Whole-sample symmetric extension by 4 values on each side: h is the first sample, t the last.
// For i = 1..4 in turn, h[-i] = h[i] then t[i] = t[-i]; the running order lets a 4-sample line extend.
void Reflection(Pel_Type *h, Pel_Type *t);
// The same for `lanes` interleaved lines: sample i of lane l is at h[i * lanes + l].
void Reflect_Lanes(Pel_Type *h, Pel_Type *t, int lanes);

// Analysis of one reflected line x[0..n-1] (n even, at least 4; x[-4..-1] and x[n..n+3] filled):
// out[s * stride] = gain x low(s) and out[(n/2 + s) * stride] = high(s), each rounded once to Pel_Type.
// out must not overlap x.
void Analysis_Line(const Pel_Type *x, int n, Extended gain, Pel_Type *out, ptrdiff_t stride);
// The same for `lanes` interleaved lines (sample i of lane l at x[i * lanes + l]); lane l of output
// position p goes to out[p * stride + l].
void Analysis_Lanes(const Pel_Type *x, int n, int lanes, Extended gain, Pel_Type *out,
                    ptrdiff_t stride);

// Synthesis of one reflected interleaved line x[0..n-1] (even positions the scaled low values, odd
// positions the high values): out[k * stride] for k = 0..n-1, each rounded once to Pel_Type.
void Synthesis_Line(const Pel_Type *x, int n, Pel_Type *out, ptrdiff_t stride);
void Synthesis_Lanes(const Pel_Type *x, int n, int lanes, Pel_Type *out, ptrdiff_t stride);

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

// Work memory each stage needs, in Pel_Type values.
size_t Temporal_Work_Size(const Volume_View &v);
size_t Spatial_Work_Size(const Volume_View &v);           // fast spatial stages
size_t Spatial_Reference_Work_Size(const Volume_View &v); // reference spatial stages

// Forward stages: `levels` dyadic levels along time at every position; `levels` levels of rows then
// columns in every frame, the low outputs of level j scaled by Smoothing_Gain(smoothing, first_level + j).
void Forward_Temporal(const Volume_View &v, int levels, Pel_Type *work);
void Forward_Spatial(const Volume_View &v, int levels, int smoothing, Pel_Type *work);
void Forward_Spatial_Reference(const Volume_View &v, int levels, int smoothing, Pel_Type *work);

// Inverse stages: the exact reverse, coarsest level first, columns before rows.
void Inverse_Temporal(const Volume_View &v, int levels, Pel_Type *work);
void Inverse_Spatial(const Volume_View &v, int levels, int smoothing, Pel_Type *work);
void Inverse_Spatial_Reference(const Volume_View &v, int levels, int smoothing, Pel_Type *work);

} // namespace lossy_gray::detail

#endif
