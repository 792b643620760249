// One plane's budgets, curve encodes and measured errors.
#include "clip_plane_curves.h"

#include "clip_layout.h"
#include "clip_quality.h"

namespace lossy_gray::detail::lg_clip {

// Uses the padded sides, the same ones Plane_Group gives the coder, so the budget covers padding
// as well as visible samples.
long Plane_Budget(const Clip_Format &f, size_t p, float r) {
  const int i = static_cast<int>(p);
  return lossy_gray::byte_budget(r, Coded_Side(f.plane_width(i)), Coded_Side(f.plane_height(i)));
}

// Must use the same padded sides as Plane_Budget, or a rate found here would not lead back to the
// bytes it was asked for.
float Plane_Rate_For(const Clip_Format &f, size_t p, long bytes) {
  const int i = static_cast<int>(p);
  return detail::Rate_For_Budget(bytes, Coded_Side(f.plane_width(i)), Coded_Side(f.plane_height(i)));
}

detail::Curve_Encoded Curve_Encode(const Clip_Format &f, size_t p, const lossy_gray::Group &original, int frames,
                                       float r, int smoothing, double stop_at_error) {
  detail::Curve_Request request;
  request.visible_width = f.plane_width(static_cast<int>(p));
  request.visible_height = f.plane_height(static_cast<int>(p));
  request.visible_frames = frames;
  request.stop_at_error = stop_at_error;
  return detail::encode_with_curve(original, r, smoothing, request);
}

std::vector<Cut_Point> Cut_Points(const std::vector<detail::Curve_Point> &curve) {
  std::vector<Cut_Point> points;
  for (const detail::Curve_Point &c : curve) points.push_back({c.bytes, c.squared_error});
  return points;
}

// Leaves out edge padding and repeated frames: a last group of 3 real frames sums frames 0 to 2
// only. The row offset comes from a.width for both groups, so b must have the same padded width
// and at least as many rows and frames as are read.
double Plane_Squared_Error(const Clip_Format &f, int plane, int frames, const lossy_gray::Group &a,
                           const lossy_gray::Group &b) {
  double squares = 0;
  const int w = f.plane_width(plane), h = f.plane_height(plane);
  for (int k = 0; k < frames; ++k)
    for (int y = 0; y < h; ++y) {
      const size_t row = static_cast<size_t>(y) * static_cast<size_t>(a.width);
      squares += Squared_Error(a.frame(k) + row, b.frame(k) + row, static_cast<size_t>(w));
    }
  return squares;
}

} // namespace lossy_gray::detail::lg_clip
