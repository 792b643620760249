// Decoded frames as a lossless video file: FFV1 in Matroska (.mkv) or AVI (.avi), written by
// libavformat and libavcodec, with the frame rate and what the metadata knows set on the stream.
#ifndef CLIP3D_VIDEO_FILE_SINK_H
#define CLIP3D_VIDEO_FILE_SINK_H

#include <memory>
#include <string>

#include "frame_sink.h"
#include "stream_metadata.h"

namespace clip3d {

// `out` ends in .mkv or .avi, which chooses the container. Throws Clip_Error when `out` exists
// (without force) or the file cannot be set up.
std::unique_ptr<Frame_Sink> Open_Video_File_Sink(const std::string &out, const Video_Format &f,
                                                 const Stream_Metadata &m, bool force);

} // namespace clip3d

#endif
