// The transform's reference stages, which the tests and the benchmarks hold the library's stages to and
// which the library itself never runs: the plain temporal stages and the plain inverse spatial stage
// (one line at a time), the spatial stages over every frame at once as interleaved lines (each line's
// arithmetic exactly the plain stage's), their line kernels, and the forward spatial stage frame by
// frame, line by line, exactly as the stages are defined.
#ifndef LG_WAVELET_REFERENCE_H
#define LG_WAVELET_REFERENCE_H

#include <cstddef>

#include "wavelet_transform.h"

namespace lossy_gray::detail {

// Analysis of one reflected line x[0..n-1] (n even, at least 4; x[-4..-1] and x[n..n+3] filled):
// out[s * stride] = gain x low(s) and out[(n/2 + s) * stride] = high(s), each rounded once to Pel_Type.
// out must not overlap x.
void Analysis_Line(const Pel_Type *x, int n, Extended gain, Pel_Type *out, ptrdiff_t stride);

// The interleaving of m scaled low values and m high values of `lanes` lines into x (sample i of lane l
// at x[i * lanes + l]; low value s of lane l at low[s * stride + l], high at high[s * stride + l]).
void Interleave_Lanes(const Pel_Type *low, const Pel_Type *high, ptrdiff_t stride, int m, int lanes,
                      Extended v, Pel_Type *x);

// Reflection (wavelet_transform.h) of `lanes` interleaved lines: sample i of lane l is at h[i * lanes + l].
void Reflect_Lanes(Pel_Type *h, Pel_Type *t, int lanes);
// Analysis_Line of `lanes` interleaved lines (sample i of lane l at x[i * lanes + l]); lane l of output
// position p goes to out[p * stride + l].
void Analysis_Lanes(const Pel_Type *x, int n, int lanes, Extended gain, Pel_Type *out,
                    ptrdiff_t stride);
// Synthesis_Line of `lanes` interleaved lines.
void Synthesis_Lanes(const Pel_Type *x, int n, int lanes, Pel_Type *out, ptrdiff_t stride);

// Work memory of the plain stages, in Pel_Type values.
size_t Temporal_Work_Size(const Volume_View &v);
size_t Spatial_Reference_Work_Size(const Volume_View &v); // per-line spatial stages

// The plain temporal stage: `levels` dyadic levels along time at every position. (The forward spatial
// stage is `levels` levels of rows then columns in every frame, the low outputs of level j scaled by
// Smoothing_Gain(smoothing, first_level + j).)
void Forward_Temporal(const Volume_View &v, int levels, Pel_Type *work);

// The plain inverse stages: the exact reverse, coarsest level first, columns before rows.
void Inverse_Temporal(const Volume_View &v, int levels, Pel_Type *work);
void Inverse_Spatial_Reference(const Volume_View &v, int levels, int smoothing, Pel_Type *work);

// Work memory of the interleaved spatial stages, in Pel_Type values.
size_t Spatial_Work_Size(const Volume_View &v);

// The spatial stages (forward as Forward_Temporal's comment describes it, inverse as
// Inverse_Spatial_Reference), every frame of a line at once.
void Forward_Spatial(const Volume_View &v, int levels, int smoothing, Pel_Type *work);
void Inverse_Spatial(const Volume_View &v, int levels, int smoothing, Pel_Type *work);
// The forward spatial stage frame by frame, line by line, one work line.
void Forward_Spatial_Reference(const Volume_View &v, int levels, int smoothing, Pel_Type *work);

} // namespace lossy_gray::detail

#endif
