// Clip files read from a URL (http:// or https://) by byte ranges. The HTTP client (libcurl) lives in a
// module of its own (clip3d_url_files), loaded the first time a URL is named, like the video-file
// module: a run on local files never maps it, and a build without libcurl refuses URLs by name.
#ifndef CLIP3D_URL_FILES_H
#define CLIP3D_URL_FILES_H

#include <cstdint>
#include <memory>
#include <string>

#include "clip_error.h"

namespace clip3d {

// Raised whenever the table or the connection's shape changes: a module of another build is refused.
constexpr int url_files_interface = 1;

// One file on a server, read by byte ranges. Every range is checked to come from the same file as the
// first (its length, and its ETag where the server sends one, also asked of the server with If-Range);
// a connection cut mid-range is resumed a few times. Failures throw Clip_Error naming the URL.
class Url_File {
public:
  virtual ~Url_File() = default;
  // The file's last `count` bytes (all of it when shorter): the first request, which tells its length.
  virtual std::string read_tail(uint64_t count) = 0;
  // The file's length, known from read_tail on.
  virtual uint64_t size() const = 0;
  // Bytes [offset, offset + count) of the file (within its length).
  virtual std::string read(uint64_t offset, uint64_t count) = 0;
  // Body bytes received from the server so far (a range resumed after a cut counts what came before).
  virtual uint64_t bytes_received() const = 0;
  // Requests made so far.
  virtual uint64_t requests() const = 0;
  // True once a server that ignores byte ranges sent the whole file (kept, and read from memory).
  virtual bool whole_file_held() const = 0;
};

struct Url_Files {
  int interface;
  // The file at `url`; nothing is fetched before read_tail.
  std::unique_ptr<Url_File> (*open)(const std::string &url);
};

// http:// and https:// names.
bool Is_Url(const std::string &name);

// Through the module; throws Clip_Error naming the URL when it cannot be had.
std::unique_ptr<Url_File> Open_Url_File(const std::string &url);

} // namespace clip3d

// The one name looked up in the module.
extern "C" const clip3d::Url_Files *clip3d_url_files();

#endif
