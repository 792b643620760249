// Finding and loading the module with FFmpeg's parts, once, when a video file is first named: beside the
// executable (the build tree), else in the installed library folder relative to it. A process that links
// those parts itself (the tests, the fuzzer) uses them as they are.
#include <dlfcn.h>
#include <unistd.h>

#include "video_files.h"

// Defined only in a process that links the module's side; null in clip3d itself.
extern "C" const clip3d::Video_Files *clip3d_video_files() __attribute__((weak));

namespace clip3d {

namespace {

// The folder of the running executable, with its closing slash; empty when the system will not say.
std::string Executable_Folder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) return "";
  path.resize(static_cast<size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

struct Loaded {
  const Video_Files *table = nullptr;
  std::string problem; // why there is no table
};

Loaded Load_Module() {
  if (clip3d_video_files != nullptr) return {clip3d_video_files(), ""};
  const std::string folder = Executable_Folder();
  if (folder.empty()) return {nullptr, "cannot find the folder clip3d runs from"};
  const std::string candidates[] = {folder + CLIP3D_VIDEO_MODULE,
                                    folder + CLIP3D_VIDEO_MODULE_INSTALLED "/" CLIP3D_VIDEO_MODULE};
  for (const std::string &path : candidates) {
    if (access(path.c_str(), F_OK) != 0) continue;
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); // kept open: its code serves to the end
    if (module == nullptr) return {nullptr, dlerror()};
    const auto entry = reinterpret_cast<const Video_Files *(*)()>(dlsym(module, "clip3d_video_files"));
    if (entry == nullptr) return {nullptr, dlerror()};
    const Video_Files *table = entry();
    if (table->interface != video_files_interface) return {nullptr, path + " belongs to another build of clip3d"};
    return {table, ""};
  }
  return {nullptr, "neither " + candidates[0] + " nor " + candidates[1] + " exists"};
}

const Video_Files &Module(const std::string &name) {
  static const Loaded loaded = Load_Module();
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
