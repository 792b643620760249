// The failure reports of the programs.
#include "failure_report.h"

#include <cstdio>

void Fail(const char *message) { throw lossy_gray::Error(lossy_gray::Error::Kind::failure, message); }

int Report_Failure(const lossy_gray::Error &e) {
  using Kind = lossy_gray::Error::Kind;
  switch (e.kind()) {
  case Kind::raster_header:
    // A frame file's header cut short: reported on standard output, status -1.
    std::fputs(e.what(), stdout);
    std::fflush(stdout);
    // An exit status keeps only its low 8 bits, so -1 arrives as 255.
    return 255;
  case Kind::raster_write:
    std::fputs(e.what(), stdout);
    std::fflush(stdout);
    return 1;
  case Kind::out_of_memory:
    std::fprintf(stderr, "\n\n\a -> Error: %s", e.what());
    if (!e.origin().empty()) std::fprintf(stderr, "\nOrigin = %s\n", e.origin().c_str());
    std::fputs("\n Execution terminated!\n", stderr);
    return 1;
  // Leaves the switch for the report below, which also serves a kind without a case of its own.
  case Kind::failure:
    break;
  }
  std::fprintf(stderr, "\n\n\a -> Error: %s\n Execution terminated!\n", e.what());
  return 1;
}

int Finish_Output(int status) {
  // The flush reports bytes still buffered; ferror also catches an earlier failed write, whose
  // flag stays set even when this flush succeeds.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  std::fputs("\n\n\a -> Error: < stdout > cannot be written\n Execution terminated!\n", stderr);
  return status != 0 ? status : 1;
}
