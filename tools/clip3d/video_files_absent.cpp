// Builds without FFmpeg's libraries (cross builds and WebAssembly, whose targets the machine has no
// FFmpeg for): video files and PNG pictures are refused by name; Y4M, PGM and raster frames still work.
#include "clip_error.h"
#include "png_pictures.h"
#include "video_file_sink.h"
#include "video_file_source.h"

namespace clip3d {

namespace {
const char absent[] = "video files and PNG pictures are read and written through FFmpeg's libraries, which this "
                      "build of clip3d lacks (Y4M, PGM and raster frames work)";
} // namespace

struct Video_File_Source::State {};

Video_File_Source::Video_File_Source(const std::string &path, long) { throw File_Error(path, absent); }
Video_File_Source::~Video_File_Source() = default;
const Video_Format &Video_File_Source::format() const {
  static const Video_Format none;
  return none;
}
bool Video_File_Source::next(Frame &) { return false; }
long Video_File_Source::total_frames() const { return 0; }
Stream_Metadata Video_File_Source::metadata() const { return {}; }
const std::string &Video_File_Source::conversion() const {
  static const std::string none;
  return none;
}

std::unique_ptr<Frame_Sink> Open_Video_File_Sink(const std::string &out, const Video_Format &, const Stream_Metadata &,
                                                 bool) {
  throw File_Error(out, absent);
}

Picture_Writer Png_Picture_Writer(const Video_Format &, const Stream_Metadata &, const std::string &name) {
  throw File_Error(name, absent);
}

} // namespace clip3d
