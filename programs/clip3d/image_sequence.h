// A Frame_Source over numbered single-picture files (PGM or raster frames): every frame must match
// the first one's size and depth.
#ifndef CLIP3D_IMAGE_SEQUENCE_H
#define CLIP3D_IMAGE_SEQUENCE_H

#include "frame_pattern.h"
#include "frame_source.h"
#include "gray_image.h"

namespace clip3d {

class Image_Sequence : public Frame_Source {
public:
  // Lists the frames (from `first` on) and reads the first one for the format.
  Image_Sequence(const Frame_Pattern &pattern, long first, Gray_Parser parse, const std::string &shown_name);
  const Video_Format &format() const override { return format_; }
  bool next(Frame &frame) override;
  long total_frames() const override { return static_cast<long>(numbers_.size()); }

private:
  Gray_Image read(size_t index) const;
  Frame_Pattern pattern_;
  Gray_Parser parse_;
  std::vector<long> numbers_;
  size_t next_ = 0;
  Video_Format format_;
};

// The pattern of raster frames named as enc3d names them: the keyword, then three digits.
Frame_Pattern Raster_Pattern(const std::string &keyword);

} // namespace clip3d

#endif
