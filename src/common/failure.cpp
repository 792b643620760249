// The library's failure type and the two ways the code raises it.
#include "failure.h"

#include <cmath>
#include <utility>

namespace lossy_gray {
using namespace detail;

Error::Error(Kind kind, std::string message, std::string origin)
    : kind_(kind), message_(std::move(message)), origin_(std::move(origin)) {}

} // namespace lossy_gray

namespace lossy_gray::detail {

void Error(const char *s) { throw lossy_gray::Error(lossy_gray::Error::Kind::failure, s); }

void Test_Pointer(const void *p, const char *origin) {
  if (p != nullptr) return;
  throw lossy_gray::Error(lossy_gray::Error::Kind::out_of_memory, "insufficient memory.",
                          origin != nullptr ? origin : "");
}

void Check_Rate(float rate) {
  if (!(rate >= 0) || std::isinf(rate)) Error("rate must be a finite number, 0 or above");
}

} // namespace lossy_gray::detail
