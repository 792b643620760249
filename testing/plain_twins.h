// The plain twins of the library's fast routines, for the twin tests and the benchmarks (lg_testing).
// The coding engine's are its plain sides (plain_sides.h); the arithmetic coder's are the Kernels::plain
// instances of its templates, which only the tests make; the volume's frame reading is
// Raster_Volume::read_sequence (raster_volume.h); the rest are here.
#ifndef LG_PLAIN_TWINS_H
#define LG_PLAIN_TWINS_H

#include <cstddef>
#include <cstdint>

#include "lossy_gray/codec.h"
#include "low_band.h"
#include "volume.h"

namespace lossy_gray::detail {

// Written_Pixel_Fast's twin: floor(v + 0.499) in double, then limited to 0 and 255 or 65535.
unsigned int Written_Pixel_Plain(Pel_Type v, int bytes);

// Frame_MSE's twin: every step of the float sum rounded in turn.
float Frame_MSE_Plain(const uint16_t *written, const uint16_t *original, size_t pixels);

// Image_BW::store's twin: the pixels as they are written, in one sweep of the volume with
// Written_Pixel_Plain.
void Store_Plain(const Image_BW &v, lossy_gray::Group &g);

// Recover_Low_Band's twin: the band inverted by the plain stages.
Low_Band Recover_Low_Band_Plain(const Image_BW &image, Skipped_Levels skipped);
// Store_Low_Band's twin: the samples frame by frame, row by row, with Written_Pixel_Plain.
void Store_Low_Band_Plain(const Low_Band &band, const Image_BW &image, Skipped_Levels skipped, lossy_gray::Group *out);

} // namespace lossy_gray::detail

#endif
