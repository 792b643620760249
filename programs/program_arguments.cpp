// Banner, numeric arguments and the frame-span test shared by both programs' command lines.
#include "program_arguments.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "failure_report.h"
#include "console.h"

// Turns command-line text into checked numbers: a bad argument raises a failure that quotes the
// text, while a bad rate typed at the prompt is asked for again.
void Print_Banner(const char *program) {
  std::printf("\nPlease read the file `QUARVEL.doc' for instructions.\n"
              "Use `%s -u' for command-line usage information\n\n",
              program);
}

const char *Program_Name(int argc, char **argv, const char *own_name) {
  return argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : own_name;
}

namespace {

[[noreturn]] void Refuse_Argument(const char *name, const char *text, const char *wanted) {
  const std::string m = std::string("invalid ") + name + " \"" + text + "\": " + wanted + " is needed";
  Fail(m.c_str());
}

} // namespace

int Int_Argument(const char *text, const char *name) {
  char *end = nullptr;
  // strtol sets errno on overflow but never clears it, so a leftover ERANGE would refuse a good
  // number.
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // Text without digits leaves end at text, and "16x" leaves it at the x; where long has 64 bits,
  // 3000000000 parses without ERANGE and only the INT_MAX test stops it.
  if (end == text || *end != 0 || errno == ERANGE || v < INT_MIN || v > INT_MAX)
    Refuse_Argument(name, text, "a whole number");
  return static_cast<int>(v);
}

float Rate_Argument(const char *text, const char *name) {
  char *end = nullptr;
  const double v = std::strtod(text, &end);
  // 1e39 is finite as a double but above FLT_MAX, so it is refused before the narrowing cast.
  if (end == text || *end != 0 || !std::isfinite(v) || v < 0 || v > static_cast<double>(FLT_MAX))
    Refuse_Argument(name, text, "a number of at least 0");
  return static_cast<float>(v);
}

float Input_Rate(const char *prompt) {
  for (;;) {
    const float v = Input_Float(prompt);
    if (std::isfinite(v) && v >= 0) return v;
    std::fputs("Invalid data: please repeat input.", stderr);
  }
}

// Both ends count, so frames 1 to 16 differ by 15 and pass.
void Check_Frame_Span(int first_f, int last_f) {
  // Subtracted in 64 bits: any two int frame numbers give a defined difference.
  if (static_cast<long long>(last_f) - first_f != Frames_Per_Group - 1) {
    std::printf("\n\tError:Total Number of Frames should be 16\n");
    throw Program_Stop{1};
  }
}
