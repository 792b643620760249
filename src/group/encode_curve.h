// An encode that also tells, from the coefficients alone, the squared error a decoder would get at
// every byte count of its stream: the clip layer shares bytes among planes and meets PSNR targets by
// it without decoding candidate cuts.
#ifndef LG_ENCODE_CURVE_H
#define LG_ENCODE_CURVE_H

#include <vector>

#include "lossy_gray/codec.h"

namespace lossy_gray::detail {

// The estimated squared error (over the visible samples) of decoding the stream up to `bytes`.
struct Curve_Point {
  long bytes = 0;
  double squared_error = 0;
};

struct Curve_Request {
  // The real part of the group the error counts over (the rest is padding).
  int visible_width = 0;
  int visible_height = 0;
  int visible_frames = group_frames;
  // Above 0: the run ends one pass after the first pass end whose estimate is at most this, when the
  // budget has not stopped it before.
  double stop_at_error = 0;
};

struct Curve_Encoded {
  std::vector<unsigned char> stream; // a prefix (with its termination) of what encode(group, rate) gives
  std::vector<Curve_Point> curve;    // rising bytes: after the header, every pass end, where coding stopped
  bool complete = true;              // the whole of encode(group, rate): not ended early by stop_at_error
};

Curve_Encoded encode_with_curve(const Group &group, float rate, int smoothing, const Curve_Request &request);

// The curve read at `bytes`: linear between its points, its ends beyond them.
double Error_At(const std::vector<Curve_Point> &curve, long bytes);

// The largest rate whose byte budget for a width x height group is at most `bytes` (0 when none).
float Rate_For_Budget(long bytes, int width, int height);

} // namespace lossy_gray::detail

#endif
