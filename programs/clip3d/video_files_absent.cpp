// Builds without FFmpeg's libraries (cross builds and WebAssembly, whose targets the machine has no
// FFmpeg for): video files and PNG pictures are refused by name; Y4M, PGM and raster frames still work.
#include "video_files.h"

namespace clip3d {

namespace {
const char absent[] = "which this build of clip3d lacks";
} // namespace

std::unique_ptr<Frame_Source> Open_Video_Source(const std::string &path, Frame_Timing, long) {
  throw Video_Files_Refused(path, absent);
}

std::unique_ptr<Frame_Sink> Open_Video_Sink(const std::string &out, const Video_Format &, const Stream_Metadata &,
                                            bool) {
  throw Video_Files_Refused(out, absent);
}

Picture_Writer Png_Writer(const Video_Format &, const Stream_Metadata &, const std::string &name) {
  throw Video_Files_Refused(name, absent);
}

} // namespace clip3d
