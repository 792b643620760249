// Banner, numeric arguments and the frame-span test shared by both programs' command lines.
#include "program_arguments.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

void Print_Banner(const char *program) {
  std::printf("\nPlease read the file `QUARVEL.doc' for instructions.\n"
              "Use `%s -u' for command-line usage information\n\n",
              program);
}

int Int_Argument(const char *text) {
  return static_cast<int>(std::clamp<long>(std::strtol(text, nullptr, 10), INT_MIN, INT_MAX));
}

float Rate_Argument(const char *text) {
  const double v = std::strtod(text, nullptr);
  if (std::isfinite(v) && std::fabs(v) > static_cast<double>(FLT_MAX)) return v > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(v);
}

void Check_Frame_Span(int first_f, int last_f) {
  // Subtracted in 64 bits: any two int frame numbers give a defined difference.
  if (static_cast<long long>(last_f) - first_f != Frames_Per_Group - 1) {
    std::printf("\n\tError:Total Number of Frames should be 16\n");
    std::exit(0);
  }
}
