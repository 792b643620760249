// Plane geometry of the chroma layouts and the checks of a declared format.
#include "video_format.h"

#include "clip_error.h"
#include "lossy_gray/lossy_gray.h"

namespace clip3d {

// The library's plane geometry (4:2:0 and 4:2:2 halve the width, rounding up as Y4M does).
int Video_Format::plane_width(int plane) const {
  // The library fills both sides in one call, so each of these two methods drops the one it
  // doesn't return. The chroma goes over as its enum number, which therefore has to stay the
  // library's code for that layout.
  uint32_t w = 0, h = 0;
  lg_plane_size(static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<int32_t>(chroma), plane, &w, &h);
  return static_cast<int>(w);
}

int Video_Format::plane_height(int plane) const {
  uint32_t w = 0, h = 0;
  lg_plane_size(static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<int32_t>(chroma), plane, &w, &h);
  return static_cast<int>(h);
}

// `plane` indexes the array unchecked, so it must be 0 to 2 unless the clip is mono, where it is
// ignored.
const char *Plane_Name(const Video_Format &f, int plane) {
  static const char *const names[] = {"Y", "U", "V"};
  return f.chroma == Chroma::mono ? "gray" : names[plane];
}

// Counts samples, not bytes: 176x144 in 4:2:0 gives 25344 + 2 * 6336 = 38016, and deeper formats
// take two bytes for each.
size_t Video_Format::frame_samples() const {
  size_t n = 0;
  for (int p = 0; p < planes(); ++p) n += plane_samples(p);
  return n;
}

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

// The first failing check decides the message. The rate is checked too, so a caller that doesn't
// know it yet relies on the default 25/1 to pass.
void Check_Format(const Video_Format &f, const std::string &name) {
  if (f.width < 1 || f.height < 1 || f.width > max_frame_side || f.height > max_frame_side)
    throw File_Error(name, "frame size " + std::to_string(f.width) + "x" + std::to_string(f.height) +
                               " is outside 1x1 to " + std::to_string(max_frame_side) + "x" +
                               std::to_string(max_frame_side));
  // At 16 bits max_value() is 65535, the most a uint16_t sample of a Frame can hold.
  if (f.depth < 8 || f.depth > 16)
    throw File_Error(name, "sample depth of " + std::to_string(f.depth) + " bits is not supported (8 to 16)");
  if (f.rate_num == 0 || f.rate_den == 0) throw File_Error(name, "frame rate must be a positive fraction");
}

// Gives each plane its full size with zero samples, so readers can fill the planes in place
// without resizing them.
Frame Blank_Frame(const Video_Format &f) {
  Frame frame;
  frame.planes.resize(static_cast<size_t>(f.planes()));
  for (int p = 0; p < f.planes(); ++p) frame.planes[static_cast<size_t>(p)].assign(f.plane_samples(p), 0);
  return frame;
}

} // namespace clip3d
