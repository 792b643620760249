// The plain twins of plain_twins.h and plain_sides.h (those outside the engine's passes).
#include "plain_twins.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "plain_sides.h"
#include "sequence_compare.h"
#include "wavelet_reference.h"

namespace lossy_gray::detail {

unsigned int Written_Pixel_Plain(Pel_Type v, int bytes) {
  // The offset 0.499 sends exact halves down: 2.5 gives floor(2.999) = 2, while 2.6 gives
  // floor(3.099) = 3.
  const double r = std::floor(static_cast<double>(v) + 0.499);
  const double top = bytes == 2 ? 65535.0 : 255.0;
  // Written as a negated comparison so that a NaN also becomes 0; it must not reach the cast to
  // unsigned.
  if (!(r > 0.0)) return 0;
  if (r > top) return static_cast<unsigned int>(top);
  return static_cast<unsigned int>(r);
}

float Frame_MSE_Plain(const uint16_t *written, const uint16_t *original, size_t pixels) {
  return Mean_Squared_Error(Squared_Error_Sum(0.0f, written, original, 0, pixels), pixels);
}

void Store_Plain(const Image_BW &v, lossy_gray::Group &g) {
  const Image_Coord d = v.dimension();
  const int frames = v.no_frames();
  g.width = d.x;
  g.height = d.y;
  // Any depth other than 2 counts as one byte, the same split Written_Pixel_Plain makes when it
  // picks its top value.
  g.pel_bytes = v.pixel_bytes() == 2 ? 2 : 1;
  const size_t pixels = static_cast<size_t>(d.x) * static_cast<size_t>(d.y);
  g.samples.assign(pixels * static_cast<size_t>(frames), 0);
  for (int x = 0; x < d.x; ++x)
    for (int y = 0; y < d.y; ++y)
      for (int n = 0; n < frames; ++n)
        g.samples[static_cast<size_t>(n) * pixels + static_cast<size_t>(y) * d.x + x] =
            static_cast<uint16_t>(Written_Pixel_Plain(v(x, y, n), v.pixel_bytes()));
}

Low_Band Recover_Low_Band_Plain(const Image_BW &image, Skipped_Levels skipped) {
  Low_Band band = Low_Band_Coefficients(image, skipped);
  const Volume_View v = Low_Band_View(band, image, skipped);
  // One buffer serves both inverse stages in turn, so it takes the larger of their two needs.
  std::vector<Pel_Type> work(std::max(Spatial_Reference_Work_Size(v), Temporal_Work_Size(v)));
  // The spatial levels are undone before the temporal ones, each stage running only the levels
  // that were not skipped.
  Inverse_Spatial_Reference(v, image.pyramid_levels() - skipped.spatial, image.smoothing_factor(), work.data());
  Inverse_Temporal(v, image.temporal_levels() - skipped.temporal, work.data());
  return band;
}

void Store_Low_Band_Plain(const Low_Band &band, const Image_BW &image, Skipped_Levels skipped, lossy_gray::Group *out) {
  // Must come before the loops, which take their bounds and the pixel depth from *out.
  const double scale = Size_Low_Band_Samples(band, image, skipped, out);
  for (int z = 0; z < band.pz; ++z)
    for (int y = 0; y < out->height; ++y)
      for (int x = 0; x < out->width; ++x)
        out->at(z, y, x) = static_cast<uint16_t>(
            Written_Pixel_Plain(static_cast<Pel_Type>(static_cast<double>(band.at(x, y, z)) * scale), out->pel_bytes));
}

// Bits above the low 16 are ignored and the four counts add up to 8: old_st = 0x0009 gives {6, 1,
// 1, 0}.
void Count_Fields(int old_st, int count[4]) {
  count[0] = count[1] = count[2] = count[3] = 0;
  for (int i = 0; i < 8; ++i) ++count[(old_st >> (2 * i)) & 3];
}

// The first matching row wins; the fifth column takes no part in the comparison.
int Find_Model(const int (&model_count)[Context_Count][5], const int count[4]) {
  for (int n = 0; n < Context_Count; ++n) {
    if (model_count[n][0] == count[0] && model_count[n][1] == count[1] && model_count[n][2] == count[2] &&
        model_count[n][3] == count[3])
      return n;
  }
  return -1;
}

} // namespace lossy_gray::detail
