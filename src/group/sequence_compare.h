// The comparison kernel shared by the library's compare and dec3d's comparison with frame files.
#ifndef LG_SEQUENCE_COMPARE_H
#define LG_SEQUENCE_COMPARE_H

#include <cstddef>
#include <cstdint>

#include "lossy_gray/codec.h"

namespace lossy_gray::detail {

// Mean squared error of one frame: the written pixels against the original ones, both row by row.
float Frame_MSE(const uint16_t *written, const uint16_t *original, size_t pixels);
// Its plain twin: every step of the float sum rounded in turn.
float Frame_MSE_Plain(const uint16_t *written, const uint16_t *original, size_t pixels);
// PSNR for the squared peak peak_2 (a float, as the programs form it); identical when mse is 0.
lossy_gray::Frame_Quality Frame_Quality_Of(float mse, float peak_2);

} // namespace lossy_gray::detail

#endif
