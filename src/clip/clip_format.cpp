// Plane geometry of the chroma layouts and the checks of a declared format.
#include "clip_format.h"

namespace lossy_gray::detail::lg_clip {

int Clip_Format::plane_width(int plane) const {
  // Mono has only plane 0, so it returns here and never reaches the chroma halving.
  if (plane == 0 || chroma == Chroma::c444) return width;
  return (width + 1) / 2; // 4:2:0 and 4:2:2 halve the width, rounding up as Y4M does
}

// Only 4:2:0 halves the rows: a height of 5 gives 3 chroma rows, while 4:2:2 keeps 5.
int Clip_Format::plane_height(int plane) const {
  if (plane == 0 || chroma != Chroma::c420) return height;
  return (height + 1) / 2;
}

// For 5x5 in 4:2:0 this is 25 + 9 + 9 = 43.
size_t Clip_Format::frame_samples() const {
  size_t n = 0;
  for (int p = 0; p < planes(); ++p) n += plane_samples(p);
  return n;
}

std::string Format_Problem(const Clip_Format &f) {
  if (f.width < 1 || f.height < 1 || f.width > max_frame_side || f.height > max_frame_side)
    return "frame size " + std::to_string(f.width) + "x" + std::to_string(f.height) + " is outside 1x1 to " +
           std::to_string(max_frame_side) + "x" + std::to_string(max_frame_side);
  // Samples are held in uint16_t, and depth 16 gives a max_value of 65535, the most that fits.
  if (f.depth < 8 || f.depth > 16)
    return "sample depth of " + std::to_string(f.depth) + " bits is not supported (8 to 16)";
  // Both are unsigned, so zero is the only non-positive value to reject.
  if (f.rate_num == 0 || f.rate_den == 0) return "frame rate must be a positive fraction";
  return "";
}

// Every sample is 0, chroma included, rather than chroma's mid-value.
Frame Blank_Frame(const Clip_Format &f) {
  Frame frame;
  frame.planes.resize(static_cast<size_t>(f.planes()));
  for (int p = 0; p < f.planes(); ++p) frame.planes[static_cast<size_t>(p)].assign(f.plane_samples(p), 0);
  return frame;
}

const char *Plane_Name(const Clip_Format &f, int plane) {
  static const char *const names[] = {"Y", "U", "V"};
  // The plane is not range-checked: it must be 0 to 2 unless the clip is mono.
  return f.chroma == Chroma::mono ? "gray" : names[plane];
}

} // namespace lossy_gray::detail::lg_clip
