// clip3d's video-file reader on arbitrary bytes: the input is a file handed to FFmpeg's libraries as
// clip3d hands them a named file, and every frame (up to 32) is read, converted where needed and copied
// into clip frames. Any input must be read or fail with clip3d's own error. Files whose first frame
// exceeds four million samples are left out, as the memory they take says nothing about the reading.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "clip_error.h"
#include "video_file_source.h"

namespace {

// One in-memory file for the whole run, rewritten for each input.
int Memory_File() {
  static const int fd = memfd_create("video_file_fuzzer", 0);
  return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const int fd = Memory_File();
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  try {
    clip3d::Video_File_Source source("/proc/self/fd/" + std::to_string(fd));
    if (source.format().frame_samples() > (size_t{1} << 22)) return 0;
    clip3d::Frame frame;
    for (int f = 0; f < 32 && source.next(frame); ++f) {
    }
  } catch (const clip3d::Clip_Error &) {
  }
  return 0;
}
