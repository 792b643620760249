// Reduced decodes of a clip: the scale and frame step a caller may ask for, and the smaller, slower
// clip they give (its frame size, frame rate and frame count).
#ifndef LG_CLIP_REDUCTION_H
#define LG_CLIP_REDUCTION_H

#include <cstdint>

#include "clip_format.h"
#include "lossy_gray/codec.h"

namespace lossy_gray::detail::lg_clip {

// Every plane stream of a clip has three spatial and three temporal levels (planes below the coder's
// side are padded up to it), so these reductions always exist.
constexpr int max_scale = 8;
constexpr int max_frame_step = 8;

// Refuses (Invalid) a scale or step that is not 1, 2, 4 or 8, naming what the streams hold.
void Check_Reduction(long long scale, long long frame_step);

inline bool Is_Reduced(const lossy_gray::Reduction &r) { return r.scale != 1 || r.frame_step != 1; }

// The format of the reduced frames: width and height divided by the scale, rounded up (each chroma
// plane then has its own size divided the same way), the frame rate divided by the step.
Clip_Format Reduced_Format(const Clip_Format &f, const lossy_gray::Reduction &r);

// Frames a stretch of `frames` frames starting on a group boundary keeps: every frame_step-th one
// from the first.
inline uint64_t Reduced_Frames(uint64_t frames, int frame_step) {
  return (frames + static_cast<uint64_t>(frame_step) - 1) / static_cast<uint64_t>(frame_step);
}

// Frames of the reduced clip per whole group: every frame_step-th of its 16.
inline uint64_t Reduced_Group_Frames(int frame_step) { return Reduced_Frames(16, frame_step); }

} // namespace lossy_gray::detail::lg_clip

#endif
