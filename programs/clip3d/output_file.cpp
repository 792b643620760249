// Temporary-file-and-rename output.
#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clip_error.h"
#include "interrupt_cleanup.h"

namespace clip3d {

void Refuse_Existing(const std::string &path, bool force) {
  // Whatever stat finds counts as existing, a folder too; "-" is not looked up, as it names no
  // file.
  struct stat st;
  if (!force && path != "-" && stat(path.c_str(), &st) == 0) throw File_Error(path, "exists (use --force to overwrite it)");
}

Output_File::Output_File(const std::string &path, bool force) : path_(path) {
  if (path == "-") {
    // Standard output has no temporary file and no cleanup slot, so the destructor leaves it open
    // and untouched.
    to_stdout_ = true;
    file_ = stdout;
    return;
  }
  Refuse_Existing(path, force);
  // Beside the target, so that the rename stays within one file system; the name shows it is unfinished.
  std::string pattern = path + ".part-XXXXXX";
  // mkstemp writes the name it chose over the six X's, so it needs a writable buffer ending in a
  // null.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd;
  {
    const Interrupts_Held held;
    fd = mkstemp(name.data());
    if (fd >= 0) cleanup_slot_ = Register_Temporary(name.data());
  }
  if (fd < 0) throw File_Error(path, std::string("cannot create: ") + std::strerror(errno));
  temp_ = name.data();
  // mkstemp makes the file private; the output gets the permissions a plainly created file would.
  const mode_t mask = umask(0);
  umask(mask);
  // With a mask of 022 this gives 0666 & ~022 = 0644.
  fchmod(fd, 0666 & ~mask);
  file_ = fdopen(fd, "wb");
  // The destructor does not run when a constructor throws, so the file is closed, unlinked and
  // forgotten here.
  if (file_ == nullptr) {
    ::close(fd);
    unlink(temp_.c_str());
    Forget_Temporary(cleanup_slot_);
    throw File_Error(path, std::string("cannot create: ") + std::strerror(errno));
  }
}

// Without a successful commit() the temporary file goes, whichever step failed. It is unlinked
// before its slot is given up, so an interrupt in between still finds it registered.
Output_File::~Output_File() {
  if (to_stdout_ || committed_) return;
  if (file_ != nullptr) std::fclose(file_);
  unlink(temp_.c_str());
  Forget_Temporary(cleanup_slot_);
}

void Output_File::write(const std::string &bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    throw File_Error(to_stdout_ ? "standard output" : path_, std::string("write failed: ") + std::strerror(errno));
}

void Output_File::close() {
  if (to_stdout_) {
    if (std::fflush(stdout) != 0) throw File_Error("standard output", std::strerror(errno));
    return;
  }
  if (file_ == nullptr) return;
  const bool closed = std::fclose(file_) == 0;
  // fclose gives up the stream even when it fails; clearing the pointer before the throw keeps the
  // destructor from closing it twice.
  file_ = nullptr;
  if (!closed) throw File_Error(path_, std::string("write failed: ") + std::strerror(errno));
}

void Output_File::commit() {
  // Closing first brings out late write errors while the old target is still intact.
  close();
  if (to_stdout_) {
    committed_ = true;
    return;
  }
  if (std::rename(temp_.c_str(), path_.c_str()) != 0)
    throw File_Error(path_, std::string("cannot rename into place: ") + std::strerror(errno));
  Forget_Temporary(cleanup_slot_);
  committed_ = true;
}

void Check_Writable(const std::string &path, bool force) {
  const Output_File probe(path, force); // its temporary file goes again at once
}

void Write_Output(const std::string &path, const std::string &bytes, bool force) {
  Output_File out(path, force);
  out.write(bytes);
  out.commit();
}

} // namespace clip3d
