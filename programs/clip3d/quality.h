// Distortion of decoded frames against the originals, per plane and over all planes, in two named
// forms: the mean of per-frame PSNRs, and the PSNR of the mean MSE (per-plane MSE averaged over the
// frames; over all planes each frame's MSE weights the planes by their samples, as FFmpeg's psnr filter
// forms its "average"). The peak is the largest value of the clip's depth.
#ifndef CLIP3D_QUALITY_H
#define CLIP3D_QUALITY_H

#include <vector>

#include "video_format.h"

namespace clip3d {

// 10 log10(peak^2 / mse); infinity when mse is 0.
double Psnr(double mse, double peak);
// What a frame without error counts as in the mean and the minimum of per-frame PSNRs (one such frame
// would make the mean infinite). The PSNR of the mean MSE is not limited.
constexpr double error_free_frame_psnr = 100;

struct Plane_Quality {
  double mean_psnr = 0;     // mean of the per-frame PSNRs
  double min_psnr = 0;      // worst frame
  double psnr_of_mean = 0;  // PSNR of the mean of the per-frame MSEs
};

class Quality_Meter {
public:
  explicit Quality_Meter(const Video_Format &f);
  void add(const Frame &original, const Frame &decoded);
  void add(const Quality_Meter &other); // another part of the same clip
  long frames() const { return frames_; }
  // plane 0 .. planes - 1, or planes() for all planes together.
  Plane_Quality plane(int p) const;
  int planes() const { return static_cast<int>(sums_.size()) - 1; }

private:
  struct Sums {
    double psnr = 0, mse = 0, min_psnr = 0;
  };
  Video_Format format_;
  std::vector<Sums> sums_;
  long frames_ = 0;
};

} // namespace clip3d

#endif
