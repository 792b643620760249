// Whole-file operations on clip files: cutting to a lower rate without decoding, joining parts made
// with a range of groups, and taking one group's plane out as a plain compressed file.
#ifndef LG_CLIP_OPERATIONS_H
#define LG_CLIP_OPERATIONS_H

#include <string>
#include <vector>

#include "clip_file.h"

namespace lossy_gray::detail::lg_clip {

struct Clip_Part {
  const unsigned char *data = nullptr;
  size_t size = 0;
  std::string name; // for messages
};

// Throws Clip_Failure; messages from join name the part.
std::string Cut_Clip(const unsigned char *data, size_t size, double rate, const Clip_Limits &limits, int threads);
std::string Join_Clips(const std::vector<Clip_Part> &parts, const Clip_Limits &limits);
std::string Extract_Stream(const unsigned char *data, size_t size, uint32_t number, int plane, const Clip_Limits &limits);

} // namespace lossy_gray::detail::lg_clip

#endif
