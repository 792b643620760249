// An output written safely: to a temporary file beside the target, renamed over it only when the whole
// output was written, removed on failure; an existing target is refused without --force. "-" writes
// standard output directly.
#ifndef CLIP3D_OUTPUT_FILE_H
#define CLIP3D_OUTPUT_FILE_H

#include <cstdio>
#include <string>

namespace clip3d {

class Output_File {
public:
  // Throws Clip_Error naming the path when it exists (without force) or cannot be created.
  Output_File(const std::string &path, bool force);
  ~Output_File();
  Output_File(const Output_File &) = delete;
  Output_File &operator=(const Output_File &) = delete;

  void write(const std::string &bytes);
  // Flushes and closes the temporary file, which stays out of sight until commit().
  void close();
  // Closes (when still open) and renames into place.
  void commit();
  // The open temporary file (standard output for "-"), for writers that also seek in what they write.
  std::FILE *stream() const { return file_; }

private:
  std::string path_;
  std::string temp_;
  std::FILE *file_ = nullptr;
  bool to_stdout_ = false;
  bool committed_ = false;
  long cleanup_slot_ = -1; // in the table of files removed on an interrupt
};

// Throws Clip_Error when `path` exists and force is off.
void Refuse_Existing(const std::string &path, bool force);

// Checks before any work that `path` can be written: refused when it exists (without force), or when no
// file can be created beside it (a missing or read-only folder). Throws Clip_Error naming the path.
void Check_Writable(const std::string &path, bool force);

// Writes a whole small output safely in one call.
void Write_Output(const std::string &path, const std::string &bytes, bool force);

} // namespace clip3d

#endif
