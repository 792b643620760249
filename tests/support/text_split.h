// Splitting a text at a separator, for tests that read tables, CSV rows and program output.
#ifndef LG_TEST_TEXT_SPLIT_H
#define LG_TEST_TEXT_SPLIT_H

#include <sstream>
#include <string>
#include <vector>

// The pieces of `text` between separators (no empty last piece after a final separator).
inline std::vector<std::string> Split(const std::string &text, char separator) {
  std::vector<std::string> pieces;
  std::istringstream in(text);
  for (std::string piece; std::getline(in, piece, separator);) pieces.push_back(piece);
  return pieces;
}

#endif
