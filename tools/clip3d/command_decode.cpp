// clip3d decode: a whole clip file to Y4M or a PGM sequence at any rate up to the coded one.
#include <algorithm>

#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "frame_sink.h"
#include "progress.h"

namespace clip3d {

int Run_Decode(const Words &words) {
  const Arguments a(words, {{"rate", true}, {"threads", true}, {"max-samples", true}, {"force", false}, {"quiet", false}});
  a.expect_positional(2, "clip3d decode IN OUT [--rate R] [--threads N] [--max-samples N] [--force] [--quiet]");
  const std::string &in = a.positional()[0], &out = a.positional()[1];
  const int threads = Threads_From(a);
  const std::unique_ptr<Clip_Decoder> clip = Load_Complete_Clip(in);
  Apply_Limits(a, clip.get(), in);
  clip->set_threads(threads);
  const float coded = static_cast<float>(clip->info().rate);
  const float rate = a.rate("rate", coded, 0, static_cast<float>(LG_MAX_RATE));
  if (rate > coded) throw File_Error(in, "is coded at " + Rate_Text(coded) + " bits per pixel; --rate cannot be higher");

  std::unique_ptr<Frame_Sink> sink = Open_Frame_Sink(out, clip->format(), a.has("force"), clip->stream_metadata());
  const uint64_t total = clip->info().frames;
  Progress progress(a.has("quiet"), static_cast<long>(total));
  // Batches of groups decoded side by side on the threads.
  const uint64_t batch = 2 * static_cast<uint64_t>(threads) * LG_GROUP_FRAMES;
  std::vector<Frame> frames;
  for (uint64_t first = 0; first < total; first += batch) {
    clip->read(first, static_cast<uint32_t>(std::min(batch, total - first)), rate, &frames);
    for (const Frame &frame : frames) sink->write(frame);
    progress.update(static_cast<long>(first + frames.size()));
  }
  progress.finish();
  sink->commit();
  return 0;
}

} // namespace clip3d
