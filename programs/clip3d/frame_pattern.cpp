// Pattern parsing, name making and the directory scan that finds a sequence's frames.
#include "frame_pattern.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>

#include "clip_error.h"
#include "notes.h"

namespace clip3d {

namespace {

// Works only on text whose percent signs all come in pairs. The constructor's scan ensures that,
// because any lone sign before or after the conversion has already made it throw. "50%%_" becomes
// "50%_".
std::string Unescape(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '%') ++i; // "%%" is one percent sign
  }
  return out;
}

} // namespace

// Splits the pattern at the last slash and scans the file part once by hand, so no user text ever
// reaches printf. The scan finds the single conversion, and the text on either side of it becomes
// the literal prefix and suffix that name() and number_of() share.
Frame_Pattern::Frame_Pattern(const std::string &pattern) {
  const size_t slash = pattern.rfind('/');
  const std::string file = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  directory_ = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  // Even "%%" is refused here, since the directory is used as it stands and never goes through
  // Unescape.
  if (directory_.find('%') != std::string::npos)
    throw Usage_Error("'" + pattern + "': the frame number must be in the file name, not the directory");
  size_t conversion = std::string::npos, end = 0;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] != '%') continue;
    // A doubled sign is literal text; skipping its second half keeps that from being taken for the
    // start of a conversion.
    if (i + 1 < file.size() && file[i + 1] == '%') {
      ++i;
      continue;
    }
    if (conversion != std::string::npos) throw Usage_Error("'" + pattern + "' has more than one conversion");
    size_t j = i + 1;
    if (j < file.size() && file[j] == '0') {
      zero_fill_ = true;
      ++j;
    }
    // The width is a single digit. In "%12d" the 2 then stands where the d must be, and the check
    // below throws; "%03d" gives zero fill and width 3.
    if (j < file.size() && file[j] >= '1' && file[j] <= '9') width_ = file[j++] - '0';
    if (j >= file.size() || file[j] != 'd')
      throw Usage_Error("'" + pattern + "': the frame number must be written %d, %Nd or %0Nd");
    conversion = i;
    end = j + 1;
    // Resumes on the d, so the loop goes on to look for a second conversion in the rest of the
    // name.
    i = j;
  }
  if (conversion == std::string::npos) throw Usage_Error("'" + pattern + "' has no %d for the frame number");
  prefix_ = Unescape(file.substr(0, conversion));
  suffix_ = Unescape(file.substr(end));
}

// The width is a minimum, as in printf: with "%03d", 7 gives "007" and 1234 stays "1234".
std::string Frame_Pattern::name(long number) const {
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width_)
    digits.insert(0, static_cast<size_t>(width_) - digits.size(), zero_fill_ ? '0' : ' ');
  return directory_ + prefix_ + digits + suffix_;
}

// Takes the prefix and suffix off, reads what is left as a number, then builds the name again to
// confirm it. The size test demands at least one character between the two, which also stops them
// from matching overlapping parts of a short name.
long Frame_Pattern::number_of(const std::string &file_name) const {
  if (file_name.size() <= prefix_.size() + suffix_.size() || file_name.compare(0, prefix_.size(), prefix_) != 0 ||
      file_name.compare(file_name.size() - suffix_.size(), suffix_.size(), suffix_) != 0)
    return -1;
  const std::string middle = file_name.substr(prefix_.size(), file_name.size() - prefix_.size() - suffix_.size());
  // A pattern such as "%3d" pads with spaces, so leading ones are allowed here; the final
  // comparison drops names with the wrong number of them.
  const size_t digits_at = middle.find_first_not_of(' ');
  // At most nine digits, so the value fits a long even where that is 32 bits.
  if (digits_at == std::string::npos || middle.size() - digits_at > 9) return -1;
  for (size_t i = digits_at; i < middle.size(); ++i)
    if (middle[i] < '0' || middle[i] > '9') return -1;
  const long number = std::strtol(middle.c_str() + digits_at, nullptr, 10);
  // Only the exact spelling the pattern makes counts ("frame7.pgm" is not frame 7 of "frame%03d.pgm").
  return name(number) == directory_ + file_name ? number : -1;
}

std::vector<long> List_Frames(const Frame_Pattern &pattern, long first, const std::string &shown_name) {
  const std::string dir = pattern.directory().empty() ? "." : pattern.directory();
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) throw File_Error(shown_name, "cannot open the directory " + dir);
  std::vector<long> found;
  while (const dirent *entry = readdir(d)) {
    const long n = pattern.number_of(entry->d_name);
    // Names that do not match give -1 and drop out here as long as first is 0 or more.
    if (n >= first) found.push_back(n);
  }
  closedir(d);
  // readdir returns entries in no set order, and the gap check below compares neighbours.
  std::sort(found.begin(), found.end());
  if (found.empty()) throw File_Error(shown_name, "no frame file matches (first expected: " + pattern.name(first) + ")");
  // With frames 1, 2, 5 and 6 found, the check stops at 5, names frame 3 as missing and reports 2
  // frames after it.
  for (size_t i = 1; i < found.size(); ++i)
    if (found[i] != found[i - 1] + 1)
      throw File_Error(pattern.name(found[i - 1] + 1), "frame missing from the sequence (" +
                                                            Count_Of(found.size() - i, "frame") + " after it)");
  return found;
}

} // namespace clip3d
