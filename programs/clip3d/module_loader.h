// Finding and loading one of clip3d's optional modules (FFmpeg's parts, the HTTP client) the first time
// it is needed: beside the executable (the build tree), else in the installed library folder relative
// to it. Each module hands clip3d one table from one named function.
#ifndef CLIP3D_MODULE_LOADER_H
#define CLIP3D_MODULE_LOADER_H

#include <string>

namespace clip3d {

struct Loaded_Module {
  const void *table = nullptr; // what the module's entry returned
  std::string path;            // where it was found
  std::string problem;         // why there is no table
};

// The table `entry` of the module file `file` returns (loaded once and kept for the run).
Loaded_Module Load_Module(const std::string &file, const char *entry);

// The same as a Table, whose first field `interface` must be `interface` (else it is another build's).
template <class Table> struct Loaded_Table {
  const Table *table = nullptr;
  std::string problem; // why there is no table
};
template <class Table> Loaded_Table<Table> Load_Table(const std::string &file, const char *entry, int interface) {
  const Loaded_Module module = Load_Module(file, entry);
  const auto *table = static_cast<const Table *>(module.table);
  if (table == nullptr) return {nullptr, module.problem};
  if (table->interface != interface) return {nullptr, module.path + " belongs to another build of clip3d"};
  return {table, ""};
}

} // namespace clip3d

#endif
