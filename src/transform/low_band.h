// Reduced decodes: the low band a decoded coefficient volume holds below its finest spatial and
// temporal levels, inverse-transformed from there up (and no further), brought back to the pixel range
// and written as samples of the reduced size.
#ifndef LG_LOW_BAND_H
#define LG_LOW_BAND_H

#include <vector>

#include "lossy_gray/codec.h"
#include "volume.h"
#include "wavelet_transform.h"

namespace lossy_gray::detail {

// The finest levels a reduced decode leaves out: width and height shrink by 2^spatial (rounded up),
// frames by 2^temporal.
struct Skipped_Levels {
  int spatial = 0;
  int temporal = 0;
};

// The levels a reduction of width and height by `scale` (or of the frames by a step) skips: 0 for 1,
// 1 for 2, 2 for 4, ...; -1 when it is not a power of two from 1 up.
int Levels_Of_Reduction(int factor);

// Zero-frequency gain of the analysis low-pass filter (about the square root of 2): what one level
// along one axis multiplies a constant line by.
Extended Low_Pass_Gain();
// What the low band left after skipping these levels multiplies a constant volume by: two filter
// passes (rows, columns) per skipped spatial level, each with its level's smoothing gain, and one per
// temporal level.
Extended Low_Band_Gain(int smoothing, Skipped_Levels skipped);

// A block of values laid out as Volume_View's: (x, y, z) at (x * py + y) * pz + z.
struct Low_Band {
  int px = 0, py = 0, pz = 0;
  std::vector<Pel_Type> values;
  Pel_Type at(int x, int y, int z) const {
    return values[(static_cast<size_t>(x) * static_cast<size_t>(py) + static_cast<size_t>(y)) * static_cast<size_t>(pz) +
                  static_cast<size_t>(z)];
  }
};

// The low band of the coefficients in `image` (as the coder leaves them: coefficient state, mean
// removed) with every level but the skipped ones inverted, exactly as recover() inverts them (the
// mean added back first, coarsest level first, spatial before temporal): (pdim.x >> spatial) x
// (pdim.y >> spatial) x (pdim.z >> temporal) values, in the scale of the coefficients. Skipping
// nothing gives recover()'s values bit for bit. A skip the volume has no levels for fails with Error,
// naming it. Runs the fast stages; the plain twin, on the plain stages, is in testing/.
Low_Band Recover_Low_Band(const Image_BW &image, Skipped_Levels skipped);
// Its first step, which the twin shares: the skip checked, and the band's coefficients with the mean
// added back, none of its levels inverted yet.
Low_Band Low_Band_Coefficients(const Image_BW &image, Skipped_Levels skipped);
// The band as the inverse stages take it: the volume's frames, its spatial levels from `spatial` up.
Volume_View Low_Band_View(Low_Band &band, const Image_BW &image, Skipped_Levels skipped);

// The band as samples: each value times the reciprocal of Low_Band_Gain (in double, rounded to float),
// then rounded and limited as a full decode writes pixels, for the visible part of the reduced frame
// (the image's width and height divided by 2^spatial, rounded up) and every frame of the band, walked
// in the band's memory order (the plain twin, frame by frame, is in testing/).
void Store_Low_Band(const Low_Band &band, const Image_BW &image, Skipped_Levels skipped, lossy_gray::Group *out);
// Its first step, which the twin shares: out sized for the samples, and the scale each value is
// multiplied by before it is rounded.
double Size_Low_Band_Samples(const Low_Band &band, const Image_BW &image, Skipped_Levels skipped, lossy_gray::Group *out);

} // namespace lossy_gray::detail

#endif
