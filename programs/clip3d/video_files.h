// Video files and PNG pictures, which clip3d reads and writes through FFmpeg's libraries. Those parts
// live in a module of their own (clip3d_video_files) that is loaded the first time such a file is named,
// so that a run on Y4M, PGM or raster frames never pays for mapping FFmpeg's many libraries. The module
// hands clip3d one table of factories; clip3d finds it beside its executable or in the installed
// library folder.
#ifndef CLIP3D_VIDEO_FILES_H
#define CLIP3D_VIDEO_FILES_H

#include <memory>
#include <string>

#include "clip_error.h"
#include "frame_sink.h"
#include "frame_source.h"
#include "numbered_files_sink.h"
#include "stream_metadata.h"
#include "video_format.h"

namespace clip3d {

// Raised whenever the table changes shape: a module of another build is refused, not called.
constexpr int video_files_interface = 2;

struct Video_Files {
  int interface;
  // A video file or picture sequence (a path with a printf conversion, numbered from first_number).
  std::unique_ptr<Frame_Source> (*open_source)(const std::string &path, Frame_Timing timing, long first_number);
  // A lossless video file; `out` ends in .mkv or .avi.
  std::unique_ptr<Frame_Sink> (*open_sink)(const std::string &out, const Video_Format &f, const Stream_Metadata &m,
                                           bool force);
  // The PNG bytes of each frame of f.
  Picture_Writer (*png_writer)(const Video_Format &f, const Stream_Metadata &m, const std::string &name);
};

// What clip3d calls; each throws Clip_Error naming the file when the module cannot be had.
std::unique_ptr<Frame_Source> Open_Video_Source(const std::string &path, Frame_Timing timing, long first_number = 0);
std::unique_ptr<Frame_Sink> Open_Video_Sink(const std::string &out, const Video_Format &f, const Stream_Metadata &m,
                                            bool force);
Picture_Writer Png_Writer(const Video_Format &f, const Stream_Metadata &m, const std::string &name);

// The refusal of a video file or PNG pictures named `name`: `why` says what stands in the way.
Clip_Error Video_Files_Refused(const std::string &name, const std::string &why);

} // namespace clip3d

// The one name looked up in the module.
extern "C" const clip3d::Video_Files *clip3d_video_files();

#endif
