// Notes and the summary line.
#include "notes.h"

#include <cstdio>

namespace clip3d {

void Note(const std::string &name, const std::string &text) {
  std::fprintf(stderr, "clip3d: note: %s: %s\n", name.c_str(), text.c_str());
}

std::string Summary_Text(const Summary &s) {
  char line[256];
  int n = std::snprintf(line, sizeof line, "clip3d: %s %llu frames in %llu group%s, %llu bytes, rate %.4g bits per luma pixel",
                        s.done, static_cast<unsigned long long>(s.frames), static_cast<unsigned long long>(s.groups),
                        s.groups == 1 ? "" : "s", static_cast<unsigned long long>(s.bytes), s.rate);
  if (s.psnr >= 0) n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", PSNR %.2f dB", s.psnr);
  const double fps = s.seconds > 0 ? static_cast<double>(s.frames) / s.seconds : 0;
  std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", %.2f s, %.1f fps", s.seconds, fps);
  return line;
}

} // namespace clip3d
