// Group assembly with frame and edge repetition, cropping, and the per-plane rate rule.
#include "clip_layout.h"

#include <algorithm>

namespace lossy_gray::detail::lg_clip {

int Coded_Side(int side) { return std::max(side, lossy_gray::min_side); }

uint64_t Coded_Samples(const Clip_Format &f, int plane) {
  return static_cast<uint64_t>(Coded_Side(f.plane_width(plane))) * static_cast<uint64_t>(Coded_Side(f.plane_height(plane))) *
         lossy_gray::group_frames;
}

lossy_gray::Group Plane_Group(const Clip_Format &f, int plane, const std::vector<Frame> &frames) {
  const int w = f.plane_width(plane), h = f.plane_height(plane);
  lossy_gray::Group g;
  g.width = Coded_Side(w);
  g.height = Coded_Side(h);
  g.pel_bytes = f.bytes_per_sample();
  g.samples.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height) * lossy_gray::group_frames);
  for (int t = 0; t < lossy_gray::group_frames; ++t) {
    const int source = std::min(t, static_cast<int>(frames.size()) - 1);
    const std::vector<uint16_t> &in = frames[static_cast<size_t>(source)].planes[static_cast<size_t>(plane)];
    for (int y = 0; y < g.height; ++y) {
      const uint16_t *row = in.data() + static_cast<size_t>(std::min(y, h - 1)) * static_cast<size_t>(w);
      for (int x = 0; x < g.width; ++x) g.at(t, y, x) = row[std::min(x, w - 1)];
    }
  }
  return g;
}

void Crop_Plane_Group(const lossy_gray::Group &group, const Clip_Format &f, int plane, std::vector<Frame> *frames) {
  const int w = f.plane_width(plane), h = f.plane_height(plane);
  // The coder reconstructs within its sample width (8 or 16 bits), not within the clip's depth: a
  // sharp edge of a 10-bit clip can come back above 1023. Every reader gets the clamped sample.
  const uint16_t top = static_cast<uint16_t>(f.max_value());
  for (size_t t = 0; t < frames->size(); ++t) {
    std::vector<uint16_t> &out = (*frames)[t].planes[static_cast<size_t>(plane)];
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          std::min(static_cast<uint16_t>(group.at(static_cast<int>(t), y, x)), top);
  }
}

float Plane_Rate(const Clip_Format &f, int plane, int frames, double rate) {
  const double luma = static_cast<double>(f.plane_samples(0));
  const double all = static_cast<double>(f.frame_samples());
  const double real = static_cast<double>(f.plane_samples(plane));
  const double coded = static_cast<double>(Coded_Side(f.plane_width(plane))) * Coded_Side(f.plane_height(plane));
  // Each factor is exactly 1 for a mono clip in full groups, so that the coder sees `rate` itself.
  const double share = (luma * real) / (all * coded);
  const double frame_share = static_cast<double>(frames) / lossy_gray::group_frames;
  return static_cast<float>(rate * share * frame_share);
}

float Plane_Rate_At(const Clip_Format &f, int plane, int frames, float group_rate, float coded_rate, float rate) {
  if (rate >= group_rate) return coded_rate;
  if (coded_rate == Plane_Rate(f, plane, frames, group_rate)) return Plane_Rate(f, plane, frames, rate);
  return static_cast<float>(static_cast<double>(coded_rate) * rate / group_rate);
}

} // namespace lossy_gray::detail::lg_clip
