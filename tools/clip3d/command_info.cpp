// clip3d info: what a clip file holds, group by group.
#include <cstdio>

#include "clip_io.h"
#include "commands.h"
#include "group_coder.h"

namespace clip3d {

int Run_Info(const Words &words) {
  const Arguments a(words, {});
  a.expect_positional(1, "clip3d info IN");
  const std::string &in = a.positional()[0];
  const Clip_File clip = Load_Clip(in);
  const Video_Format &f = clip.format;
  const double luma = static_cast<double>(f.plane_samples(0));
  std::printf("file:       %s (clip file version %d)\n", in.c_str(), clip_version);
  std::printf("format:     %s\n", Describe(f).c_str());
  std::printf("frames:     %u in %u groups", clip.total_frames, clip.clip_groups());
  if (!clip.complete())
    std::printf(" (this part: groups %u to %u%s)", clip.first_group + 1,
                clip.first_group + static_cast<uint32_t>(clip.groups.size()), clip.open_end ? ", more follow" : "");
  std::printf("\nrate asked: %g bits per luma pixel, smoothing %d\n\n", static_cast<double>(clip.rate), clip.smoothing);
  std::printf("%6s %7s %10s %12s", "group", "frames", "rate", "bytes");
  for (int p = 0; p < f.planes(); ++p) std::printf(" %9s", (std::string(Plane_Name(f, p)) + " bytes").c_str());
  std::printf(" %10s\n", "bits/pel");
  long frames_total = 0;
  for (size_t i = 0; i < clip.groups.size(); ++i) {
    const uint32_t g = clip.first_group + static_cast<uint32_t>(i);
    const Clip_Group &group = clip.groups[i];
    size_t bytes = 0;
    for (const std::string &p : group.planes) bytes += p.size();
    const int frames = clip.frames_in_group(g);
    frames_total += frames;
    std::printf("%6u %7d %10g %12zu", g + 1, frames, static_cast<double>(group.rate), bytes);
    for (const std::string &p : group.planes) std::printf(" %9zu", p.size());
    std::printf(" %10.4f\n", bytes * 8.0 / (luma * frames));
  }
  const double total_bytes = static_cast<double>(clip.coded_bytes());
  std::printf("%6s %7ld %10s %12.0f", "total", frames_total, "", total_bytes);
  for (int p = 0; p < f.planes(); ++p) std::printf(" %9s", "");
  std::printf(" %10.4f\n", total_bytes * 8.0 / (luma * static_cast<double>(frames_total)));
  return 0;
}

} // namespace clip3d
