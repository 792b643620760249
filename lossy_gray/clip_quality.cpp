// Squared errors and the PSNR target's measure.
#include "clip_quality.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lg_clip {

double Squared_Error(const uint16_t *a, const uint16_t *b, size_t samples) {
  double squares = 0;
  for (size_t i = 0; i < samples; ++i) {
    // Widening before the subtraction keeps the sign. A square is at most 65535 * 65535, a whole
    // number that double holds exactly.
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    squares += d * d;
  }
  return squares;
}

double Psnr(double mse, double peak) {
  // Also avoids dividing by zero below. With peak 255, an mse of 1 gives about 48.13 dB.
  if (mse <= 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(peak * peak / mse);
}

double Mean_All_Plane_Psnr(const Clip_Format &f, const std::vector<Frame> &original, const std::vector<Frame> &decoded) {
  double sum = 0;
  for (size_t t = 0; t < original.size(); ++t) {
    double squares = 0;
    for (int p = 0; p < f.planes(); ++p) {
      const std::vector<uint16_t> &a = original[t].planes[static_cast<size_t>(p)];
      squares += Squared_Error(a.data(), decoded[t].planes[static_cast<size_t>(p)].data(), a.size());
    }
    // The cap limits lossy frames too: one at 120 dB counts as 100.
    sum += std::min(Psnr(squares / static_cast<double>(f.frame_samples()), f.max_value()), error_free_frame_psnr);
  }
  // An empty clip gives 0 instead of 0 / 0.
  return original.empty() ? 0 : sum / static_cast<double>(original.size());
}

} // namespace lg_clip
