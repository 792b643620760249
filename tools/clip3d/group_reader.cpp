// Group-sized reads.
#include "group_reader.h"

#include "lossy_gray/codec.h"

namespace clip3d {

// Fills one group, stopping at sixteen frames or the source's end, and keeps a running frame count
// across calls.
bool Group_Reader::next(std::vector<Frame> *frames) {
  frames->clear();
  Frame frame = Blank_Frame(source_.format());
  while (static_cast<int>(frames->size()) < lossy_gray::group_frames && source_.next(frame)) {
    frames->push_back(frame);
    ++frames_read_;
  }
  return !frames->empty();
}

} // namespace clip3d
