// The 3-D 9/7 wavelet transform's pieces: filter tables, symmetric extension, the synthesis line kernel,
// the smoothing gains and the lowest band's mean split. The stages Image_BW::transform and recover run
// are the fast ones (wavelet_fast.h); the plain stages they are held to are in testing/.
//
// Every sum is formed in long double in the order of the filter formulas and rounded once to Pel_Type
// when stored: the coded stream depends on every bit of the coefficients.
#include "wavelet_transform.h"

#include "wavelet_formulas.h"

#include <cmath>

namespace lossy_gray::detail {

namespace {

typedef Extended Ext;

} // namespace

const float T_LowPass[5] = {0.852699f, 0.377403f, -0.110624f, -0.023849f, 0.037829f};
const float T_HighPass[5] = {0.788485f, -0.418092f, -0.040690f, 0.064539f, 0.0f};
const float R_LowPass[5] = {0.852699f, 0.418092f, -0.110624f, -0.064539f, 0.037829f};
const float R_HighPass[5] = {0.788485f, -0.377403f, -0.040690f, 0.023849f, 0.0f};

void Reflection(Pel_Type *h, Pel_Type *t) { Reflect_Interleaved(h, t, 1); }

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

} // namespace lossy_gray::detail
