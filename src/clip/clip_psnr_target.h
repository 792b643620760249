// Coding a group to a PSNR target with the fewest bytes: the planes coded only a little past where
// their estimated errors reach it, the bytes found on those curves (shared among the planes by equal
// slopes, or by the uniform rule), then a few decodes that correct the estimate until the real error
// lands on the target.
#ifndef LG_CLIP_PSNR_TARGET_H
#define LG_CLIP_PSNR_TARGET_H

#include <cstdint>
#include <vector>

#include "clip_group_coding.h"

namespace lossy_gray::detail::lg_clip {

// The group coded at s.rate or, with a PSNR target, by Psnr_Group, with its layers when s.layered. `number` (from 0, in the whole clip)
// names the group in a failure of the PSNR search's decoding; *outcome (when given) receives how a
// PSNR target came out.
Clip_Group Encode_Group(const Clip_Format &f, const std::vector<Frame> &frames, const Encode_Settings &s,
                        uint32_t number = 0, Psnr_Outcome *outcome = nullptr);
// *curves (when given) receives the planes' curves the split was chosen on (none by the uniform rule).
Clip_Group Psnr_Group(const Clip_Format &f, const std::vector<Frame> &frames, const Encode_Settings &s,
                      uint32_t number, Psnr_Outcome *outcome, std::vector<std::vector<Cut_Point>> *curves = nullptr);

// The PSNR of the all-plane squared errors of frames (each frame's MSE weighting the planes by their
// samples) by the kind's measure: of the mean MSE over all of them (clip and each_group: the caller
// passes one group's frames for the latter), or of the worst frame.
double Psnr_Of(const Clip_Format &f, const std::vector<double> &frame_errors, Psnr_Kind kind);

} // namespace lossy_gray::detail::lg_clip

#endif
