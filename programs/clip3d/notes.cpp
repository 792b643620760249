// Notes, the summary line and the run's verbosity.
#include "notes.h"

#include <cstdio>

namespace clip3d {

namespace {
// A plain variable without a lock, so set it before other threads read it.
Talk talk = Talk::normal;
} // namespace

void Set_Verbosity(Talk t) { talk = t; }

Talk Verbosity() { return talk; }

void Note(const std::string &name, const std::string &text) {
  if (talk != Talk::quiet) std::fprintf(stderr, "clip3d: note: %s: %s\n", name.c_str(), text.c_str());
}

// Zero takes the plural as well: "0 frames".
std::string Count_Of(uint64_t count, const std::string &one) {
  return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

std::string Summary_Text(const Summary &s) {
  char line[256];
  // n is the length so far; each later snprintf starts at line + n, over the terminating null of
  // the one before.
  int n = std::snprintf(line, sizeof line, "clip3d: %s %s in %s, %s, rate %.4g bits per luma pixel", s.done,
                        Count_Of(s.frames, "frame").c_str(), Count_Of(s.groups, "group").c_str(),
                        Count_Of(s.bytes, "byte").c_str(), s.rate);
  if (s.psnr >= 0) n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", PSNR %.2f dB", s.psnr);
  // A time of zero gives 0 fps instead of a division by zero; 40 frames in 0.21 s give 190.5.
  const double fps = s.seconds > 0 ? static_cast<double>(s.frames) / s.seconds : 0;
  std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", %.2f s, %.1f fps", s.seconds, fps);
  return line;
}

void Say_Summary(const std::string &line) {
  if (talk != Talk::quiet) std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace clip3d
