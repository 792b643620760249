// The pieces of the 3-D 9/7 wavelet transform below Image_BW::transform and Image_BW::recover: the
// filter tables, the symmetric extension, the synthesis line kernel, the smoothing gains, the mean split
// of the lowest band, and the raw volume view the fast stages (wavelet_fast.h) work on. The plain stages
// the tests hold the fast ones to, and their line kernels, are in testing/wavelet_reference.h, outside
// the library.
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
// What the fast stages share with the reference stages of the tests (testing/wavelet_reference.h): the
// extension room on each side of a line in the work memory, element (x, y, z) of a view, and the four
// filters at one centre p[0] (step is the distance between neighbouring samples; synthesis centres even
// outputs on a scaled low value, odd outputs on a high value).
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

} // namespace lossy_gray::detail

#endif
