// Distortion of decoded frames against the originals: squared errors and the PSNR of a mean squared
// error.
#ifndef LG_CLIP_QUALITY_H
#define LG_CLIP_QUALITY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "clip_format.h"

namespace lossy_gray::detail::lg_clip {

double Squared_Error(const uint16_t *a, const uint16_t *b, size_t samples);
// 10 log10(peak^2 / mse); infinity when mse is 0.
double Psnr(double mse, double peak);

} // namespace lossy_gray::detail::lg_clip

#endif
