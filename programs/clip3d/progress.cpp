// Progress line drawing, at most a few times per second.
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace clip3d {

// Keeps one status line redrawn in place on standard error. update() limits its own rate by the
// steady clock and takes the text from Progress_Text, while finish() wipes the line and also runs
// from the destructor. The two share drawn_: finish() writes nothing when no line is on screen, so
// calling it twice does no harm, and an update() after it draws at once.
Progress::Progress(bool quiet, long total_frames)
    : shown_(!quiet && isatty(STDERR_FILENO)), total_(total_frames), start_(std::chrono::steady_clock::now()),
      last_(start_) {}

Progress::~Progress() { finish(); }

std::string Progress_Text(long done, long total, double seconds) {
  char line[160];
  const double fps = seconds > 0 ? done / seconds : 0;
  int n = std::snprintf(line, sizeof line, "clip3d: %ld", done);
  if (total >= 0) n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "/%ld", total);
  n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), total < 0 && done == 1 ? " frame" : " frames");
  if (total > 0) n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " (%ld%%)", done * 100 / total);
  n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", %.1f fps", fps);
  if (total >= 0 && fps > 0) {
    // Rounded to the nearest second: 50 of 200 frames at 20 fps leave 150 / 20 = 7.5, plus 0.5
    // gives 8, shown as 0:08.
    const long left = static_cast<long>((total - done) / fps + 0.5);
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", %ld:%02ld left", left / 60, left % 60);
  }
  return line;
}

void Progress::update(long frames_done) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_ < std::chrono::milliseconds(250)) return;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::fprintf(stderr, "\r%s\033[K", Progress_Text(frames_done, total_, seconds).c_str());
  drawn_ = true;
}

void Progress::finish() {
  if (drawn_) std::fputs("\r\033[K", stderr);
  drawn_ = false;
}

} // namespace clip3d
