// clip3d cut: every group cut at the budget of a lower rate, without decoding.
#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "group_coder.h"
#include "group_layout.h"
#include "output_file.h"
#include "thread_pool.h"

namespace clip3d {

// Lowers the rate of a clip file by cutting its coded groups in place. The options and the output
// name are checked before the input is loaded, and the clip's own rate is changed only after every
// group has been cut.
int Run_Cut(const Words &words) {
  const Arguments a(words, {{"rate", true}, {"threads", true}, {"force", false}, {"quiet", false}});
  a.expect_positional(2, "clip3d cut IN OUT --rate R [--threads N] [--force]");
  if (!a.has("rate")) throw Usage_Error("cut needs --rate R");
  const std::string &in = a.positional()[0], &out = a.positional()[1];
  const float rate = a.rate("rate", 0, 0, max_rate);
  Refuse_Existing(out, a.has("force"));
  Clip_File clip = Load_Clip(in);
  if (rate > clip.rate)
    throw File_Error(in, "is coded at " + std::to_string(clip.rate) + " bits per pixel; cut only lowers the rate");
  Parallel_For(clip.groups.size(), Threads_From(a), [&](size_t i) {
    // Frame counts go by the group's place in the whole clip: in a part with first_group 4, i = 0
    // is group 4.
    const uint32_t g = clip.first_group + static_cast<uint32_t>(i);
    clip.groups[i] = Cut_Group(clip.format, clip.groups[i], clip.frames_in_group(g), rate);
  });
  clip.rate = rate;
  Save_Clip(out, clip, a.has("force"));
  return 0;
}

} // namespace clip3d
