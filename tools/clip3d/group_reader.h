// Takes frames from a Frame_Source sixteen at a time: the groups of a clip, the last one shorter.
#ifndef CLIP3D_GROUP_READER_H
#define CLIP3D_GROUP_READER_H

#include <vector>

#include "frame_source.h"

namespace clip3d {

class Group_Reader {
public:
  explicit Group_Reader(Frame_Source &source) : source_(source) {}
  // The next 1 to 16 frames into *frames; false when the source has no frame left.
  bool next(std::vector<Frame> *frames);
  long frames_read() const { return frames_read_; }

private:
  Frame_Source &source_;
  long frames_read_ = 0;
};

} // namespace clip3d

#endif
