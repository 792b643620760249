// Squared errors and the PSNR of frames.
#include "clip_quality.h"

#include <algorithm>
#include <cmath>

namespace lossy_gray::detail::lg_clip {

// Measures distortion: squared sample differences are summed as doubles, and per-frame sums of
// that kind become one PSNR, either pooled into a single MSE or scored frame by frame.
double Squared_Error(const uint16_t *a, const uint16_t *b, size_t samples) {
  double squares = 0;
  for (size_t i = 0; i < samples; ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    squares += d * d;
  }
  return squares;
}

namespace {

double Psnr_Of_Mse(double mse, double peak) { return mse <= 0 ? error_free_psnr : 10.0 * std::log10(peak * peak / mse); }

} // namespace

double Frames_Psnr(const double *errors, size_t frames, double frame_samples, double peak, Psnr_Summary summary) {
  if (frames == 0) return 0;
  if (summary == Psnr_Summary::of_mean) {
    double sum = 0;
    for (size_t i = 0; i < frames; ++i) sum += errors[i];
    // The pooled MSE divides by the samples of all frames: errors 100 and 300 over 2 frames of 50
    // samples give 400 / 100 = 4.
    return Psnr_Of_Mse(sum / (frame_samples * static_cast<double>(frames)), peak);
  }
  // worst starts at the cap, so a frame's PSNR can only keep or lower it.
  double total = 0, worst = error_free_psnr;
  for (size_t i = 0; i < frames; ++i) {
    const double psnr = std::min(Psnr_Of_Mse(errors[i] / frame_samples, peak), error_free_psnr);
    total += psnr;
    worst = std::min(worst, psnr);
  }
  return summary == Psnr_Summary::worst ? worst : total / static_cast<double>(frames);
}

} // namespace lossy_gray::detail::lg_clip
