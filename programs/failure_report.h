// How the programs end on a failure: the library's failures printed exactly as the programs always
// printed them, and the exit status that goes with each.
#ifndef LG_FAILURE_REPORT_H
#define LG_FAILURE_REPORT_H

#include <new>

#include "lossy_gray/codec.h"

// Prints e on its stream and returns the exit status for it.
int Report_Failure(const lossy_gray::Error &e);

// Runs a program body and returns its exit status: body's own, or the status of the failure it raised.
template <class Body> int Run_Program(Body body) {
  try {
    return body();
  } catch (const lossy_gray::Error &e) {
    return Report_Failure(e);
  } catch (const std::bad_alloc &) {
    return Report_Failure(lossy_gray::Error(lossy_gray::Error::Kind::out_of_memory, "insufficient memory."));
  }
}

#endif
