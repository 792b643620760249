// Distortion of decoded frames against the originals, per plane and over all planes, in the library's
// PSNR summaries (lg_psnr): the mean of per-frame PSNRs, the worst frame's, and the PSNR of the mean
// MSE (over all planes each frame's MSE weights the planes by their samples, as FFmpeg's psnr filter
// forms its "average"). The peak is the largest value of the clip's depth.
#ifndef CLIP3D_QUALITY_H
#define CLIP3D_QUALITY_H

#include <vector>

#include "video_format.h"

namespace clip3d {

struct Plane_Quality {
  double mean_psnr = 0;     // mean of the per-frame PSNRs
  double min_psnr = 0;      // worst frame
  double psnr_of_mean = 0;  // PSNR of the mean of the per-frame MSEs; infinite when there is no error
};

class Quality_Meter {
public:
  explicit Quality_Meter(const Video_Format &f);
  void add(const Frame &original, const Frame &decoded);
  void add(const Quality_Meter &other); // another part of the same clip
  long frames() const { return frames_; }
  // plane 0 .. planes - 1, or planes() for all planes together.
  Plane_Quality plane(int p) const;
  int planes() const { return static_cast<int>(errors_.size()) - 1; }

private:
  Video_Format format_;
  std::vector<std::vector<double>> errors_; // [plane or all][frame]: summed squared errors
  long frames_ = 0;
};

} // namespace clip3d

#endif
