// How much of a group a clip file holds, in words, for info, test and decode.
#ifndef CLIP3D_GROUP_STATE_H
#define CLIP3D_GROUP_STATE_H

#include <cstdint>
#include <string>

#include "lossy_gray/lossy_gray.h"

namespace clip3d {

// A group with no byte to decode from, whatever the library calls it.
bool Nothing_To_Decode(const lg_group_info &g);
// "whole", "cut short: rate 0.52 of 1", "damaged (checksum mismatch)", "missing",
// "cut short before it can be decoded".
std::string State_Text(const lg_group_info &g);
// "group 2 (frames 17 to 32)", "group 3 (frame 33)".
std::string Group_Name(const lg_group_info &g);
// "frames 17 to 32" for frames 16 .. 31 counted from 0, "frame 33" for one.
std::string Frames_Text(uint64_t first, uint64_t count);

} // namespace clip3d

#endif
