// Plane geometry of the chroma layouts and the checks of a declared format.
#include "video_format.h"

#include "clip_error.h"

namespace clip3d {

// Plane 0 keeps the full width in every layout. The plane index is not checked: for mono, any
// other index would still return a halved width.
int Video_Format::plane_width(int plane) const {
  if (plane == 0 || chroma == Chroma::c444) return width;
  return (width + 1) / 2; // 4:2:0 and 4:2:2 halve the width, rounding up as Y4M does
}

// Only 4:2:0 halves the height, again rounding up: 5 rows of luma have 3 rows of chroma, while
// 4:2:2 keeps all 5.
int Video_Format::plane_height(int plane) const {
  if (plane == 0 || chroma != Chroma::c420) return height;
  return (height + 1) / 2;
}

size_t Video_Format::frame_samples() const {
  size_t n = 0;
  for (int p = 0; p < planes(); ++p) n += plane_samples(p);
  return n;
}

// The switch has no default; "?" is returned only for a value outside the four layouts.
const char *Chroma_Name(Chroma c) {
  switch (c) {
  case Chroma::mono: return "mono";
  case Chroma::c420: return "4:2:0";
  case Chroma::c422: return "4:2:2";
  case Chroma::c444: return "4:4:4";
  }
  return "?";
}

std::string Describe(const Video_Format &f) {
  return std::to_string(f.width) + "x" + std::to_string(f.height) + " " + std::to_string(f.depth) +
         "-bit " + Chroma_Name(f.chroma) + " " + std::to_string(f.rate_num) + "/" +
         std::to_string(f.rate_den) + " fps";
}

// Both ends of the size and depth ranges are accepted. The checks run in the order size, depth,
// rate, and the first to fail throws, with `name` telling which input was at fault.
void Check_Format(const Video_Format &f, const std::string &name) {
  if (f.width < 1 || f.height < 1 || f.width > max_frame_side || f.height > max_frame_side)
    throw File_Error(name, "frame size " + std::to_string(f.width) + "x" + std::to_string(f.height) +
                               " is outside 1x1 to " + std::to_string(max_frame_side) + "x" +
                               std::to_string(max_frame_side));
  if (f.depth < 8 || f.depth > 16)
    throw File_Error(name, "sample depth of " + std::to_string(f.depth) + " bits is not supported (8 to 16)");
  if (f.rate_num == 0 || f.rate_den == 0) throw File_Error(name, "frame rate must be a positive fraction");
}

// Sizes each plane from the format and fills it with zeros. Zero is not the neutral value of
// chroma, which lies at mid-range, so a colour frame left this way is not a black picture.
Frame Blank_Frame(const Video_Format &f) {
  Frame frame;
  frame.planes.resize(static_cast<size_t>(f.planes()));
  for (int p = 0; p < f.planes(); ++p) frame.planes[static_cast<size_t>(p)].assign(f.plane_samples(p), 0);
  return frame;
}

} // namespace clip3d
