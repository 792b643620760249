// The progress line on standard error (frames done, frames per second, time left), shown only when
// standard error is a terminal and --quiet was not given.
#ifndef CLIP3D_PROGRESS_H
#define CLIP3D_PROGRESS_H

#include <chrono>
#include <string>

namespace clip3d {

class Progress {
public:
  // total_frames -1: unknown (no time left is shown).
  Progress(bool quiet, long total_frames);
  ~Progress();
  void update(long frames_done);
  void finish();

private:
  bool shown_;
  long total_;
  std::chrono::steady_clock::time_point start_, last_;
  bool drawn_ = false;
};

// The line itself, for the given figures.
std::string Progress_Text(long done, long total, double seconds);

} // namespace clip3d

#endif
