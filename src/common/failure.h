// How the library fails: every failure is thrown as lossy_gray::Error with the system's own message, for
// the caller to report. Error and Test_Pointer keep their names and texts from the programs' console days.
#ifndef LG_FAILURE_H
#define LG_FAILURE_H

#include <new>

#include "lossy_gray/codec.h"

namespace lossy_gray::detail {

// Throws lossy_gray::Error of kind failure with message s.
[[noreturn]] void Error(const char *s);
// Returns when p is not null; otherwise throws the insufficient-memory failure naming origin (may be null).
void Test_Pointer(const void *p, const char *origin);

// Refuses a rate that is negative, not a number or infinite, naming the rule.
void Check_Rate(float rate);
// Refuses what encode refuses: a bad rate, a group below the coder's smallest side, a sample above
// the depth (the coder would clamp it silently).
void Check_Encodable(const lossy_gray::Group &group, float rate);

// Runs f, turning a failed standard-library allocation into the insufficient-memory failure, so that a
// caller of the public interface meets one failure type.
template <class F> auto With_Memory_Failure(F f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc &) {
    Test_Pointer(nullptr, nullptr);
    throw; // not reached: Test_Pointer throws for a null pointer
  }
}

} // namespace lossy_gray::detail

#endif
