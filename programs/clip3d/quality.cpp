// Per-frame squared errors per plane, summed up by the library's PSNR.
#include "quality.h"

#include <limits>

#include "lossy_gray/lossy_gray.h"

namespace clip3d {

// Gathers each frame's summed squared error in one list per plane, plus a last list for all planes
// together, and works out PSNR figures only when plane() is asked. Because the sums stay separate
// per frame, two meters can be joined by appending their lists, and the mean, the worst frame and
// the mean MSE all come from the same data.
Quality_Meter::Quality_Meter(const Video_Format &f) : format_(f), errors_(static_cast<size_t>(f.planes()) + 1) {}

void Quality_Meter::add(const Frame &original, const Frame &decoded) {
  double all_squares = 0;
  for (int p = 0; p < format_.planes(); ++p) {
    const std::vector<uint16_t> &a = original.planes[static_cast<size_t>(p)];
    const std::vector<uint16_t> &b = decoded.planes[static_cast<size_t>(p)];
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
      squares += d * d;
    }
    all_squares += squares;
    errors_[static_cast<size_t>(p)].push_back(squares);
  }
  errors_.back().push_back(all_squares);
  ++frames_;
}

void Quality_Meter::add(const Quality_Meter &other) {
  // The loop runs over this meter's lists, so the other meter must have at least as many planes.
  for (size_t p = 0; p < errors_.size(); ++p) errors_[p].insert(errors_[p].end(), other.errors_[p].begin(), other.errors_[p].end());
  frames_ += other.frames_;
}

Plane_Quality Quality_Meter::plane(int p) const {
  Plane_Quality q;
  if (frames_ == 0) return q;
  const std::vector<double> &e = errors_[static_cast<size_t>(p)];
  // The sums cover a whole plane or frame, so lg_psnr needs the matching sample count.
  const uint64_t samples = p < format_.planes() ? format_.plane_samples(p) : format_.frame_samples();
  const double peak = format_.max_value();
  auto summary = [&](lg_psnr_summary s) {
    double value = 0;
    lg_psnr(e.data(), e.size(), samples, peak, s, &value);
    return value;
  };
  q.mean_psnr = summary(LG_PSNR_MEAN);
  q.min_psnr = summary(LG_PSNR_WORST);
  // The report marks a plane without any error as lossless rather than at the error-free figure.
  bool lossless = true;
  for (double x : e) lossless = lossless && x == 0;
  q.psnr_of_mean = lossless ? std::numeric_limits<double>::infinity() : summary(LG_PSNR_OF_MEAN);
  return q;
}

} // namespace clip3d
