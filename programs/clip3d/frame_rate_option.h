// --fps N/D (or N): the frame rate of inputs that carry none (PGM and raster frames, image sequences).
// An input that carries a rate of its own keeps it unless --fps says otherwise, with a note. --fps-mode:
// which frames of a video file.
#ifndef CLIP3D_FRAME_RATE_OPTION_H
#define CLIP3D_FRAME_RATE_OPTION_H

#include <memory>

#include "arguments.h"
#include "frame_source.h"

namespace clip3d {

// "30000/1001" or "25": a positive fraction whose parts fit 31 bits; throws Usage_Error otherwise.
void Parse_Frame_Rate(const std::string &text, uint32_t *num, uint32_t *den);

// `source` itself without --fps, else `source` seen at the rate --fps gives.
std::unique_ptr<Frame_Source> With_Fps_Option(const Arguments &a, std::unique_ptr<Frame_Source> source,
                                              const std::string &shown_name);

// --fps-mode cfr (default: the frames `ffmpeg -i FILE out.y4m` gives) or passthrough (every decoded frame
// once, with its timestamp); throws Usage_Error for any other word.
Frame_Timing Timing_From(const Arguments &a);

} // namespace clip3d

#endif
