// Squared errors and PSNR.
#include "clip_quality.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lossy_gray::detail::lg_clip {

double Squared_Error(const uint16_t *a, const uint16_t *b, size_t samples) {
  double squares = 0;
  for (size_t i = 0; i < samples; ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    squares += d * d;
  }
  return squares;
}

double Psnr(double mse, double peak) {
  if (mse <= 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(peak * peak / mse);
}

} // namespace lossy_gray::detail::lg_clip
