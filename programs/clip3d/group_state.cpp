// Group states in words.
#include "group_state.h"

#include "clip_io.h"

namespace clip3d {

// A partial group counts as decodable as soon as the library marks it so, however little of its
// rate is there.
bool Nothing_To_Decode(const lg_group_info &g) {
  return g.state == LG_GROUP_DAMAGED || g.state == LG_GROUP_MISSING ||
         (g.state == LG_GROUP_PARTIAL && !g.decodable);
}

std::string State_Text(const lg_group_info &g) {
  switch (g.state) {
  case LG_GROUP_WHOLE: return "whole";
  case LG_GROUP_DAMAGED: return "damaged (checksum mismatch)";
  case LG_GROUP_MISSING: return "missing";
  // Partial groups land here, as would any state not listed above; the decodable flag then picks
  // the wording.
  default:
    return !g.decodable ? "cut short before it can be decoded"
                                 : "cut short: rate " + Rate_Text(g.rate_available) + " of " + Rate_Text(g.rate);
  }
}

// Frames count from 0 inside and from 1 in messages, so the last one shown is first + count with
// nothing added: 16 and 16 give 17 to 32.
std::string Frames_Text(uint64_t first, uint64_t count) {
  return count == 1 ? "frame " + std::to_string(first + 1)
                    : "frames " + std::to_string(first + 1) + " to " + std::to_string(first + count);
}

// The group's number is printed as the library gives it; only the frame numbers are shifted by
// one.
std::string Group_Name(const lg_group_info &g) {
  return "group " + std::to_string(g.number) + " (" + Frames_Text(g.first_frame, g.frames) + ")";
}

} // namespace clip3d
