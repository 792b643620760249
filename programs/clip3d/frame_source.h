// A stream of frames of one format, whatever file kind they come from.
#ifndef CLIP3D_FRAME_SOURCE_H
#define CLIP3D_FRAME_SOURCE_H

#include <memory>
#include <string>

#include "stream_metadata.h"
#include "video_format.h"

namespace clip3d {

// Which frames a video file gives: those `ffmpeg -i FILE out.y4m` writes (frames dropped or repeated by
// their timestamps so that they fall on the stream's constant frame rate), or every decoded frame once,
// its timestamp kept in the metadata.
enum class Frame_Timing { constant_rate, as_decoded };

class Frame_Source {
public:
  virtual ~Frame_Source() = default;
  virtual const Video_Format &format() const = 0;
  // The next frame into `frame` (already shaped for format()); false once there are no more. A frame
  // cut short or unreadable throws Clip_Error naming the file.
  virtual bool next(Frame &frame) = 0;
  // The number of frames when known before reading them, else -1 (a pipe).
  virtual long total_frames() const { return -1; }
  // What the input says beyond the samples; all unknown for inputs that say nothing.
  virtual Stream_Metadata metadata() const { return {}; }
};

// Opens IN as the command line names it: "-" or a file that starts like a Y4M stream is Y4M; a name
// with a printf conversion is a PGM sequence when its first file is PGM, else an image sequence for
// FFmpeg's libraries; any other existing file is a video file for FFmpeg's libraries; anything else
// is the keyword of raster frames KEYWORD001, KEYWORD002, ... (numbering from `first`, as enc3d names
// them). `timing` concerns video files alone.
std::unique_ptr<Frame_Source> Open_Frame_Source(const std::string &in, int first,
                                                Frame_Timing timing = Frame_Timing::constant_rate);

} // namespace clip3d

#endif
