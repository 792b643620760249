// What the clip layer's encoder choices share about one plane of a group: its coder budget at a rate
// and back, its stream coded with the error estimate of every byte count, and the real squared error
// of a decode over its visible samples.
#ifndef LG_CLIP_PLANE_CURVES_H
#define LG_CLIP_PLANE_CURVES_H

#include <cstddef>
#include <string>
#include <vector>

#include "clip_allocation.h"
#include "clip_format.h"
#include "encode_curve.h"

namespace lossy_gray::detail::lg_clip {

// Bytes a stream may run past its budget (the last test's symbols and the termination): kept free
// per plane, so that the streams chosen add up to no more than the budgets they were chosen within.
constexpr long stream_overrun = 4;

inline const unsigned char *Bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }
inline std::string As_String(const std::vector<unsigned char> &v) { return std::string(v.begin(), v.end()); }

// Budget of plane p's coder group at rate r, and the largest rate within `bytes`.
long Plane_Budget(const Clip_Format &f, size_t p, float r);
float Plane_Rate_For(const Clip_Format &f, size_t p, long bytes);

// Plane p (`original`, as the coder takes it) of a group of `frames` real frames coded at rate r,
// with the estimated error of every byte count over its visible samples (stop_at_error: see
// detail::Curve_Request).
detail::Curve_Encoded Curve_Encode(const Clip_Format &f, size_t p, const lossy_gray::Group &original, int frames,
                                       float r, int smoothing, double stop_at_error = 0);
std::vector<Cut_Point> Cut_Points(const std::vector<detail::Curve_Point> &curve);

// Squared error of the visible samples of the group's real frames.
double Plane_Squared_Error(const Clip_Format &f, int plane, int frames, const lossy_gray::Group &a,
                           const lossy_gray::Group &b);

} // namespace lossy_gray::detail::lg_clip

#endif
