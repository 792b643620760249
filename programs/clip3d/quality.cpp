// Per-frame MSE per plane, and the two PSNR summaries.
#include "quality.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace clip3d {

double Psnr(double mse, double peak) {
  if (mse <= 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(peak * peak / mse);
}

Quality_Meter::Quality_Meter(const Video_Format &f) : format_(f), sums_(static_cast<size_t>(f.planes()) + 1) {}

void Quality_Meter::add(const Frame &original, const Frame &decoded) {
  const double peak = format_.max_value();
  double all_squares = 0;
  for (int p = 0; p <= format_.planes(); ++p) {
    double mse;
    if (p < format_.planes()) {
      const std::vector<uint16_t> &a = original.planes[static_cast<size_t>(p)];
      const std::vector<uint16_t> &b = decoded.planes[static_cast<size_t>(p)];
      double squares = 0;
      for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        squares += d * d;
      }
      all_squares += squares;
      mse = squares / static_cast<double>(a.size());
    } else {
      mse = all_squares / static_cast<double>(format_.frame_samples());
    }
    Sums &s = sums_[static_cast<size_t>(p)];
    const double psnr = std::min(Psnr(mse, peak), error_free_frame_psnr);
    s.psnr += psnr;
    s.mse += mse;
    s.min_psnr = frames_ == 0 ? psnr : std::min(s.min_psnr, psnr);
  }
  ++frames_;
}

void Quality_Meter::add(const Quality_Meter &other) {
  for (size_t p = 0; p < sums_.size(); ++p) {
    Sums &s = sums_[p];
    const Sums &o = other.sums_[p];
    s.min_psnr = frames_ == 0 ? o.min_psnr : other.frames_ == 0 ? s.min_psnr : std::min(s.min_psnr, o.min_psnr);
    s.psnr += o.psnr;
    s.mse += o.mse;
  }
  frames_ += other.frames_;
}

Plane_Quality Quality_Meter::plane(int p) const {
  const Sums &s = sums_[static_cast<size_t>(p)];
  Plane_Quality q;
  if (frames_ == 0) return q;
  q.mean_psnr = s.psnr / static_cast<double>(frames_);
  q.min_psnr = s.min_psnr;
  q.psnr_of_mean = Psnr(s.mse / static_cast<double>(frames_), format_.max_value());
  return q;
}

} // namespace clip3d
