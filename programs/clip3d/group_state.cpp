// Group states in words.
#include "group_state.h"

#include "clip_io.h"

namespace clip3d {

bool Nothing_To_Decode(const lg_group_info &g) {
  return g.state == LG_GROUP_DAMAGED || g.state == LG_GROUP_MISSING ||
         (g.state == LG_GROUP_PARTIAL && g.rate_available <= 0);
}

std::string State_Text(const lg_group_info &g) {
  switch (g.state) {
  case LG_GROUP_WHOLE: return "whole";
  case LG_GROUP_DAMAGED: return "damaged (checksum mismatch)";
  case LG_GROUP_MISSING: return "missing";
  default:
    return g.rate_available <= 0 ? "cut short before it can be decoded"
                                 : "cut short: rate " + Rate_Text(g.rate_available) + " of " + Rate_Text(g.rate);
  }
}

std::string Group_Name(const lg_group_info &g) {
  return "group " + std::to_string(g.number) + " (frames " + std::to_string(g.first_frame + 1) + " to " +
         std::to_string(g.first_frame + g.frames) + ")";
}

} // namespace clip3d
