// Image_BW::transform and Image_BW::recover: the whole volume's 3-D transform and its inverse on the
// fast stages of wavelet_fast.h (the bits of wavelet_transform.h's plain stages), and the mean taken out
// of the lowest band and put back.
#include <algorithm>

#include "wavelet_fast.h"

namespace lossy_gray::detail {

namespace {

typedef Extended Ext;

} // namespace

void Image_BW::transform(int sm_numb) {
  if (lv_spatial != 0) Error("cannot transform < Image_BW >");
  if (dim.x < 32 || dim.y < 32) Error("< Image_BW > is too small to transform");
  if (std::min(max_levels(pdim.x), max_levels(pdim.y)) <= 2) Error("invalid < Image_BW > dimension");
  lv_temporal = 3;
  lv_spatial = 3;
  smoothing = sm_numb;
  if (sm_numb < 0 || sm_numb > 7) Error("invalid < Image_BW > smoothing factor");

  const Volume_View v{coeff, pdim.x, pdim.y, pdim.z, NofFrames};
  Forward_Temporal_Fast(v, lv_temporal, Default_Fast_Options());
  Forward_Spatial_Fast(v, lv_spatial, smoothing, Default_Fast_Options());

  // Mean of the lowest subband, summed z outermost and y innermost: the order fixes the rounding.
  const int bx = pdim.x / 8, by = pdim.y / 8, bz = pdim.z / 8;
  Ext sum = 0;
  for (int z = 0; z < bz; ++z)
    for (int x = 0; x < bx; ++x)
      for (int y = 0; y < by; ++y) sum += (Ext)(*this)(x, y, z);
  const Ext a = sum / ((Ext)bx * (Ext)by * (Ext)bz);
  mean = Split_Lowest_Mean(a, &shift);
  const Pel_Type removed = Removed_Mean(mean, shift);
  for (int z = 0; z < bz; ++z)
    for (int x = 0; x < bx; ++x)
      for (int y = 0; y < by; ++y) (*this)(x, y, z) -= removed;

}

namespace {

// The mean put back, then the spatial and temporal stages back into the volume or, given out, with
// the last passes straight into the samples.
void Inverse_Stages(Image_BW &image, const Sample_Output *out) {
  if (image.pyramid_levels() <= 0) Error("cannot recover < Image_BW >");
  const Image_Coord p = image.pyramid_dim();
  const Volume_View v{image.address({0, 0, 0}), p.x, p.y, p.z, image.no_frames()};
  const Pel_Type added = Removed_Mean(image.transform_mean(), image.mean_shift());
  const int bx = p.x >> image.pyramid_levels(), by = p.y >> image.pyramid_levels();
  const int bz = p.z >> image.temporal_levels();
  for (int z = 0; z < bz; ++z)
    for (int x = 0; x < bx; ++x)
      for (int y = 0; y < by; ++y) image(x, y, z) += added;

  if (out != nullptr) {
    Inverse_To_Samples(v, image.pyramid_levels(), image.smoothing_factor(), image.temporal_levels(), *out,
                       Default_Fast_Options());
    return;
  }
  Inverse_Spatial_Fast(v, image.pyramid_levels(), image.smoothing_factor(), Default_Fast_Options());
  Inverse_Temporal_Fast(v, image.temporal_levels(), Default_Fast_Options());
}

} // namespace

void Image_BW::recover() {
  Inverse_Stages(*this, nullptr);
  lv_spatial = 0;
}

void Image_BW::recover_frames(lossy_gray::Group &g) {
  if (lv_spatial <= 0) Error("cannot recover < Image_BW >");
  size_frames(g);
  const Sample_Output out{g.samples.data(), dim.x, dim.y, bytes};
  Inverse_Stages(*this, &out);
  lv_spatial = 0;
}

} // namespace lossy_gray::detail
