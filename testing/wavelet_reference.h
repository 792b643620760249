// The transform's reference stages, which the tests and the benchmarks hold the library's stages to and
// which the library itself never runs: the spatial stages over every frame at once as interleaved lines
// (each line's arithmetic exactly the plain stage's), their line kernels, and the forward spatial stage
// frame by frame, line by line, exactly as the stages are defined.
#ifndef LG_WAVELET_REFERENCE_H
#define LG_WAVELET_REFERENCE_H

#include <cstddef>

#include "wavelet_transform.h"

namespace lossy_gray::detail {

// Reflection (wavelet_transform.h) of `lanes` interleaved lines: sample i of lane l is at h[i * lanes + l].
void Reflect_Lanes(Pel_Type *h, Pel_Type *t, int lanes);
// Analysis_Line of `lanes` interleaved lines (sample i of lane l at x[i * lanes + l]); lane l of output
// position p goes to out[p * stride + l].
void Analysis_Lanes(const Pel_Type *x, int n, int lanes, Extended gain, Pel_Type *out,
                    ptrdiff_t stride);
// Synthesis_Line of `lanes` interleaved lines.
void Synthesis_Lanes(const Pel_Type *x, int n, int lanes, Pel_Type *out, ptrdiff_t stride);

// Work memory of the interleaved spatial stages, in Pel_Type values.
size_t Spatial_Work_Size(const Volume_View &v);

// The spatial stages (forward as wavelet_transform.h describes it, inverse as Inverse_Spatial_Reference),
// every frame of a line at once.
void Forward_Spatial(const Volume_View &v, int levels, int smoothing, Pel_Type *work);
void Inverse_Spatial(const Volume_View &v, int levels, int smoothing, Pel_Type *work);
// The forward spatial stage frame by frame, line by line, one work line.
void Forward_Spatial_Reference(const Volume_View &v, int levels, int smoothing, Pel_Type *work);

} // namespace lossy_gray::detail

#endif
