// Per-frame mean squared error and PSNR of a reconstruction against the original frames, with the exact
// arithmetic whose results dec3d prints.
#include "sequence_compare.h"

#include <cmath>

float Frame_MSE(const uint16_t *written, const uint16_t *original, size_t pixels) {
  // Summed row by row from the top: the float sum depends on this order.
  float sum = 0.0f;
  for (size_t i = 0; i < pixels; ++i) {
    const long long diff = static_cast<long long>(original[i]) - static_cast<long long>(written[i]);
    // Exact square; the long double sum is exact too, so the float rounding is the only one.
    sum = static_cast<float>(static_cast<long double>(sum) + static_cast<long double>(diff * diff));
  }
  return static_cast<float>(static_cast<double>(sum) / static_cast<double>(pixels));
}

lossy_gray::Frame_Quality Frame_Quality_Of(float mse, float peak_2) {
  lossy_gray::Frame_Quality q;
  q.mse = mse;
  q.identical = !(mse > 0.0f);
  if (!q.identical) q.psnr = 4.34294481904 * std::log(static_cast<double>(peak_2) / static_cast<double>(mse));
  return q;
}
