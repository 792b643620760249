// Sharing a group's bytes among its planes by distortion: every plane's stream is cut where the
// slopes of squared error per byte are equal, over the lower convex hull of its candidate cuts.
#ifndef LG_CLIP_ALLOCATION_H
#define LG_CLIP_ALLOCATION_H

#include <cstddef>
#include <vector>

namespace lossy_gray::detail::lg_clip {

// One place a plane's stream can be cut: its byte budget and the squared error decoding it gives.
struct Cut_Point {
  long bytes = 0;
  double squared_error = 0;
};

// For each plane (its points in rising bytes), the index of the point chosen so that the bytes add up
// to at most `budget` and the summed squared error is as small as equal slopes on the hulls give.
// Empty when even the smallest cuts do not fit.
std::vector<size_t> Equal_Slope_Cuts(const std::vector<std::vector<Cut_Point>> &planes, long budget);

// The same where a plane's stream may be cut anywhere between its points (its error taken as linear
// between them): the bytes for each plane, adding up to at most `budget`, the last bytes going part
// of the way along the steepest segment that does not fit whole. Empty when the smallest cuts do not fit.
std::vector<long> Equal_Slope_Bytes(const std::vector<std::vector<Cut_Point>> &planes, long budget);

} // namespace lossy_gray::detail::lg_clip

#endif
