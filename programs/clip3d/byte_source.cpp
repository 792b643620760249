// Memory reads and whole-file reads for the parsers.
#include "byte_source.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "clip_error.h"

namespace clip3d {

// Compares n with what is left rather than adding it to at_, so a huge n cannot overflow. At the
// end take is 0 and so is the result.
size_t Memory_Source::read(unsigned char *out, size_t n) {
  const size_t take = n < size_ - at_ ? n : size_ - at_;
  if (take > 0) std::memcpy(out, data_ + at_, take);
  at_ += take;
  return take;
}

std::string Read_Whole_File(const std::string &path) {
  const bool standard_input = path == "-";
  // Standard input is read, never closed.
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(standard_input ? stdin : std::fopen(path.c_str(), "rb"),
                                                     standard_input ? [](std::FILE *) { return 0; } : std::fclose);
  if (!f) throw File_Error(path, std::strerror(errno));
  std::string bytes;
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) bytes.append(buffer, got);
  // fread returns 0 both at the end and on an error; only ferror tells a complete file from one
  // cut short.
  if (std::ferror(f.get())) throw File_Error(path, "read error");
  return bytes;
}

} // namespace clip3d
