// Reading PGM and raster sequences frame by frame.
#include "image_sequence.h"

#include "byte_source.h"
#include "clip_error.h"

namespace clip3d {

// The members are initialised in the order read() needs them: pattern, parser, then numbers.
// List_Frames throws rather than return an empty list, so read(0) has a frame to open.
Image_Sequence::Image_Sequence(const Frame_Pattern &pattern, long first, Gray_Parser parse,
                               const std::string &shown_name)
    : pattern_(pattern), parse_(parse), numbers_(List_Frames(pattern, first, shown_name)) {
  // Read for its size and depth alone; next_ stays at 0, so the first call of next() reads this
  // file again.
  const Gray_Image image = read(0);
  format_.width = image.width;
  format_.height = image.height;
  format_.depth = image.depth;
  format_.chroma = Chroma::mono;
  Check_Format(format_, pattern_.name(numbers_[0]));
}

// The index is a position in the list, not a frame number: with frames 5, 6 and 7 found, read(0)
// opens frame 5.
Gray_Image Image_Sequence::read(size_t index) const {
  const std::string name = pattern_.name(numbers_[index]);
  return parse_(Read_Whole_File(name), name);
}

bool Image_Sequence::next(Frame &frame) {
  if (next_ >= numbers_.size()) return false;
  Gray_Image image = read(next_);
  if (image.width != format_.width || image.height != format_.height || image.depth != format_.depth)
    throw File_Error(pattern_.name(numbers_[next_]),
                     "frame is " + std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
                         std::to_string(image.depth) + "-bit, the first frame " + std::to_string(format_.width) +
                         "x" + std::to_string(format_.height) + " " + std::to_string(format_.depth) + "-bit");
  // Hands the samples over without copying them. The format is mono, so this one plane is the
  // whole frame.
  frame.planes[0] = std::move(image.samples);
  ++next_;
  return true;
}

// Percent signs in the keyword are doubled so that the pattern takes them as plain text: "a%b"
// becomes "a%%b%03d", whose frame 7 is "a%b007".
Frame_Pattern Raster_Pattern(const std::string &keyword) {
  std::string escaped;
  for (char c : keyword) {
    escaped.push_back(c);
    if (c == '%') escaped.push_back('%');
  }
  return Frame_Pattern(escaped + "%03d");
}

} // namespace clip3d
