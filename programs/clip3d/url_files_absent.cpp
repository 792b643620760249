// Builds without libcurl (cross builds, WebAssembly, a machine without its development files): URLs are
// refused by name; local files still work.
#include "url_files.h"

namespace clip3d {

std::unique_ptr<Url_File> Open_Url_File(const std::string &url) {
  throw File_Error(url, "clip files are read from URLs through libcurl, which this build of clip3d lacks "
                        "(download the file and name it instead)");
}

} // namespace clip3d
