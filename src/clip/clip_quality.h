// Distortion of decoded frames against the originals: squared errors, and the one PSNR of frames
// that the library, its PSNR target and its tools report.
#ifndef LG_CLIP_QUALITY_H
#define LG_CLIP_QUALITY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "clip_format.h"

namespace lossy_gray::detail::lg_clip {

double Squared_Error(const uint16_t *a, const uint16_t *b, size_t samples);

// How a PSNR over several frames sums them up: the PSNR of their mean MSE, the mean of their own
// PSNRs, or the lowest of those.
enum class Psnr_Summary { of_mean, mean, worst };

// What an error-free frame (or set of frames) counts as, in dB; a frame's own PSNR never counts above it
// (one error-free frame would make a mean infinite, and a nearly error-free one should not beat it).
constexpr double error_free_psnr = 100;

// The PSNR in dB of frames whose squared errors (each summed over the frame's samples) are
// errors[0 .. frames - 1], each frame holding frame_samples samples of at most `peak`:
// 10 log10(peak^2 / mse) summed up as `summary` says. 0 for no frames.
double Frames_Psnr(const double *errors, size_t frames, double frame_samples, double peak, Psnr_Summary summary);

} // namespace lossy_gray::detail::lg_clip

#endif
