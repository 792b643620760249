// Test clips as the clip layer takes them: their format and a run of their frames.
#ifndef LG_TEST_CLIP_LAYER_FIXTURE_H
#define LG_TEST_CLIP_LAYER_FIXTURE_H

#include <cstddef>
#include <vector>

#include "clip_fixture.h"
#include "clip_format.h"

using namespace lossy_gray::detail;

inline lg_clip::Clip_Format Format_Of(const Test_Clip &c) {
  lg_clip::Clip_Format f;
  f.width = c.width;
  f.height = c.height;
  f.depth = c.depth;
  f.chroma = c.colour_space == "mono"  ? lg_clip::Chroma::mono
             : c.colour_space == "444" ? lg_clip::Chroma::c444
                                       : lg_clip::Chroma::c420;
  return f;
}

// Frames first .. first + count - 1 (as many as there are).
inline std::vector<lg_clip::Frame> Frames_Of(const Test_Clip &c, size_t first = 0, size_t count = SIZE_MAX) {
  std::vector<lg_clip::Frame> frames;
  for (size_t t = first; t < c.frames.size() && t - first < count; ++t) frames.push_back(lg_clip::Frame{c.frames[t]});
  return frames;
}

#endif
