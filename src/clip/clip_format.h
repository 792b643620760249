// What a clip is made of: the frame size, sample depth, chroma layout and frame rate, the plane
// geometry they give, one frame as its planes of samples, and the checks of a declared format.
#ifndef LG_CLIP_FORMAT_H
#define LG_CLIP_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lossy_gray::detail::lg_clip {

// The numbers are stored in clip files: never renumber (they are lg_chroma's).
enum class Chroma : uint8_t { mono = 0, c420 = 1, c422 = 2, c444 = 3 };

struct Clip_Format {
  int width = 0;
  int height = 0;
  int depth = 8; // bits per sample, 8 to 16
  Chroma chroma = Chroma::mono;
  uint32_t rate_num = 25; // frames per second as a fraction
  uint32_t rate_den = 1;

  int planes() const { return chroma == Chroma::mono ? 1 : 3; }
  int plane_width(int plane) const;
  int plane_height(int plane) const;
  size_t plane_samples(int plane) const {
    return static_cast<size_t>(plane_width(plane)) * static_cast<size_t>(plane_height(plane));
  }
  size_t frame_samples() const;
  int bytes_per_sample() const { return depth > 8 ? 2 : 1; }
  unsigned max_value() const { return (1u << depth) - 1u; }
  // Same size, depth and layout (the frame rate aside).
  bool same_frames(const Clip_Format &o) const {
    return width == o.width && height == o.height && depth == o.depth && chroma == o.chroma;
  }
};

// The largest width and height: the coder's own limit.
constexpr int max_frame_side = 8192;

// The reason a format cannot be coded ("" when it can): size, depth, frame rate.
std::string Format_Problem(const Clip_Format &f);

// One frame: planes[p] holds plane_samples(p) values, row by row.
struct Frame {
  std::vector<std::vector<uint16_t>> planes;
};
Frame Blank_Frame(const Clip_Format &f);

// "Y", "U", "V" (or "gray" for a mono clip).
const char *Plane_Name(const Clip_Format &f, int plane);

} // namespace lossy_gray::detail::lg_clip

#endif
