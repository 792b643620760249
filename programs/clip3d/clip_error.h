// The two ways clip3d fails: a run that cannot be done (status 1) and a command line it cannot take
// (status 2). The message names the file and the reason; main prints it.
#ifndef CLIP3D_CLIP_ERROR_H
#define CLIP3D_CLIP_ERROR_H

#include <stdexcept>
#include <string>

namespace clip3d {

class Clip_Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class Usage_Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The name messages give a path: "-" is standard input.
inline std::string File_Name(const std::string &path) { return path == "-" ? "standard input" : path; }

// "NAME: reason", the form every error message takes.
inline Clip_Error File_Error(const std::string &name, const std::string &reason) {
  return Clip_Error(name + ": " + reason);
}

} // namespace clip3d

#endif
