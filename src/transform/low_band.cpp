// The early-stopping inverse transform of reduced decodes, its gain and its samples.
#include "low_band.h"

#include <algorithm>
#include <string>

#include "large_blocks.h"
#include "wavelet_fast.h"
#include "wavelet_transform.h"

namespace lossy_gray::detail {

// Tries 1, 2, 4 and so on up to 2^29, which keeps the shift inside an int. A factor of 8 returns
// 3, while 6, 0 and negative factors match nothing and return -1.
int Levels_Of_Reduction(int factor) {
  for (int levels = 0; levels < 30; ++levels)
    if (factor == 1 << levels) return levels;
  return -1;
}

// The filter is symmetric and the table holds one half of it: the centre tap counts once, the four
// others twice.
Extended Low_Pass_Gain() {
  Extended gain = T_LowPass[0];
  for (int k = 1; k < 5; ++k) gain += Extended(2) * static_cast<Extended>(T_LowPass[k]);
  return gain;
}

// Level 0 is the finest, so the skipped levels are the first ones counted. With 2 spatial and 1
// temporal level skipped, g enters 2 * 2 + 1 = 5 times, about 5.7 before the smoothing gains.
Extended Low_Band_Gain(int smoothing, Skipped_Levels skipped) {
  const Extended g = Low_Pass_Gain();
  Extended gain = 1;
  for (int j = 0; j < skipped.spatial; ++j) {
    // Rows and columns each scale their low outputs by the level's smoothing gain.
    const Extended level = g * Smoothing_Gain(smoothing, j);
    gain *= level * level;
  }
  for (int l = 0; l < skipped.temporal; ++l) gain *= g;
  return gain;
}

Low_Band Low_Band_Coefficients(const Image_BW &image, Skipped_Levels skipped) {
  const int spatial_levels = image.pyramid_levels(), temporal_levels = image.temporal_levels();
  if (spatial_levels <= 0) Error("cannot recover < Image_BW >");
  // Skipping as many levels as the stream has is allowed and leaves just the lowest subband along
  // those axes. The cap at 30 keeps the shift in the message within a 32-bit long.
  if (skipped.spatial < 0 || skipped.spatial > spatial_levels)
    Error(("a reduction by " + std::to_string(1L << std::min(skipped.spatial, 30)) + " in size needs " +
           std::to_string(skipped.spatial) + " spatial levels; the stream has " + std::to_string(spatial_levels))
              .c_str());
  if (skipped.temporal < 0 || skipped.temporal > temporal_levels)
    Error(("a reduction by " + std::to_string(1L << std::min(skipped.temporal, 30)) + " in frames needs " +
           std::to_string(skipped.temporal) + " temporal levels; the stream has " + std::to_string(temporal_levels))
              .c_str());

  const Image_Coord p = image.pyramid_dim();
  Low_Band band;
  band.px = p.x >> skipped.spatial;
  band.py = p.y >> skipped.spatial;
  band.pz = p.z >> skipped.temporal;
  band.values.resize(static_cast<size_t>(band.px) * static_cast<size_t>(band.py) * static_cast<size_t>(band.pz));
  // The mean goes back into the lowest subband first, as in recover().
  const Pel_Type added = Removed_Mean(image.transform_mean(), image.mean_shift());
  // The lowest subband's size follows from all the levels, not from those left after skipping.
  // With p.x = 64, 5 levels and 1 skipped, the band is 32 wide but the mean goes only into x below
  // 2.
  const int bx = p.x >> spatial_levels, by = p.y >> spatial_levels, bz = p.z >> temporal_levels;
  Pel_Type *to = band.values.data();
  for (int x = 0; x < band.px; ++x)
    for (int y = 0; y < band.py; ++y) {
      // Frames are innermost in the volume as in the band, so z runs along consecutive values, and
      // the x, y, z loop order fills the band in the order at() indexes.
      const Pel_Type *from = &image(x, y, 0);
      const bool lowest = x < bx && y < by;
      for (int z = 0; z < band.pz; ++z) *to++ = lowest && z < bz ? from[z] + added : from[z];
    }
  return band;
}

// The view points into band.values without owning them, so the band must outlive it and must not
// be resized meanwhile. The frame count is limited to band.pz, since a temporal skip leaves fewer
// frames than the image has.
Volume_View Low_Band_View(Low_Band &band, const Image_BW &image, Skipped_Levels skipped) {
  // The spatial levels of the band's frames are the volume's levels from `spatial` up.
  const int frames = std::min(image.no_frames(), band.pz);
  return {band.values.data(), band.px, band.py, band.pz, frames, skipped.spatial};
}

// Both stages work through the view on the band's own values. With 5 spatial levels and 2 skipped,
// 3 are inverted, and the view's starting level of 2 keeps each one matched to its own smoothing
// gain.
Low_Band Recover_Low_Band(const Image_BW &image, Skipped_Levels skipped) {
  Low_Band band = Low_Band_Coefficients(image, skipped);
  const Volume_View v = Low_Band_View(band, image, skipped);
  Inverse_Spatial_Fast(v, image.pyramid_levels() - skipped.spatial, image.smoothing_factor(), Default_Fast_Options());
  Inverse_Temporal_Fast(v, image.temporal_levels() - skipped.temporal, Default_Fast_Options());
  return band;
}

double Size_Low_Band_Samples(const Low_Band &band, const Image_BW &image, Skipped_Levels skipped, lossy_gray::Group *out) {
  const Image_Coord d = image.dimension();
  // Rounding up keeps a partly covered last column or row: a width of 101 reduced by 4 gives (101
  // + 3) / 4 = 26.
  const int reduction = 1 << skipped.spatial;
  out->width = (d.x + reduction - 1) / reduction;
  out->height = (d.y + reduction - 1) / reduction;
  out->pel_bytes = image.pixel_bytes() == 2 ? 2 : 1;
  // Every sample is written below.
  Size_For_Overwrite(out->samples,
                     static_cast<size_t>(out->width) * static_cast<size_t>(out->height) * static_cast<size_t>(band.pz));
  // One multiplication per sample: the reciprocal of the gain, formed once.
  return static_cast<double>(Extended(1) / Low_Band_Gain(image.smoothing_factor(), skipped));
}

void Store_Low_Band(const Low_Band &band, const Image_BW &image, Skipped_Levels skipped, lossy_gray::Group *out) {
  const double scale = Size_Low_Band_Samples(band, image, skipped, out);
  const int bytes = out->pel_bytes;
  // The product is formed in double and rounded once to Pel_Type before the pixel rounding;
  // another precision here could change samples.
  auto pixel = [&](Pel_Type v) { return static_cast<Pel_Type>(static_cast<double>(v) * scale); };
  // The band's memory order (frames innermost), each frame's samples written as a stream of its own.
  const size_t frame_size = static_cast<size_t>(out->width) * static_cast<size_t>(out->height);
  for (int x = 0; x < out->width; ++x)
    for (int y = 0; y < out->height; ++y) {
      // The stride is band.py, not out->height, because the band keeps the pyramid's padded size
      // while only the visible part is written.
      const Pel_Type *from = &band.values[(static_cast<size_t>(x) * static_cast<size_t>(band.py) + static_cast<size_t>(y)) *
                                          static_cast<size_t>(band.pz)];
      // Samples lie row by row within a frame, so stepping by frame_size reaches the same pixel in
      // the next frame.
      uint16_t *to = out->samples.data() + static_cast<size_t>(y) * static_cast<size_t>(out->width) + static_cast<size_t>(x);
      for (int z = 0; z < band.pz; ++z)
        to[static_cast<size_t>(z) * frame_size] = static_cast<uint16_t>(Written_Pixel_Fast(pixel(from[z]), bytes));
    }
}

} // namespace lossy_gray::detail
