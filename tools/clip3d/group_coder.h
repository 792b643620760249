// Coding one group of a clip (up to 16 frames, every plane) with the library: encoding at a rate or
// to a PSNR target, decoding at any rate up to the coded one, and cutting to a lower rate.
#ifndef CLIP3D_GROUP_CODER_H
#define CLIP3D_GROUP_CODER_H

#include <vector>

#include "clip_container.h"
#include "lossy_gray/codec.h"

namespace clip3d {

struct Encode_Settings {
  float rate = 1;          // bits per luma pixel (with a PSNR target: the ceiling)
  int smoothing = 0;
  double psnr_target = 0;  // 0: none; else the smallest rate whose mean PSNR over all planes reaches it
};

Clip_Group Encode_Group(const Video_Format &f, const std::vector<Frame> &frames, const Encode_Settings &s);

// The group's `frames` frames decoded at `rate` (limited to the group's own rate). Library failures
// come back as Clip_Error naming the group (counted from 1) and the plane. *bytes_read, when given,
// gets the bytes the decoder took from the streams.
std::vector<Frame> Decode_Group(const Video_Format &f, const Clip_Group &group, uint32_t group_number, int frames,
                                float rate, const lossy_gray::Decode_Limits &limits, uint64_t *bytes_read = nullptr);

// The group as encoding at `rate` would have made it (a group already at or below it is kept).
Clip_Group Cut_Group(const Video_Format &f, const Clip_Group &group, int frames, float rate);

// "Y", "U", "V" (or "gray" for a mono clip).
const char *Plane_Name(const Video_Format &f, int plane);

} // namespace clip3d

#endif
