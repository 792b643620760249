// clip3d join: parts made with --groups, in any order, into one clip file.
#include <algorithm>

#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "output_file.h"

namespace clip3d {

namespace {

// Puts the parts of one clip back into a single file without coding anything again. The parts are
// loaded, sorted by first group and walked once; each must match the first one's coding and begin
// where the groups gathered so far end.
bool Same_Coding(const Clip_File &a, const Clip_File &b) {
  // The frame rate is compared term by term, so 30/1 and 60/2 count as different.
  return a.format.same_frames(b.format) && a.format.rate_num == b.format.rate_num &&
         a.format.rate_den == b.format.rate_den && a.smoothing == b.smoothing && a.rate == b.rate;
}

} // namespace

int Run_Join(const Words &words) {
  const Arguments a(words, {{"force", false}});
  if (a.positional().size() < 2) throw Usage_Error("usage: clip3d join PART... OUT [--force]");
  const std::string &out = a.positional().back();
  Refuse_Existing(out, a.has("force"));
  std::vector<std::pair<Clip_File, std::string>> parts;
  for (size_t i = 0; i + 1 < a.positional().size(); ++i)
    parts.emplace_back(Load_Clip(a.positional()[i]), a.positional()[i]);
  std::sort(parts.begin(), parts.end(),
            [](const auto &x, const auto &y) { return x.first.first_group < y.first.first_group; });

  Clip_File joined = parts.front().first;
  joined.groups.clear();
  for (size_t i = 0; i < parts.size(); ++i) {
    const Clip_File &part = parts[i].first;
    const std::string &name = parts[i].second;
    if (!Same_Coding(part, joined)) throw File_Error(name, "is coded differently from " + parts.front().second);
    // The number of groups gathered is also the index the next part must have, counted from 0.
    // After groups 1 to 2, a part with first_group 3 leaves a gap and one with 0 repeats groups;
    // both are refused.
    if (part.first_group != joined.groups.size())
      throw File_Error(name, "starts at group " + std::to_string(part.first_group + 1) + ", but the parts before it end at group " +
                                 std::to_string(joined.groups.size()));
    const bool last = i + 1 == parts.size();
    if (!last && !part.open_end) throw File_Error(name, "ends the clip, but more parts follow it");
    if (last && part.open_end)
      throw File_Error(name, "is not the end of the clip: the part with groups from " +
                                 std::to_string(part.first_group + part.groups.size() + 1) + " on is missing");
    joined.groups.insert(joined.groups.end(), part.groups.begin(), part.groups.end());
    // Each part counts its frames from the start of the clip, so the last part's total replaces
    // the earlier ones and is not added to them.
    joined.total_frames = part.total_frames;
  }
  // The header was copied from the first part, which is open when others follow it.
  joined.open_end = false;
  Save_Clip(out, joined, a.has("force"));
  return 0;
}

} // namespace clip3d
