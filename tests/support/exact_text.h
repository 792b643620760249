// Exact-text matching for EXPECT_EXIT, whose stderr check takes a regular expression: Exactly(t) matches
// t and nothing else (every character that a POSIX regular expression treats specially is escaped); and
// EXPECT_PROGRAM_EXIT, which runs a statement as the programs run their bodies.
#ifndef LG_TEST_EXACT_TEXT_H
#define LG_TEST_EXACT_TEXT_H

#include <cstdlib>
#include <cstring>
#include <string>

#include "failure_report.h"

// EXPECT_EXIT for code that fails as the programs do: the statement runs as a program body, so a failure
// it raises is reported and ends the child with its exit status, exactly as enc3d and dec3d end.
#define EXPECT_PROGRAM_EXIT(statement, matcher, regex)                                                     \
  EXPECT_EXIT(std::exit(Run_Program([&]() -> int {                                                          \
                statement;                                                                                 \
                return 0;                                                                                  \
              })),                                                                                         \
              matcher, regex)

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
