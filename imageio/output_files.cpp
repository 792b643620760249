// Created outputs of a run, removed when it fails, and the output-is-an-input refusal.
#include "output_files.h"

#include <sys/stat.h>

#include <cstdio>

#include "lossy_gray/codec.h"


namespace {

// Keeps the names of created files in one list shared by the whole process, which a failing run
// deletes and empties, and separately compares files by identity.
std::vector<std::string> &Created() {
  static std::vector<std::string> names;
  return names;
}

} // namespace

void Note_Created_Output(const std::string &name) { Created().push_back(name); }

void Remove_Created_Outputs() {
  // The result of remove is ignored, so a name already gone or recorded twice does not stop the
  // others.
  for (const std::string &name : Created()) std::remove(name.c_str());
  Created().clear();
}

void Refuse_Output_Among_Inputs(const std::string &output, const std::vector<std::string> &inputs) {
  struct stat out;
  if (stat(output.c_str(), &out) != 0) return;
  for (const std::string &input : inputs) {
    struct stat in;
    if (stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      throw lossy_gray::Error(lossy_gray::Error::Kind::failure, "output " + output + " is one of this run's input files");
  }
}
