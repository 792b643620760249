// clip3d decode: a whole clip file to Y4M or a PGM sequence at any rate up to the coded one.
#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "frame_sink.h"
#include "group_coder.h"
#include "group_layout.h"
#include "progress.h"
#include "thread_pool.h"

namespace clip3d {

int Run_Decode(const Words &words) {
  const Arguments a(words, {{"rate", true}, {"threads", true}, {"max-samples", true}, {"force", false}, {"quiet", false}});
  a.expect_positional(2, "clip3d decode IN OUT [--rate R] [--threads N] [--max-samples N] [--force] [--quiet]");
  const std::string &in = a.positional()[0], &out = a.positional()[1];
  const int threads = Threads_From(a);
  const Clip_File clip = Load_Complete_Clip(in);
  const lossy_gray::Decode_Limits limits = Limits_From(a, clip, in);
  const float rate = a.rate("rate", clip.rate, 0, max_rate);
  if (rate > clip.rate)
    throw File_Error(in, "is coded at " + std::to_string(clip.rate) + " bits per pixel; --rate cannot be higher");

  std::unique_ptr<Frame_Sink> sink = Open_Frame_Sink(out, clip.format, a.has("force"));
  Progress progress(a.has("quiet"), static_cast<long>(clip.total_frames));
  const size_t batch = 2 * static_cast<size_t>(threads);
  long frames_done = 0;
  for (size_t start = 0; start < clip.groups.size(); start += batch) {
    const size_t count = std::min(batch, clip.groups.size() - start);
    std::vector<std::vector<Frame>> decoded(count);
    try {
      Parallel_For(count, threads, [&](size_t i) {
        const uint32_t g = static_cast<uint32_t>(start + i);
        decoded[i] = Decode_Group(clip.format, clip.groups[g], g + 1, clip.frames_in_group(g), rate, limits);
      });
    } catch (const Clip_Error &e) {
      throw File_Error(in, e.what());
    }
    for (const std::vector<Frame> &group : decoded)
      for (const Frame &frame : group) sink->write(frame);
    frames_done += static_cast<long>(count) * 16;
    progress.update(std::min(frames_done, static_cast<long>(clip.total_frames)));
  }
  progress.finish();
  sink->commit();
  return 0;
}

} // namespace clip3d
