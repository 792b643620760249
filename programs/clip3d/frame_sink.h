// Where decoded frames go, chosen by the output's name: a Y4M stream (a file or standard output), a
// lossless video file (.mkv, .avi), or a sequence named by a printf pattern (numbered from 1): PNG when
// it ends in .png, else PGM (a colour clip writes its luma plane there).
#ifndef CLIP3D_FRAME_SINK_H
#define CLIP3D_FRAME_SINK_H

#include <memory>
#include <string>

#include "stream_metadata.h"
#include "video_format.h"

namespace clip3d {

class Frame_Sink {
public:
  virtual ~Frame_Sink() = default;
  virtual void write(const Frame &frame) = 0;
  // Puts the output in place; without it nothing that looks whole is left behind.
  virtual void commit() = 0;
};

// Whether the output OUT names writes a clip's kept timestamps (.mkv); the others space frames evenly.
bool Writes_Timestamps(const std::string &out);

// Throws Usage_Error when OUT names no kind, Clip_Error when it cannot be created. The outputs that
// can carry them take the metadata's values.
std::unique_ptr<Frame_Sink> Open_Frame_Sink(const std::string &out, const Video_Format &f, bool force,
                                            const Stream_Metadata &m = {});

} // namespace clip3d

#endif
