// clip3d test: every checksum of a clip file checked and each group reported, like an archiver's test;
// status 0 only when the whole file is there and sound.
#include <chrono>
#include <cstdio>

#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "group_state.h"

namespace clip3d {

int Run_Test(const Words &words) {
  const Arguments a(words, {});
  a.expect_positional(1, "clip3d test IN [--quiet]");
  const auto start = std::chrono::steady_clock::now();
  const std::string &in = a.positional()[0];
  const std::string name = File_Name(in);
  const std::unique_ptr<Clip_Decoder> clip = Load_Clip(in, Clip_Decoder::Incomplete::allowed);
  clip->fetch_rate(LG_RATE_ALL);
  const uint32_t groups = clip->info().groups;
  uint32_t whole = 0;
  for (uint32_t i = 0; i < groups; ++i) {
    const lg_group_info g = clip->group(i);
    if (g.state == LG_GROUP_WHOLE) ++whole;
    if (!a.has("quiet") || g.state != LG_GROUP_WHOLE)
      std::printf("%s: %s\n", Group_Name(g).c_str(), State_Text(g).c_str());
  }
  const bool sound = whole == groups && clip->problem().empty();
  if (!clip->problem().empty()) std::printf("%s: %s\n", name.c_str(), clip->problem().c_str());
  std::printf("%s: %s (%u of %s whole)\n", name.c_str(), sound ? "OK" : "FAILED", whole,
              Count_Of(groups, "group").c_str());
  Say_Summary(Summary_Text(Clip_Summary("tested", *clip, clip->file_size(), start)));
  if (clip->remote()) Say_Summary("clip3d: " + clip->fetched_text());
  return sound ? 0 : 1;
}

} // namespace clip3d
