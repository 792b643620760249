// clip3d encode: frames in, clip file (or a part of one, with --groups) out. Groups are read in
// batches, coded on the threads, and kept in order.
#include <string>

#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "frame_rate_option.h"
#include "frame_source.h"
#include "group_coder.h"
#include "group_layout.h"
#include "group_reader.h"
#include "output_file.h"
#include "progress.h"
#include "thread_pool.h"

namespace clip3d {

namespace {

// Turns a stream of frames into a clip file. Settings are checked and the output is opened before
// the first frame is read. Groups then gather in a batch, which is coded on the threads and added
// to the clip in input order. The frame total and the open end are known only after the reading
// loop, so the file is written in one go at the end.
const char usage[] = "clip3d encode IN OUT --rate R [--psnr DB] [--smoothing S] [--threads N] [--groups A-B] "
                     "[--first N] [--fps N/D] [--force] [--quiet]";

// The rate ceiling of a --psnr encode when no --rate is given.
constexpr float default_psnr_ceiling = 8;

Encode_Settings Settings_From(const Arguments &a) {
  if (!a.has("rate") && !a.has("psnr")) throw Usage_Error("encode needs --rate R or --psnr DB");
  Encode_Settings s;
  // Without --psnr this stays 0, which Encode_Group takes as no search; a given target is at least
  // 1.
  s.psnr_target = a.rate("psnr", 0, 1, 200);
  s.rate = a.rate("rate", default_psnr_ceiling, 0, max_rate);
  // The option's range lets 0 through, so it is refused here.
  if (!(s.rate > 0)) throw Usage_Error("--rate must be above 0");
  s.smoothing = static_cast<int>(a.integer("smoothing", 0, 0, 7));
  return s;
}

} // namespace

int Run_Encode(const Words &words) {
  const Arguments a(words, {{"rate", true}, {"psnr", true}, {"smoothing", true}, {"threads", true}, {"groups", true},
                            {"first", true}, {"fps", true}, {"force", false}, {"quiet", false}});
  a.expect_positional(2, usage);
  const Encode_Settings settings = Settings_From(a);
  const int threads = Threads_From(a);
  const Group_Range range = a.has("groups") ? Parse_Group_Range(a.text("groups")) : Group_Range{};
  const std::string &in = a.positional()[0], &out = a.positional()[1];
  const bool force = a.has("force");

  Refuse_Existing(out, force); // before any input is read
  std::unique_ptr<Frame_Source> source =
      With_Fps_Option(a, Open_Frame_Source(in, static_cast<int>(a.integer("first", 1, 0, 999))), in);
  Output_File file(out, force); // fails now, not after the coding, when OUT cannot be made

  Clip_File clip;
  clip.format = source->format();
  clip.smoothing = settings.smoothing;
  clip.rate = settings.rate;
  // Groups count from 1 on the command line and from 0 in the clip: --groups 5-8 stores 4.
  clip.first_group = static_cast<uint32_t>(range.first - 1);

  Group_Reader reader(*source);
  Progress progress(a.has("quiet"), source->total_frames());
  std::vector<std::vector<Frame>> batch;
  // Bounds the frames held in memory: 8 threads give batches of 16 groups, at most 256 frames.
  const size_t batch_size = 2 * static_cast<size_t>(threads);
  long groups_seen = 0;
  auto code_batch = [&] {
    const size_t start = clip.groups.size();
    // Resized before the threads start, so each task fills its own slot and no reallocation
    // happens under them.
    clip.groups.resize(start + batch.size());
    Parallel_For(batch.size(), threads,
                 [&](size_t i) { clip.groups[start + i] = Encode_Group(clip.format, batch[i], settings); });
    batch.clear();
    progress.update(reader.frames_read());
  };
  std::vector<Frame> frames;
  while (reader.next(&frames)) {
    ++groups_seen;
    // One group past the range is read to learn whether the input goes on. A range that ends
    // exactly at the input's last group therefore leaves open_end false.
    if (range.last != 0 && groups_seen > range.last) {
      clip.open_end = true; // the clip goes on past this part
      break;
    }
    if (groups_seen < range.first) continue;
    batch.push_back(std::move(frames));
    if (batch.size() == batch_size) code_batch();
  }
  if (!batch.empty()) code_batch();
  progress.finish();

  if (groups_seen == 0) throw File_Error(in, "holds no frames");
  if (clip.groups.empty())
    throw File_Error(in, "holds only " + std::to_string(groups_seen) + " groups of 16 frames, fewer than --groups " +
                             a.text("groups") + " asks for");
  // In an open part, frames_read also counts the group read past the range, so the total comes
  // from the range: --groups 3-4 gives 64. Otherwise it counts from the input's start, skipped
  // groups included.
  clip.total_frames = clip.open_end ? static_cast<uint32_t>(range.last * 16)
                                    : static_cast<uint32_t>(reader.frames_read());
  file.write(Clip_Bytes(clip));
  file.commit();
  return 0;
}

} // namespace clip3d
