// Loading the module with FFmpeg's parts, once, when a video file is first named. A process that links
// those parts itself (the tests, the fuzzer) uses them as they are.
#include "module_loader.h"
#include "video_files.h"

// Defined only in a process that links the module's side; null in clip3d itself.
extern "C" const clip3d::Video_Files *clip3d_video_files() __attribute__((weak));

namespace clip3d {

namespace {

Loaded_Table<Video_Files> Load_Video_Module() {
  if (clip3d_video_files != nullptr) return {clip3d_video_files(), ""};
  return Load_Table<Video_Files>(CLIP3D_VIDEO_MODULE, "clip3d_video_files", video_files_interface);
}

const Video_Files &Module(const std::string &name) {
  static const Loaded_Table<Video_Files> loaded = Load_Video_Module();
  if (loaded.table == nullptr) throw Video_Files_Refused(name, "which clip3d cannot load: " + loaded.problem);
  return *loaded.table;
}

} // namespace

std::unique_ptr<Frame_Source> Open_Video_Source(const std::string &path, Frame_Timing timing, long first_number) {
  return Module(path).open_source(path, timing, first_number);
}

std::unique_ptr<Frame_Sink> Open_Video_Sink(const std::string &out, const Video_Format &f, const Stream_Metadata &m,
                                            bool force) {
  return Module(out).open_sink(out, f, m, force);
}

Picture_Writer Png_Writer(const Video_Format &f, const Stream_Metadata &m, const std::string &name) {
  return Module(name).png_writer(f, m, name);
}

} // namespace clip3d
