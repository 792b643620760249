// Per-frame mean squared error and PSNR of a reconstruction against the original frames, with the exact
// arithmetic whose results dec3d prints; the error sum in its fast form (the plain twin is in testing/).
#include "sequence_compare.h"

#include <cmath>

#include "extended_float.h"

namespace lossy_gray::detail {

namespace {

long long Squared_Difference(uint16_t written, uint16_t original) {
  const long long diff = static_cast<long long>(original) - static_cast<long long>(written);
  return diff * diff;
}

// One step of the float sum: the exact square added in long double (exact too), rounded once to float.
float Add_Square(float sum, long long square) {
  return static_cast<float>(static_cast<Extended>(sum) + static_cast<Extended>(square));
}

} // namespace

float Squared_Error_Sum(float sum, const uint16_t *written, const uint16_t *original, size_t from, size_t pixels) {
  for (size_t i = from; i < pixels; ++i) sum = Add_Square(sum, Squared_Difference(written[i], original[i]));
  return sum;
}

float Mean_Squared_Error(float sum, size_t pixels) {
  return static_cast<float>(static_cast<double>(sum) / static_cast<double>(pixels));
}

float Frame_MSE(const uint16_t *written, const uint16_t *original, size_t pixels) {
  // Every partial sum below 2^24 is an integer that a float holds exactly, so up to there the float sum
  // is the integer sum; from the first partial sum beyond it, each step is rounded as the plain twin does.
  constexpr long long Exact_Float_Limit = 1LL << 24;
  long long exact = 0;
  size_t i = 0;
  for (; i < pixels; ++i) {
    const long long next = exact + Squared_Difference(written[i], original[i]);
    if (next >= Exact_Float_Limit) break;
    exact = next;
  }
  return Mean_Squared_Error(Squared_Error_Sum(static_cast<float>(exact), written, original, i, pixels), pixels);
}

lossy_gray::Frame_Quality Frame_Quality_Of(float mse, float peak_2) {
  lossy_gray::Frame_Quality q;
  q.mse = mse;
  q.identical = !(mse > 0.0f);
  if (!q.identical) q.psnr = 4.34294481904 * std::log(static_cast<double>(peak_2) / static_cast<double>(mse));
  return q;
}

} // namespace lossy_gray::detail
