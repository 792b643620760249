// Chronometer: processor time over start-stop intervals, printed in hours, minutes and seconds.
#include "console.h"

namespace {
// clock() ticks are microseconds on this platform.
constexpr float kTicksPerSecond = 1000000.0f;
} // namespace

// Clears the total and the running state together, so a reset while running discards the open
// interval.
void Chronometer::reset() {
  stat = 0;
  elp = 0;
}

void Chronometer::start(const char *s) {
  if (s != nullptr) std::printf("%s\n", s);
  // A second start is refused rather than restarting, since overwriting mark would lose the time
  // already run.
  if (stat != 0) {
    Warning("chronometer already on!");
    return;
  }
  mark = std::clock();
  stat = 1;
}

void Chronometer::stop() {
  if (stat == 0) {
    Warning("chronometer already off!");
    return;
  }
  // Intervals add up over start-stop pairs until reset.
  elp += std::clock() - mark;
  stat = 0;
}

float Chronometer::read() const {
  // While running, the open interval is added without touching elp, so reading does not stop the
  // clock.
  const clock_t ticks = stat != 0 ? std::clock() - mark + elp : elp;
  return static_cast<float>(ticks) / kTicksPerSecond;
}

void Chronometer::display(const char *s) const {
  Display_Seconds(stdout, read(), s);
  std::fflush(stdout);
}

// Peels off hours, then minutes, and prints only the units needed: 3725.5 gives 1 hour, a rest of
// 125.5, 2 minutes and 5.50 seconds. Minutes are printed even when 0 if there are hours.
void Display_Seconds(FILE *out, float sc, const char *s) {
  const int hr = static_cast<int>(sc / 3600);
  sc = sc - 3600.0f * static_cast<float>(hr);
  const int mn = static_cast<int>(sc / 60);
  sc = sc - 60.0f * static_cast<float>(mn);
  if (s != nullptr) std::fprintf(out, " %s ", s);
  if (hr != 0) std::fprintf(out, "%d hour%s", hr, hr > 1 ? "s, " : ", ");
  if (hr != 0 || mn != 0) std::fprintf(out, "%d minute%s", mn, mn > 1 ? "s, and " : ", and ");
  std::fprintf(out, "%5.2f seconds.\n", static_cast<double>(sc));
}
