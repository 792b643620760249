// The comparison kernel shared by the library's compare and dec3d's comparison with frame files.
#ifndef LG_SEQUENCE_COMPARE_H
#define LG_SEQUENCE_COMPARE_H

#include <cstddef>
#include <cstdint>

#include "lossy_gray/codec.h"

namespace lossy_gray::detail {

// Mean squared error of one frame: the written pixels against the original ones, both row by row.
float Frame_MSE(const uint16_t *written, const uint16_t *original, size_t pixels);
// Its two last steps: the float sum of the squared differences of pixels from..pixels-1, added row by
// row from the top to sum (each step rounded once to float: the sum depends on this order), and the
// mean of a sum over `pixels` pixels. Together, from pixel 0, they are Frame_MSE's plain twin.
float Squared_Error_Sum(float sum, const uint16_t *written, const uint16_t *original, size_t from, size_t pixels);
float Mean_Squared_Error(float sum, size_t pixels);
// PSNR for the squared peak peak_2 (a float, as the programs form it); identical when mse is 0.
lossy_gray::Frame_Quality Frame_Quality_Of(float mse, float peak_2);

} // namespace lossy_gray::detail

#endif
