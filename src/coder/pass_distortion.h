// The squared error the decoder's reconstruction leaves after each pass of an encode, known from the
// transformed coefficients alone (no decoding): every insignificant coefficient reads back as 0 and
// every significant one at a fixed point of its uncertainty interval, so one sweep over the volume,
// binned by magnitude, gives the wavelet-domain error of every pass end. Each coefficient is weighted
// by the energy its synthesis function puts into the visible samples, which turns that error into an
// estimate of the pixel-domain squared error over the real frames.
#ifndef LG_PASS_DISTORTION_H
#define LG_PASS_DISTORTION_H

#include <vector>

#include "volume.h"

namespace lossy_gray::detail {

// Energy that a unit coefficient at each position of a line of `length` (padded) puts into output
// positions 0 .. visible - 1 through `levels` levels of synthesis; the low values of level j are
// scaled by the inverse smoothing gain when `spatial`. Cached: every clip of one size asks alike.
const std::vector<double> &Synthesis_Energy(int length, int visible, int levels, bool spatial, int smoothing);

class Pass_Distortion {
public:
  // `coefficients`: the transformed volume as the coder receives it; `visible`: the real width, height
  // and frames the error counts over; `threshold_bits`: the first pass's exponent.
  Pass_Distortion(Image_BW &coefficients, Image_Coord visible, int threshold_bits, int smoothing);

  // Estimated squared error before any pass, and after pass end i (2r: sorting pass r, 2r + 1: its
  // refinement pass), for i below pass_ends().
  double before_coding() const { return before_; }
  double after(size_t end) const { return after_[end]; }
  size_t pass_ends() const { return after_.size(); }
  // Coefficients that sorting pass r finds significant.
  long found_in_sorting_pass(int r) const;

private:
  double before_ = 0;
  std::vector<double> after_;
  std::vector<long> found_; // per sorting pass
};

} // namespace lossy_gray::detail

#endif
