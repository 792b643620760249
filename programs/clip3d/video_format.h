// What a clip is made of: the frame size, sample depth, chroma layout and frame rate, and one frame as
// its planes of samples.
#ifndef CLIP3D_VIDEO_FORMAT_H
#define CLIP3D_VIDEO_FORMAT_H

#include <cstdint>
#include <string>
#include <vector>

namespace clip3d {

// The numbers are stored in clip files: never renumber.
enum class Chroma : uint8_t { mono = 0, c420 = 1, c422 = 2, c444 = 3 };

struct Video_Format {
  int width = 0;
  int height = 0;
  int depth = 8;         // bits per sample, 8 to 16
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
  bool same_frames(const Video_Format &o) const {
    return width == o.width && height == o.height && depth == o.depth && chroma == o.chroma;
  }
};

// "Y", "U", "V" (or "gray" for a mono clip).
const char *Plane_Name(const Video_Format &f, int plane);

// "mono", "4:2:0", ... for messages and reports.
const char *Chroma_Name(Chroma c);
// One line for messages: "176x144 8-bit 4:2:0 25/1 fps".
std::string Describe(const Video_Format &f);

// The largest width and height clip3d accepts from any input: the coder's own limit.
constexpr int max_frame_side = 8192;
// Checks a declared size and depth before anything is allocated for it; throws Clip_Error with `name`.
void Check_Format(const Video_Format &f, const std::string &name);

// One frame: planes[p] holds plane_samples(p) values, row by row.
struct Frame {
  std::vector<std::vector<uint16_t>> planes;
};
Frame Blank_Frame(const Video_Format &f);

} // namespace clip3d

#endif
