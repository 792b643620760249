// Small helpers of the arithmetic-coding tests: byte strings from lists, readable dumps, and the exact
// standard-error pattern of a fatal error.
#ifndef LG_TEST_ARITCODE_FILES_H
#define LG_TEST_ARITCODE_FILES_H

#include <cstdio>
#include <initializer_list>
#include <string>

#include "exact_text.h"

inline std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// "6F 02" style, for failure messages.
inline std::string Hex(const std::string &bytes) {
  std::string out;
  char item[4];
  for (unsigned char c : bytes) {
    std::snprintf(item, sizeof item, "%02X ", c);
    out += item;
  }
  return out;
}

// Regex matching the whole standard error of Error(message), and nothing else.
inline std::string Error_Pattern(const char *message) { return Exactly(Error_Report(message)); }

#endif
