// Where decoded frames go: a Y4M stream (a file or standard output) or a PGM sequence named by a
// printf pattern (numbered from 1; a colour clip writes its luma plane there).
#ifndef CLIP3D_FRAME_SINK_H
#define CLIP3D_FRAME_SINK_H

#include <memory>
#include <string>

#include "video_format.h"

namespace clip3d {

class Frame_Sink {
public:
  virtual ~Frame_Sink() = default;
  virtual void write(const Frame &frame) = 0;
  // Puts the output in place; without it nothing that looks whole is left behind.
  virtual void commit() = 0;
};

// Throws Usage_Error when OUT names neither kind, Clip_Error when it cannot be created.
std::unique_ptr<Frame_Sink> Open_Frame_Sink(const std::string &out, const Video_Format &f, bool force);

} // namespace clip3d

#endif
