// clip3d decode: a clip file to frames at any rate (everything it holds by default), at full size or
// reduced (--scale, --frame-step); with --partial, a clip cut short or with damaged groups gives back
// every frame its bytes allow.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "batch_writer.h"
#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "frame_sink.h"
#include "group_state.h"
#include "notes.h"
#include "progress.h"

namespace clip3d {

namespace {

// Frames first .. first + count - 1, groups that decode one after the other.
struct Frame_Span {
  uint64_t first, count;
};

// The spans of frames the clip's groups give back, and how many groups give them; each group that gives
// nothing or less than its coded rate is noted.
std::vector<Frame_Span> Decodable_Spans(const Clip_Decoder &clip, const std::string &name, uint64_t *groups) {
  std::vector<Frame_Span> spans;
  for (uint32_t i = 0; i < clip.info().groups; ++i) {
    const lg_group_info g = clip.group(i);
    if (Nothing_To_Decode(g)) {
      Note(name, Group_Name(g) + " is " + State_Text(g) + ": left out");
      continue;
    }
    if (g.state == LG_GROUP_PARTIAL) Note(name, Group_Name(g) + " is " + State_Text(g));
    ++*groups;
    if (!spans.empty() && spans.back().first + spans.back().count == g.first_frame) spans.back().count += g.frames;
    else spans.push_back({g.first_frame, g.frames});
  }
  return spans;
}

} // namespace

int Run_Decode(const Words &words) {
  const Arguments a(words, {{"rate", true}, {"threads", true}, {"max-samples", true}, {"partial", false},
                            {"scale", true}, {"frame-step", true}, {"force", false}, {"quiet", false}});
  a.expect_positional(2, "clip3d decode IN OUT [--rate R] [--scale N] [--frame-step K] [--partial] [--threads N] "
                         "[--max-samples N] [--force] [--quiet]");
  const auto start = std::chrono::steady_clock::now();
  const std::string &in = a.positional()[0], &out = a.positional()[1];
  const std::string name = File_Name(in);
  const int threads = Threads_From(a);
  const bool partial = a.has("partial");
  const std::unique_ptr<Clip_Decoder> clip =
      Load_Complete_Clip(in, partial ? Clip_Decoder::Incomplete::allowed : Clip_Decoder::Incomplete::refused);
  Apply_Limits(a, clip.get(), name);
  clip->set_threads(threads);
  // The library refuses a scale or step the streams do not hold, and says which they do.
  if (a.has("scale") || a.has("frame-step"))
    clip->set_reduction(static_cast<uint32_t>(a.integer("scale", 1, 1, 1 << 20)),
                        static_cast<uint32_t>(a.integer("frame-step", 1, 1, 1 << 20)));
  const float coded = static_cast<float>(clip->info().rate);
  double rate = LG_RATE_ALL;
  if (a.has("rate")) {
    const float asked = a.rate("rate", coded, 0, static_cast<float>(LG_MAX_RATE));
    if (asked > coded)
      Note(name, "coded at " + Rate_Text(coded) + " bits per pixel, below --rate " + Rate_Text(asked) +
                     ": decoding everything it holds");
    else rate = asked;
  }

  if (!clip->problem().empty()) Note(name, clip->problem());
  Summary summary;
  summary.done = "decoded";
  summary.rate = LG_RATE_ALL;
  const std::vector<Frame_Span> spans = Decodable_Spans(*clip, name, &summary.groups);
  std::unique_ptr<Frame_Sink> sink = Open_Frame_Sink(out, clip->format(), a.has("force"), clip->stream_metadata());
  uint64_t total = 0;
  for (const Frame_Span &s : spans) total += s.count;
  Progress progress(a.has("quiet"), static_cast<long>(total));
  // Batches of groups decoded side by side on the threads, one group each; with more than one thread
  // a batch is written while the next is decoded.
  const uint64_t batch = static_cast<uint64_t>(threads) * LG_GROUP_FRAMES;
  Batch_Writer writer(*sink, threads > 1);
  for (const Frame_Span &s : spans)
    for (uint64_t first = s.first; first < s.first + s.count; first += batch) {
      std::vector<Frame> frames;
      const lg_read_result r =
          clip->read(first, static_cast<uint32_t>(std::min(batch, s.first + s.count - first)), rate, &frames);
      summary.frames += frames.size();
      summary.bytes += r.bytes_read;
      summary.rate = std::min(summary.rate, r.rate_reached);
      writer.write(std::move(frames));
      progress.update(static_cast<long>(summary.frames));
    }
  writer.finish();
  progress.finish();
  if (summary.frames == 0) throw File_Error(name, "holds no frame that can be decoded");
  if (clip->info().frames > summary.frames)
    Note(name, "wrote " + std::to_string(summary.frames) + " of the " + std::to_string(clip->info().frames) +
                   (clip->info().complete ? " frames of the clip" : " frames its bytes announce"));
  sink->commit();
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!a.has("quiet")) std::fprintf(stderr, "%s\n", Summary_Text(summary).c_str());
  return 0;
}

} // namespace clip3d
