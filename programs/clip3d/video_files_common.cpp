// The words of a refused video file, the same whether FFmpeg's parts were left out of the build or
// cannot be loaded.
#include "video_files.h"

namespace clip3d {

Clip_Error Video_Files_Refused(const std::string &name, const std::string &why) {
  return File_Error(name, "video files and PNG pictures are read and written through FFmpeg's libraries, " + why +
                              " (Y4M, PGM and raster frames work)");
}

} // namespace clip3d
