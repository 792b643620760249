// Numbered frame file names: a printf-style pattern with one integer conversion ("frame%03d.pgm"),
// and the list of frames that exist for it, which must be consecutive.
#ifndef CLIP3D_FRAME_PATTERN_H
#define CLIP3D_FRAME_PATTERN_H

#include <string>
#include <vector>

namespace clip3d {

class Frame_Pattern {
public:
  // Takes %d, %Nd and %0Nd (N up to 9) once, and %% anywhere; throws Usage_Error otherwise.
  explicit Frame_Pattern(const std::string &pattern);
  std::string name(long number) const;
  // The number in a file name (no directory) that this pattern makes, or -1.
  long number_of(const std::string &file_name) const;
  const std::string &directory() const { return directory_; }

private:
  std::string directory_; // with its trailing slash, or empty
  std::string prefix_, suffix_; // literal text around the number, in the file name part
  int width_ = 0;
  bool zero_fill_ = false;
};

// The existing frames' numbers in order: consecutive, starting at the lowest found that is >= first.
// Throws Clip_Error when none exists or one between is missing (naming it).
std::vector<long> List_Frames(const Frame_Pattern &pattern, long first, const std::string &shown_name);

} // namespace clip3d

#endif
