// The clip file: a versioned header (format, frame count, which groups the file holds), an index of
// groups (rate, bytes of each plane's stream, CRC-32), a CRC-32 of header and index, then every group's
// plane streams in order, each exactly the file enc3d writes. All numbers are little-endian; the README
// lists every field.
#ifndef CLIP3D_CLIP_CONTAINER_H
#define CLIP3D_CLIP_CONTAINER_H

#include <cstdint>
#include <string>
#include <vector>

#include "video_format.h"

namespace clip3d {

constexpr int clip_version = 1;

struct Clip_Group {
  float rate = 0; // bits per luma pixel this group is coded at
  std::vector<std::string> planes; // one coded stream per plane: Y, then U and V
};

struct Clip_File {
  Video_Format format;
  int smoothing = 0;
  uint32_t total_frames = 0; // frames of the whole clip, also in a partial file
  uint32_t first_group = 0;  // index (from 0) of the first group this file holds
  bool open_end = false;     // a partial file of a clip that goes on: total_frames is where it stops
  float rate = 0;            // the rate asked for (the ceiling with --psnr)
  std::vector<Clip_Group> groups;

  uint32_t clip_groups() const { return (total_frames + 15) / 16; }
  bool complete() const { return first_group == 0 && !open_end && groups.size() == clip_groups(); }
  // Frames that group `index` (counted from 0 in the whole clip) holds: 16, or fewer for the last.
  int frames_in_group(uint32_t index) const;
  uint64_t coded_bytes() const;
};

std::string Clip_Bytes(const Clip_File &clip);
// Checks everything: the header, the index and every group's CRC (the damaged group is named, counted
// from 1). Throws Clip_Error naming `name`.
Clip_File Parse_Clip(const std::string &bytes, const std::string &name);

} // namespace clip3d

#endif
