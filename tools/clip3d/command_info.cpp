// clip3d info: what a clip file holds, group by group.
#include <cstdio>

#include "clip_io.h"
#include "commands.h"

namespace clip3d {

// Prints a clip's header facts, a table with one row per group, the totals and the metadata pairs.
// The rows add up the bytes of each plane as they are printed, and the total line uses those sums.
int Run_Info(const Words &words) {
  const Arguments a(words, {});
  a.expect_positional(1, "clip3d info IN");
  const std::string &in = a.positional()[0];
  const std::unique_ptr<Clip_Decoder> clip = Load_Clip(in);
  const lg_clip_info &info = clip->info();
  const Video_Format &f = clip->format();
  const double luma = static_cast<double>(f.plane_samples(0));
  // Rounds up so that a short last group counts: 33 frames give (33 + 15) / 16 = 3 groups.
  const uint32_t clip_groups = static_cast<uint32_t>((info.frames + 15) / 16);
  std::printf("file:       %s (clip file version %u)\n", in.c_str(), info.file_version);
  std::printf("format:     %s\n", Describe(f).c_str());
  std::printf("frames:     %llu in %u groups", static_cast<unsigned long long>(info.frames), clip_groups);
  if (clip->is_part())
    std::printf(" (this part: groups %u to %u%s)", info.first_group, info.first_group + info.groups - 1,
                info.open_end ? ", more follow" : "");
  std::printf("\nrate asked: %g bits per luma pixel, smoothing %d\n\n", info.rate, info.smoothing);
  std::printf("%6s %7s %10s %12s", "group", "frames", "rate", "bytes");
  // One column per plane, in the same order and width as the byte counts in the rows below.
  for (int p = 0; p < f.planes(); ++p) std::printf(" %9s", (std::string(Plane_Name(f, p)) + " bytes").c_str());
  std::printf(" %10s\n", "bits/pel");
  long frames_total = 0;
  double total_bytes = 0;
  for (uint32_t i = 0; i < info.groups; ++i) {
    const lg_group_info group = clip->group(i);
    uint64_t bytes = 0;
    for (int p = 0; p < f.planes(); ++p) bytes += group.plane_bytes[p];
    frames_total += group.frames;
    total_bytes += static_cast<double>(bytes);
    std::printf("%6u %7u %10g %12llu", group.number, group.frames, group.rate, static_cast<unsigned long long>(bytes));
    for (int p = 0; p < f.planes(); ++p) std::printf(" %9llu", static_cast<unsigned long long>(group.plane_bytes[p]));
    // Bytes of all planes are divided by luma samples alone, so chroma adds to the figure. With
    // 352x288 luma and 16 frames, 101376 bytes give 811008 / 1622016 = 0.5.
    std::printf(" %10.4f\n", static_cast<double>(bytes) * 8.0 / (luma * group.frames));
  }
  std::printf("%6s %7ld %10s %12.0f", "total", frames_total, "", total_bytes);
  for (int p = 0; p < f.planes(); ++p) std::printf(" %9s", "");
  // Uses the frames summed over the rows, not info.frames, so that the bytes and the frames cover
  // the same groups.
  std::printf(" %10.4f\n", total_bytes * 8.0 / (luma * static_cast<double>(frames_total)));
  for (uint32_t i = 0; i < clip->metadata_count(); ++i) {
    const auto pair = clip->metadata(i);
    // The first pair carries the heading and a blank line before it; later pairs are indented.
    std::printf("%s %s: %s\n", i == 0 ? "\nmetadata:" : "         ", pair.first, pair.second);
  }
  return 0;
}

} // namespace clip3d
