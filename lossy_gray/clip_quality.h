// Distortion of decoded frames against the originals: the squared error of a plane, and the mean over
// frames of the all-plane PSNR (each frame's MSE weighting the planes by their samples) that the PSNR
// target is measured by.
#ifndef LG_CLIP_QUALITY_H
#define LG_CLIP_QUALITY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "clip_format.h"

namespace lg_clip {

// What a frame without error counts as in a mean of per-frame PSNRs (one such frame would make the
// mean infinite).
constexpr double error_free_frame_psnr = 100;

double Squared_Error(const uint16_t *a, const uint16_t *b, size_t samples);
// 10 log10(peak^2 / mse); infinity when mse is 0.
double Psnr(double mse, double peak);
double Mean_All_Plane_Psnr(const Clip_Format &f, const std::vector<Frame> &original, const std::vector<Frame> &decoded);

} // namespace lg_clip

#endif
