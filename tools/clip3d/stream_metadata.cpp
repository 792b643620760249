// The one-line description of a stream's metadata.
#include "stream_metadata.h"

namespace clip3d {

namespace {

// The enumerator's number is the index, so the table must keep the order of the enum; a value of 7
// or more falls back to entry 0.
const char *Siting_Name(Chroma_Siting s) {
  static const char *const names[] = {"unknown", "left", "center", "top-left", "top", "bottom-left", "bottom"};
  return names[static_cast<int>(s) < 7 ? static_cast<int>(s) : 0];
}

const char *Range_Name(Colour_Range r) {
  static const char *const names[] = {"unknown", "limited", "full"};
  return names[static_cast<int>(r) < 3 ? static_cast<int>(r) : 0];
}

const char *Interlacing_Name(Interlacing i) {
  static const char *const names[] = {"unknown", "progressive", "top field first", "bottom field first", "mixed"};
  return names[static_cast<int>(i) < 5 ? static_cast<int>(i) : 0];
}

// A zero in either part counts as not known, so no half-set fraction is printed; 30000 and 1001
// with "/" give "30000/1001".
std::string Fraction(uint32_t num, uint32_t den, const char *between) {
  if (num == 0 || den == 0) return "unknown";
  return std::to_string(num) + between + std::to_string(den);
}

} // namespace

// Interlacing carries no label, so a stream with nothing known ends in a bare ", unknown".
std::string Describe(const Stream_Metadata &m) {
  return "rate " + Fraction(m.rate_num, m.rate_den, "/") + ", siting " + Siting_Name(m.siting) + ", range " +
         Range_Name(m.range) + ", aspect " + Fraction(m.aspect_num, m.aspect_den, ":") + ", " +
         Interlacing_Name(m.interlacing);
}

} // namespace clip3d
