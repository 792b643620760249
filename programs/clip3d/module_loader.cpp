// Loading a module with dlopen, from the executable's folder or the installed library folder.
#include "module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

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

} // namespace

Loaded_Module Load_Module(const std::string &file, const char *entry) {
  const std::string folder = Executable_Folder();
  if (folder.empty()) return {nullptr, "", "cannot find the folder clip3d runs from"};
  const std::string candidates[] = {folder + file, folder + CLIP3D_MODULE_INSTALLED "/" + file};
  for (const std::string &path : candidates) {
    if (access(path.c_str(), F_OK) != 0) continue;
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); // kept open: its code serves to the end
    if (module == nullptr) return {nullptr, path, dlerror()};
    const auto function = reinterpret_cast<const void *(*)()>(dlsym(module, entry));
    if (function == nullptr) return {nullptr, path, dlerror()};
    return {function(), path, ""};
  }
  return {nullptr, "", "neither " + candidates[0] + " nor " + candidates[1] + " exists"};
}

} // namespace clip3d
