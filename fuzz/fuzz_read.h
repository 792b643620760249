// What the decoder harnesses share: the rate byte, a decoder under a caller's limits, and what they ask
// of it after each step: every group it knows, its information and its frames at a rate, into pictures
// of the clip's (reduced) shape.
#ifndef LG_FUZZ_READ_H
#define LG_FUZZ_READ_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lossy_gray/lossy_gray.h"

// The rate a byte asks for: 255 all there is, else byte / 8 bits per luma pixel.
inline double Fuzz_Rate(unsigned byte) { return byte == 255 ? LG_RATE_ALL : byte / 8.0; }

// A decoder under the limits a caller taking outside bytes would set (a group's plane within a million
// samples, the clip within 64 frames), on one thread; nullptr when none can be made.
inline lg_decoder *Limited_Decoder() {
  lg_decoder *d = nullptr;
  if (lg_decoder_create(&d) != LG_OK) return nullptr;
  lg_limits limits;
  lg_limits_init(&limits);
  limits.max_samples = 1u << 20;
  limits.max_frames = 64;
  lg_decoder_set_limits(d, &limits);
  lg_decoder_set_threads(d, 1);
  return d;
}

inline void Read_Every_Group(lg_decoder *d, double rate) {
  lg_clip_info info;
  lg_clip_info_init(&info);
  if (lg_decoder_info(d, &info) != LG_OK) return;
  lg_group_info group;
  lg_group_info_init(&group);
  for (uint32_t g = 0; lg_decoder_group_info(d, g, &group) == LG_OK; ++g) {
    uint32_t w[3] = {0, 0, 0}, h[3] = {0, 0, 0};
    std::vector<std::vector<unsigned char>> planes(3);
    lg_picture pictures[16];
    const int bytes = info.depth > 8 ? 2 : 1;
    for (int p = 0; p < info.planes; ++p) {
      lg_plane_size(info.width, info.height, info.chroma, p, &w[p], &h[p]);
      planes[static_cast<size_t>(p)].resize(static_cast<size_t>(w[p]) * h[p] * static_cast<size_t>(bytes) * group.frames);
    }
    for (uint32_t t = 0; t < group.frames; ++t)
      for (int p = 0; p < info.planes; ++p) {
        const size_t plane_bytes = static_cast<size_t>(w[p]) * h[p] * static_cast<size_t>(bytes);
        pictures[t].plane[p] = planes[static_cast<size_t>(p)].data() + t * plane_bytes;
        pictures[t].stride[p] = static_cast<ptrdiff_t>(w[p]) * bytes;
      }
    lg_read_result result;
    lg_read_result_init(&result);
    lg_decoder_read_frames(d, group.first_frame, group.frames, rate, pictures, &result);
  }
}

#endif
