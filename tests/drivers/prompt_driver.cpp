// A test-only program that drives one console routine, chosen by its first argument, so that tests can
// feed it standard input through a pipe and check its exact output and exit status. Results are printed
// on standard output after a "\n=" marker.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "failure_report.h"
#include "console.h"
#include "failure.h"

using namespace lossy_gray::detail;

namespace {

Char_Line copy; // Input_Line's destination, printed at exit to show that a "!" line was copied too

void Print_Copy() { std::printf("\n=copy[%s]\n", copy); }

int Drive(int argc, char **argv) {
  if (argc < 2) return 2;
  const char *mode = argv[1];
  const char *text = argc > 2 ? argv[2] : nullptr; // prompt, message or origin text
  if (std::strcmp(mode, "line") == 0) {
    std::atexit(Print_Copy);
    const char *l = Input_Line(text, copy);
    std::printf("\n=line[%s]\n", l);
  } else if (std::strcmp(mode, "line-nocopy") == 0) {
    std::printf("\n=line[%s]\n", Input_Line(text, nullptr));
  } else if (std::strcmp(mode, "int") == 0) {
    std::printf("\n=%d\n", Input_Int(text));
  } else if (std::strcmp(mode, "float") == 0) {
    std::printf("\n=%.9g\n", static_cast<double>(Input_Float(text)));
  } else if (std::strcmp(mode, "answer") == 0) {
    std::printf("\n=%d\n", Input_Answer(text));
  } else if (std::strcmp(mode, "pause") == 0) {
    Pause();
    std::printf("\n=paused\n");
  } else if (std::strcmp(mode, "open") == 0) {
    FILE *f = Open_File(text, "rb");
    std::printf("\n=opened %d\n", f != nullptr);
  } else if (std::strcmp(mode, "warning") == 0) {
    Warning(text);
    std::printf("\n=returned\n");
  } else if (std::strcmp(mode, "error") == 0) {
    Error(text);
  } else if (std::strcmp(mode, "null-pointer") == 0) {
    Test_Pointer(nullptr, text);
  } else if (std::strcmp(mode, "pointer") == 0) {
    Test_Pointer(&copy, text);
    std::printf("\n=returned\n");
  } else if (std::strcmp(mode, "chrono-start-twice") == 0) {
    // The second start only warns; the chronometer still runs, so the first stop is silent.
    Chronometer c;
    c.start("first start");
    c.start("second start");
    c.stop();
    std::printf("\n=stopped\n");
  } else if (std::strcmp(mode, "chrono-stop-twice") == 0) {
    Chronometer c;
    c.start(nullptr);
    c.stop();
    c.stop();
    std::printf("\n=stopped\n");
  } else if (std::strcmp(mode, "chrono-display-running") == 0) {
    // display leaves a running chronometer running: the stop that follows does not warn.
    Chronometer c;
    c.start(nullptr);
    c.display(text);
    c.stop();
    std::printf("\n=stopped\n");
  } else {
    return 2;
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  return Run_Program([&] { return Drive(argc, argv); });
}
