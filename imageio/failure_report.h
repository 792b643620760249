// How the programs end on a failure: the library's failures printed exactly as the programs always
// printed them, and the exit status that goes with each.
#ifndef LG_FAILURE_REPORT_H
#define LG_FAILURE_REPORT_H

#include <new>

#include "lossy_gray/codec.h"
#include "output_files.h"

// Thrown to end a run with `status` after its message has been printed (the frame-span message).
struct Program_Stop {
  int status;
};

// Fails the run with `message`, reported as the library's own failures are (status 1).
[[noreturn]] void Fail(const char *message);

// Prints e on its stream and returns the exit status for it.
int Report_Failure(const lossy_gray::Error &e);

// Flushes standard output; when it cannot be written, says so on standard error and returns 1 in place
// of a status 0.
int Finish_Output(int status);

// Runs a program body and returns its exit status: body's own, or the status of the failure it raised.
// A run that fails, standard output included, removes the output files it created.
template <class Body> int Run_Program(Body body) {
  int status;
  try {
    status = body();
  } catch (const lossy_gray::Error &e) {
    status = Report_Failure(e);
  } catch (const std::bad_alloc &) {
    status = Report_Failure(lossy_gray::Error(lossy_gray::Error::Kind::out_of_memory, "insufficient memory."));
  } catch (const Program_Stop &stop) {
    status = stop.status;
  }
  status = Finish_Output(status);
  if (status != 0) Remove_Created_Outputs();
  return status;
}

#endif
