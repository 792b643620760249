// Loading the module with the HTTP client, once, when a URL is first named.
#include "module_loader.h"
#include "url_files.h"

namespace clip3d {

std::unique_ptr<Url_File> Open_Url_File(const std::string &url) {
  static const Loaded_Table<Url_Files> loaded =
      Load_Table<Url_Files>(CLIP3D_URL_MODULE, "clip3d_url_files", url_files_interface);
  if (loaded.table == nullptr)
    throw File_Error(url, "clip files are read from URLs through libcurl, which clip3d cannot load: " + loaded.problem);
  return loaded.table->open(url);
}

} // namespace clip3d
