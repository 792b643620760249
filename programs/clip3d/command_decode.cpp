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

// Frames first .. first + count - 1: groups that decode one after the other, or groups that cannot be
// decoded, whose frames are filled in so that every later frame keeps its place in time.
struct Frame_Span {
  uint64_t first, count;
  bool filled;
};

// How the frames of a group that cannot be decoded are filled: the last frame before it repeated (a flat
// mid-grey frame when there is none), or always flat.
enum class Fill { repeat, flat };

Fill Fill_From(const Arguments &a) {
  const std::string fill = a.has("fill") ? a.text("fill") : "repeat";
  if (fill == "repeat") return Fill::repeat;
  if (fill == "flat") return Fill::flat;
  throw Usage_Error("--fill '" + fill + "' is not repeat or flat");
}

// The spans of the clip's frames, and how many groups decode; each group that gives nothing (its frames
// are filled) or less than its coded rate is noted.
std::vector<Frame_Span> Frame_Spans(const Clip_Decoder &clip, const std::string &name, Fill fill, uint64_t *groups) {
  std::vector<Frame_Span> spans;
  for (uint32_t i = 0; i < clip.info().groups; ++i) {
    const lg_group_info g = clip.group(i);
    const bool filled = Nothing_To_Decode(g);
    if (filled) {
      const std::string with = fill == Fill::flat || g.first_frame == 0
                                   ? (g.frames == 1 ? "is" : "are") + std::string(" flat grey")
                                   : (g.frames == 1 ? "repeats " : "repeat ") + Frames_Text(g.first_frame - 1, 1);
      Note(name, Group_Name(g) + " is " + State_Text(g) + ": " + Frames_Text(g.first_frame, g.frames) + " " + with);
    } else {
      // A remote clip holds of each group what the rate takes, no more, on purpose.
      if (g.state == LG_GROUP_PARTIAL && !clip.remote()) Note(name, Group_Name(g) + " is " + State_Text(g));
      ++*groups;
    }
    if (!spans.empty() && spans.back().filled == filled && spans.back().first + spans.back().count == g.first_frame)
      spans.back().count += g.frames;
    else spans.push_back({g.first_frame, g.frames, filled});
  }
  return spans;
}

// The frame that fills a gap in the clip: flat mid-grey.
Frame Flat_Frame(const Video_Format &f) {
  Frame frame = Blank_Frame(f);
  for (auto &plane : frame.planes) std::fill(plane.begin(), plane.end(), static_cast<uint16_t>(1u << (f.depth - 1)));
  return frame;
}

} // namespace

int Run_Decode(const Words &words) {
  const Arguments a(words, {{"rate", true}, {"threads", true}, {"max-samples", true}, {"partial", false},
                            {"fill", true}, {"scale", true}, {"frame-step", true}, {"force", false}});
  a.expect_positional(2, "clip3d decode IN OUT [--rate R] [--scale N] [--frame-step K] [--partial [--fill repeat|flat]] "
                         "[--threads N] [--max-samples N] [--force] [--quiet]");
  const auto start = std::chrono::steady_clock::now();
  const std::string &in = a.positional()[0], &out = a.positional()[1];
  const std::string name = File_Name(in);
  const int threads = Threads_From(a);
  const bool partial = a.has("partial");
  if (a.has("fill") && !partial) throw Usage_Error("--fill goes with --partial");
  const Fill fill = Fill_From(a);
  const std::unique_ptr<Clip_Decoder> clip =
      Load_Complete_Clip(in, partial ? Clip_Decoder::Incomplete::allowed : Clip_Decoder::Incomplete::refused);
  Apply_Limits(a, clip.get(), name);
  clip->set_threads(threads);
  const uint32_t step = static_cast<uint32_t>(a.integer("frame-step", 1, 1, 1 << 20));
  // The library refuses a scale or step the streams do not hold, and says which they do.
  if (a.has("scale") || a.has("frame-step"))
    clip->set_reduction(static_cast<uint32_t>(a.integer("scale", 1, 1, 1 << 20)), step);
  const float coded = static_cast<float>(clip->info().rate);
  double rate = LG_RATE_ALL;
  if (a.has("rate")) {
    const float asked = a.rate("rate", coded);
    if (asked > coded)
      Note(name, "coded at " + Rate_Text(coded) + " bits per pixel, below --rate " + Rate_Text(asked) +
                     ": decoding everything it holds");
    else rate = asked;
  }
  clip->fetch_rate(rate);

  if (!clip->problem().empty()) Note(name, clip->problem());
  Summary summary;
  summary.done = "decoded";
  summary.rate = LG_RATE_ALL;
  const std::vector<Frame_Span> spans = Frame_Spans(*clip, name, fill, &summary.groups);
  if (summary.groups == 0) throw File_Error(name, "holds no frame that can be decoded");
  Stream_Metadata metadata = clip->stream_metadata();
  Keep_Every(step, &metadata);
  if (!metadata.timestamps.empty() && !Writes_Timestamps(out))
    Note(name, "its frames' timestamps come back in .mkv alone; " + (out == "-" ? "standard output" : out) +
                   " spaces them evenly");
  std::unique_ptr<Frame_Sink> sink = Open_Frame_Sink(out, clip->format(), a.has("force"), metadata);
  uint64_t total = 0;
  for (const Frame_Span &s : spans) total += s.count;
  Progress progress(a.has("quiet"), static_cast<long>(total));
  // Batches of groups decoded side by side on the threads, one group each; with more than one thread
  // a batch is written while the next is decoded.
  const uint64_t batch = static_cast<uint64_t>(threads) * LG_GROUP_FRAMES;
  Batch_Writer writer(*sink, threads > 1);
  Frame last = Flat_Frame(clip->format()); // what fills a gap
  for (const Frame_Span &s : spans)
    for (uint64_t first = s.first; first < s.first + s.count; first += batch) {
      const uint32_t count = static_cast<uint32_t>(std::min(batch, s.first + s.count - first));
      std::vector<Frame> frames;
      if (s.filled) {
        frames.assign(count, last);
      } else {
        const lg_read_result r = clip->read(first, count, rate, &frames);
        summary.bytes += r.bytes_read;
        summary.rate = std::min(summary.rate, r.rate_reached);
        if (fill == Fill::repeat) last = frames.back();
      }
      summary.frames += frames.size();
      writer.write(std::move(frames));
      progress.update(static_cast<long>(summary.frames));
    }
  writer.finish();
  progress.finish();
  if (clip->info().frames > summary.frames)
    Note(name, "wrote " + std::to_string(summary.frames) + " of the " + std::to_string(clip->info().frames) +
                   (clip->info().complete ? " frames of the clip" : " frames its bytes announce"));
  sink->commit();
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Say_Summary(Summary_Text(summary));
  if (clip->remote()) Say_Summary("clip3d: " + clip->fetched_text());
  return 0;
}

} // namespace clip3d
