// Reduction checks and the reduced clip's format.
#include "clip_reduction.h"

#include <string>

#include "clip_failure.h"
#include "low_band.h"

namespace lossy_gray::detail::lg_clip {

namespace {

bool Is_Power_Of_Two_Up_To(long long n, int most) {
  return n >= 1 && n <= most && Levels_Of_Reduction(static_cast<int>(n)) >= 0;
}

} // namespace

void Check_Reduction(long long scale, long long frame_step) {
  if (!Is_Power_Of_Two_Up_To(scale, max_scale))
    throw Invalid("scale " + std::to_string(scale) +
                  " is not available: the streams hold 1/2, 1/4 and 1/8 of the size (scale 1, 2, 4 or 8)");
  if (!Is_Power_Of_Two_Up_To(frame_step, max_frame_step))
    throw Invalid("frame step " + std::to_string(frame_step) +
                  " is not available: the streams hold 1/2, 1/4 and 1/8 of the frame rate (step 1, 2, 4 or 8)");
}

Clip_Format Reduced_Format(const Clip_Format &f, const lossy_gray::Reduction &r) {
  Clip_Format reduced = f;
  reduced.width = (f.width + r.scale - 1) / r.scale;
  reduced.height = (f.height + r.scale - 1) / r.scale;
  const uint32_t step = static_cast<uint32_t>(r.frame_step);
  // The smaller fraction where the numerator allows it; the denominator cannot overflow otherwise
  // without a rate nobody codes, and then the numerator gives way.
  if (f.rate_num % step == 0) reduced.rate_num = f.rate_num / step;
  else if (f.rate_den <= UINT32_MAX / step) reduced.rate_den = f.rate_den * step;
  else reduced.rate_num = f.rate_num / step == 0 ? 1 : f.rate_num / step;
  return reduced;
}

} // namespace lossy_gray::detail::lg_clip
