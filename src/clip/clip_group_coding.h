// Coding one group of a clip (up to 16 frames, every plane) with the group codec: encoding at a rate
// or to a PSNR target, decoding at any rate up to the coded one (also from streams cut short), and
// cutting to a lower rate.
#ifndef LG_CLIP_GROUP_CODING_H
#define LG_CLIP_GROUP_CODING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "clip_allocation.h"
#include "clip_file.h"
#include "lossy_gray/codec.h"

namespace lossy_gray::detail::lg_clip {

// How a group's bytes are split among its planes: by distortion (equal slopes of squared error per
// byte), or the same bits per sample for every plane.
enum class Allocation { shared, uniform };

// What a PSNR target is measured on (all planes, each frame's MSE weighting them by their samples):
// the PSNR of the mean MSE over the clip's frames, over each group's, or each frame's own.
enum class Psnr_Kind { clip, each_group, each_frame };

struct Encode_Settings {
  float rate = 1;         // bits per luma pixel (with a PSNR target: the ceiling)
  int smoothing = 0;
  double psnr_target = 0; // 0: none; else the fewest bytes whose PSNR (by psnr_kind) reaches it
  Psnr_Kind psnr_kind = Psnr_Kind::clip;
  Allocation allocation = Allocation::shared;
  bool layered = false;   // the planes' layers made too (file version 3)
};

// How a group coded to a PSNR target came out: the all-plane squared error of each real frame, as
// decoded, and whether the target was met (if not, the group is at the ceiling).
struct Psnr_Outcome {
  std::vector<double> frame_errors;
  bool reached = true;
};

// The group coded at s.rate (its PSNR target aside); Encode_Group (clip_psnr_target.h) also reaches a
// target.
// *curves (when given) receives the planes' curves the shared split was chosen on (none by the uniform
// rule): what the layers are made from.
Clip_Group Encode_Group_At_Rate(const Clip_Format &f, const std::vector<Frame> &frames, const Encode_Settings &s,
                                std::vector<std::vector<Cut_Point>> *curves = nullptr);

// A plane's stream as far as it is there.
struct Stream_View {
  const unsigned char *data = nullptr;
  size_t size = 0;
};

// The group's `frames` frames decoded at `rate` (the caller keeps it within what the streams hold),
// `coded_rates` being the rates the planes were coded at. Codec failures come back as Clip_Failure
// naming the group (`number` from 0) and the plane. *bytes_read, when given, gets the stream bytes the
// decoder took. With a reduction (checked by the caller) the frames are Reduced_Format's, every
// frame_step-th one of the group's from its first: the low bands, read from the same bytes.
std::vector<Frame> Decode_Group(const Clip_Format &f, const std::vector<Stream_View> &streams, float group_rate,
                                const std::vector<float> &coded_rates, uint32_t number, int frames, float rate,
                                const lossy_gray::Decode_Limits &limits, uint64_t *bytes_read = nullptr,
                                const lossy_gray::Reduction &reduction = {});
// The same with each plane's rate given (bits per coded pixel).
std::vector<Frame> Decode_Planes(const Clip_Format &f, const std::vector<Stream_View> &streams,
                                 const std::vector<float> &plane_rates, uint32_t number, int frames,
                                 const lossy_gray::Decode_Limits &limits, uint64_t *bytes_read = nullptr,
                                 const lossy_gray::Reduction &reduction = {});
std::vector<Frame> Decode_Group(const Clip_Format &f, const Clip_Group &group, uint32_t number, int frames, float rate,
                                const lossy_gray::Decode_Limits &limits = {}, uint64_t *bytes_read = nullptr);

// The group as encoding at `rate` would have made it (a group already at or below it is kept).
Clip_Group Cut_Group(const Clip_Format &f, const Clip_Group &group, int frames, float rate,
                     const lossy_gray::Decode_Limits &limits = {});

} // namespace lossy_gray::detail::lg_clip

#endif
