// Exact-text matching for EXPECT_EXIT, whose stderr check takes a regular expression: Exactly(t) matches
// t and nothing else (every character that a POSIX regular expression treats specially is escaped).
#ifndef LG_TEST_EXACT_TEXT_H
#define LG_TEST_EXACT_TEXT_H

#include <cstring>
#include <string>

inline std::string Exactly(const std::string &text) {
  std::string re = "^";
  for (char c : text) {
    if (c != 0 && std::strchr(".[]{}()*+?^$|\\", c) != nullptr) re += '\\';
    re += c;
  }
  return re + "$";
}

// The report that Error writes for message m.
inline std::string Error_Report(const std::string &m) {
  return "\n\n\a -> Error: " + m + "\n Execution terminated!\n";
}

#endif
