// The conversion step by step as ffmpeg 5 takes it, thresholds included: a frame more than 1.1 output
// frames late is dropped, one that reaches more than 1.1 frames ahead fills the gap (round to nearest),
// and a frame that starts before its slot is clipped to it.
#include "constant_rate.h"

#include <algorithm>
#include <cmath>

namespace clip3d {

namespace {

// ffmpeg rounds these through float, to nearest even.
int64_t Round_As_Float(double v) { return std::llrint(static_cast<float>(v)); }

} // namespace

Constant_Rate_Conversion::Copies Constant_Rate_Conversion::next(double time, double duration) {
  double early = time - static_cast<double>(frames_out_); // where the frame falls against its slot
  double reach = early + duration;
  if (early < 0 && reach > 0) { // starts before its slot: clipped to it
    duration += early;
    early = 0;
    reach = duration;
  }
  if (skip_initial_gap_ && frames_out_ == 0 && early >= 0.5) { // the output starts with this frame
    frames_out_ = std::llrint(time);
    reach = duration;
    early = 0;
  }
  int64_t sent = 1, repeated = 0;
  if (reach < -1.1) {
    sent = 0;
  } else if (reach > 1.1) {
    sent = Round_As_Float(reach);
    if (early > 1.1) repeated = Round_As_Float(early - 0.6);
  }
  repeated = std::min(repeated, sent);
  recent_previous_[2] = recent_previous_[1];
  recent_previous_[1] = recent_previous_[0];
  recent_previous_[0] = repeated;
  frames_out_ += sent;
  return {repeated, sent - repeated};
}

int64_t Constant_Rate_Conversion::copies_at_end() const {
  const int64_t a = recent_previous_[0], b = recent_previous_[1], c = recent_previous_[2];
  return std::max(std::min(a, b), std::min(std::max(a, b), c)); // the median of the three
}

} // namespace clip3d
