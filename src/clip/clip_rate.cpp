// The one check and rounding of the rates callers give.
#include "clip_rate.h"

#include <cfloat>
#include <cmath>

#include "clip_failure.h"
#include "clip_layout.h"

namespace lossy_gray::detail::lg_clip {

float Encoding_Rate(double rate) {
  // Checked as kept: a positive rate too small for a float would code at 0. (A double far beyond every
  // float is not narrowed at all.)
  const bool narrowable = !std::isnan(rate) && std::fabs(rate) <= static_cast<double>(max_rate) * 2;
  const float kept = narrowable ? static_cast<float>(rate) : 0.0f;
  if (!(kept > 0 && kept <= max_rate)) throw Invalid("rate must be above 0 and at most 1e8 bits per luma pixel");
  return kept;
}

float Reading_Rate(double rate) {
  if (!(rate >= 0) || std::isinf(rate)) throw Invalid("rate must be a finite number, 0 or above");
  return rate >= static_cast<double>(FLT_MAX) ? FLT_MAX : static_cast<float>(rate);
}

} // namespace lossy_gray::detail::lg_clip
