// FFmpeg's output frame-rate conversion for a constant-rate output, as `ffmpeg -i FILE out.y4m` does it:
// each decoded frame, placed by its timestamp on the grid of output frames, is dropped, sent once, or
// sent several times (and the frame before it repeated) so that the output stays on the grid. Plain
// arithmetic on times counted in output frames, kept apart from FFmpeg's libraries so that it can be
// checked against the figures ffmpeg gives.
#ifndef CLIP3D_CONSTANT_RATE_H
#define CLIP3D_CONSTANT_RATE_H

#include <cstdint>

namespace clip3d {

class Constant_Rate_Conversion {
public:
  // `skip_initial_gap`: a late first frame starts the output rather than being repeated up to its time,
  // as ffmpeg does for an input file that holds the video stream alone.
  explicit Constant_Rate_Conversion(bool skip_initial_gap) : skip_initial_gap_(skip_initial_gap) {}

  // What to send for the next decoded frame: `previous` copies of the frame decoded before it, then
  // `current` copies of it (both 0: it is dropped).
  struct Copies {
    int64_t previous = 0;
    int64_t current = 0;
  };
  // `time`: the frame's timestamp in output frames (0 is the first output frame); `duration`: how many
  // output frames it lasts (1 when its stream says nothing better).
  Copies next(double time, double duration);
  // Copies of the last decoded frame to send once the input ends.
  int64_t copies_at_end() const;

private:
  bool skip_initial_gap_;
  int64_t frames_out_ = 0;     // output frames sent so far: the grid position of the next
  int64_t recent_previous_[3] = {0, 0, 0}; // `previous` of the last three frames, newest first
};

} // namespace clip3d

#endif
