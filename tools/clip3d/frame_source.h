// A stream of frames of one format, whatever file kind they come from.
#ifndef CLIP3D_FRAME_SOURCE_H
#define CLIP3D_FRAME_SOURCE_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "video_format.h"

namespace clip3d {

// What the input says beyond the samples (chroma siting, colour range, pixel aspect, interlacing, other
// tags), as key / value pairs for the clip file's metadata.
using Source_Metadata = std::vector<std::pair<std::string, std::string>>;

class Frame_Source {
public:
  virtual ~Frame_Source() = default;
  virtual const Video_Format &format() const = 0;
  // The next frame into `frame` (already shaped for format()); false once there are no more. A frame
  // cut short or unreadable throws Clip_Error naming the file.
  virtual bool next(Frame &frame) = 0;
  // The number of frames when known before reading them, else -1 (a pipe).
  virtual long total_frames() const { return -1; }
  virtual const Source_Metadata &metadata() const {
    static const Source_Metadata none;
    return none;
  }
};

// Opens IN as the command line names it: "-" or a file that starts like a Y4M stream is Y4M, a name
// with a printf conversion is a PGM sequence, anything else is the keyword of raster frames
// KEYWORD001, KEYWORD002, ... (numbering from `first`, as enc3d names them).
std::unique_ptr<Frame_Source> Open_Frame_Source(const std::string &in, int first);

} // namespace clip3d

#endif
