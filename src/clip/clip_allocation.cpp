// Lower convex hulls of (bytes, squared error) and the greedy walk down their steepest segments.
#include "clip_allocation.h"

#include <algorithm>

namespace lossy_gray::detail::lg_clip {

namespace {

// Indices of the points on the lower convex hull, from fewest bytes on, keeping only points that
// lower the error (a cut that costs bytes and gains nothing is never worth taking).
std::vector<size_t> Lower_Hull(const std::vector<Cut_Point> &points) {
  std::vector<size_t> hull;
  for (size_t i = 0; i < points.size(); ++i) {
    if (!hull.empty() && (points[i].squared_error >= points[hull.back()].squared_error ||
                          points[i].bytes <= points[hull.back()].bytes))
      continue;
    // Drop the last hull point while it lies on or above the line from its predecessor to this one.
    while (hull.size() >= 2) {
      const Cut_Point &a = points[hull[hull.size() - 2]], &b = points[hull.back()], &c = points[i];
      const double cross = static_cast<double>(b.bytes - a.bytes) * (c.squared_error - a.squared_error) -
                           (b.squared_error - a.squared_error) * static_cast<double>(c.bytes - a.bytes);
      if (cross > 0) break; // b lies below the chord: keep it
      hull.pop_back();
    }
    hull.push_back(i);
  }
  return hull;
}

struct Segment {
  size_t plane;
  size_t step; // from hull point step to step + 1
  double slope; // squared error saved per byte
};

} // namespace

namespace {

// The greedy walk down the steepest hull segments within `budget`: each plane's hull, the hull step it
// stops at, and the bytes of the steepest segment that did not fit whole (taken in part when `partial`).
struct Slope_Walk {
  std::vector<std::vector<size_t>> hulls;
  std::vector<size_t> at;
  std::vector<long> extra; // bytes past hull point `at` (partial walks only)
  bool fits = true;
};

Slope_Walk Walk_Slopes(const std::vector<std::vector<Cut_Point>> &planes, long budget, bool partial) {
  Slope_Walk w;
  w.at.assign(planes.size(), 0);
  w.extra.assign(planes.size(), 0);
  long used = 0;
  std::vector<Segment> segments;
  for (size_t p = 0; p < planes.size(); ++p) {
    if (planes[p].empty()) {
      w.fits = false;
      return w;
    }
    w.hulls.push_back(Lower_Hull(planes[p]));
    const std::vector<size_t> &h = w.hulls.back();
    used += planes[p][h[0]].bytes;
    for (size_t s = 0; s + 1 < h.size(); ++s) {
      const Cut_Point &a = planes[p][h[s]], &b = planes[p][h[s + 1]];
      segments.push_back({p, s, (a.squared_error - b.squared_error) / static_cast<double>(b.bytes - a.bytes)});
    }
  }
  if (used > budget) {
    w.fits = false;
    return w;
  }
  // Hull slopes fall along each plane, so the steepest-first order takes each plane's steps in turn;
  // a step that does not fit closes its plane, whose later steps are flatter still. Taken in part,
  // it ends the walk: every segment left is flatter.
  std::stable_sort(segments.begin(), segments.end(), [](const Segment &a, const Segment &b) { return a.slope > b.slope; });
  std::vector<bool> closed(planes.size(), false);
  for (const Segment &s : segments) {
    if (closed[s.plane] || w.at[s.plane] != s.step) continue;
    const std::vector<size_t> &h = w.hulls[s.plane];
    const long extra = planes[s.plane][h[s.step + 1]].bytes - planes[s.plane][h[s.step]].bytes;
    if (used + extra > budget) {
      if (partial) {
        w.extra[s.plane] = budget - used;
        break;
      }
      closed[s.plane] = true;
      continue;
    }
    used += extra;
    w.at[s.plane] = s.step + 1;
  }
  return w;
}

} // namespace

std::vector<size_t> Equal_Slope_Cuts(const std::vector<std::vector<Cut_Point>> &planes, long budget) {
  const Slope_Walk w = Walk_Slopes(planes, budget, false);
  if (!w.fits) return {};
  std::vector<size_t> chosen;
  for (size_t p = 0; p < planes.size(); ++p) chosen.push_back(w.hulls[p][w.at[p]]);
  return chosen;
}

std::vector<long> Equal_Slope_Bytes(const std::vector<std::vector<Cut_Point>> &planes, long budget) {
  const Slope_Walk w = Walk_Slopes(planes, budget, true);
  if (!w.fits) return {};
  std::vector<long> bytes;
  for (size_t p = 0; p < planes.size(); ++p) bytes.push_back(planes[p][w.hulls[p][w.at[p]]].bytes + w.extra[p]);
  return bytes;
}

} // namespace lossy_gray::detail::lg_clip
