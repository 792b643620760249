// clip3d encode: frames in, clip file (or a part of one, with --groups) out. The library codes the
// groups on the threads as the frames arrive; its output is written as it comes, so a long clip from a
// pipe needs no more memory than a short one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "frame_rate_option.h"
#include "frame_source.h"
#include "notes.h"
#include "output_file.h"
#include "progress.h"

namespace clip3d {

namespace {

// Turns a stream of frames into a clip file in one pass. Settings_From checks the options that do
// not depend on the input. Run_Encode then opens source and output, completes the settings with
// the source's format, and pushes frames one by one, writing whatever bytes the encoder has ready
// after each. Once finish has given the last bytes, the rate is worked out from all bytes written,
// and Check_Target may still reject the result before the output is committed.
const char usage[] = "clip3d encode IN OUT --rate R [--psnr DB [--psnr-per-group | --psnr-min-frame] [--best-effort]] "
                     "[--smoothing S] [--threads N] [--groups A-B] [--first N] [--fps N/D] [--fps-mode cfr|passthrough] [--clip-version 1|2|3] [--allocation shared|uniform] [--force] [--quiet]";

// The rate ceiling of a --psnr encode when no --rate is given.
constexpr float default_psnr_ceiling = 8;

// Starts from the library's defaults and overrides what the options name. Size, depth, frame rate
// and group range stay unset here, because Run_Encode knows them only later.
lg_encoder_settings Settings_From(const Arguments &a) {
  if (!a.has("rate") && !a.has("psnr")) throw Usage_Error("encode needs --rate R or --psnr DB");
  lg_encoder_settings s;
  lg_encoder_settings_init(&s);
  // Without --psnr the target stays 0, which Run_Encode reads as no target to check.
  s.target_psnr = a.number("psnr", 0, 1, 200);
  // The default ceiling can apply only with --psnr, since a call with neither option was refused
  // above.
  s.rate = a.rate("rate", default_psnr_ceiling);
  s.smoothing = static_cast<int32_t>(a.integer("smoothing", 0, 0, 7));
  s.threads = Threads_From(a);
  s.file_version = static_cast<int32_t>(a.integer("clip-version", 3, 1, 3));
  const std::string allocation = a.has("allocation") ? a.text("allocation") : "shared";
  if (allocation != "shared" && allocation != "uniform") throw Usage_Error("--allocation must be shared or uniform");
  s.allocation = allocation == "shared" ? LG_ALLOCATION_SHARED : LG_ALLOCATION_UNIFORM;
  if (a.has("psnr-per-group") && a.has("psnr-min-frame"))
    throw Usage_Error("--psnr-per-group and --psnr-min-frame exclude each other");
  if ((a.has("psnr-per-group") || a.has("psnr-min-frame") || a.has("best-effort")) && !a.has("psnr"))
    throw Usage_Error("--psnr-per-group, --psnr-min-frame and --best-effort go with --psnr DB");
  // The order of the two tests does not matter, as both options together were refused above.
  s.psnr_kind = a.has("psnr-per-group") ? LG_PSNR_EACH_GROUP : a.has("psnr-min-frame") ? LG_PSNR_EACH_FRAME : LG_PSNR_CLIP;
  return s;
}

// A target the ceiling does not reach: the rate reached and the PSNR it gives, an error unless
// --best-effort (then a note, and the clip is kept).
void Check_Target(const Clip_Encoder &encoder, const lg_encoder_settings &s, double rate, bool best_effort,
                  const std::string &out) {
  double psnr = 0;
  bool reached = false;
  // Valid only after the encoder's finish, so Run_Encode calls this function between finish and
  // commit.
  encoder.psnr_result(&psnr, &reached);
  if (reached) return;
  const char *measure = s.psnr_kind == LG_PSNR_EACH_GROUP   ? "its worst group"
                        : s.psnr_kind == LG_PSNR_EACH_FRAME ? "its worst frame"
                                                            : "the whole clip";
  char text[256];
  std::snprintf(text, sizeof text, "target PSNR %.2f dB not reached: at %.4g bits per luma pixel (ceiling %.4g) %s gets %.2f dB",
                s.target_psnr, rate, s.rate, measure, psnr);
  if (!best_effort) throw File_Error(out, std::string(text) + " (--best-effort keeps the clip)");
  Note(out, text);
}

} // namespace

int Run_Encode(const Words &words) {
  const Arguments a(words, {{"rate", true}, {"psnr", true}, {"smoothing", true}, {"threads", true}, {"groups", true},
                            {"first", true}, {"fps", true}, {"fps-mode", true}, {"clip-version", true}, {"allocation", true},
                            {"psnr-per-group", false}, {"psnr-min-frame", false}, {"best-effort", false},
                            {"force", false}});
  a.expect_positional(2, usage);
  lg_encoder_settings settings = Settings_From(a);
  const Group_Range range = a.has("groups") ? Parse_Group_Range(a.text("groups")) : Group_Range{};
  const std::string &in = a.positional()[0], &out = a.positional()[1];
  const bool force = a.has("force");

  const auto start = std::chrono::steady_clock::now();
  Refuse_Existing(out, force); // before any input is read
  std::unique_ptr<Frame_Source> source =
      With_Fps_Option(a, Open_Frame_Source(in, static_cast<int>(a.integer("first", 1, 0, 999)), Timing_From(a)), in);
  Output_File file(out, force); // fails now, not after the coding, when OUT cannot be made

  const Video_Format &f = source->format();
  // Needs the opened source, and must come before the encoder is built from these settings.
  Set_Format(f, &settings);
  if (a.has("groups")) {
    settings.first_group = static_cast<uint32_t>(range.first);
    settings.last_group = static_cast<uint32_t>(range.last);
  }
  Clip_Encoder encoder(settings, out);
  for (const auto &pair : To_Pairs(source->metadata())) encoder.set_metadata(pair.first, pair.second);

  Progress progress(a.has("quiet"), source->total_frames());
  // Number of the part's last frame, counted from the clip's start: --groups 2-3 gives 3 * 16 =
  // 48. It is 0 when the range has no end.
  const uint64_t part_end = static_cast<uint64_t>(range.last) * LG_GROUP_FRAMES;
  uint64_t bytes_written = 0;
  Frame frame = Blank_Frame(f);
  while (source->next(frame)) {
    encoder.push(frame);
    const std::string bytes = encoder.take_output();
    // A push may yield no bytes, so progress moves only when output comes.
    if (!bytes.empty()) {
      file.write(bytes);
      bytes_written += bytes.size();
      progress.update(static_cast<long>(encoder.frames()));
    }
    // Strictly greater, so one frame beyond the part is pushed before stopping: for --groups 2-3
    // the loop ends at frame 49. An input of exactly 48 frames runs to its own end instead.
    if (range.last != 0 && encoder.frames() > part_end) break; // the clip goes on past this part
  }
  progress.finish();

  const uint64_t frames = encoder.frames();
  if (frames == 0) throw File_Error(in, "holds no frames");
  // Rounded up, as a short last group counts too: 40 frames give (40 + 15) / 16 = 3 groups.
  const uint64_t groups_seen = (frames + LG_GROUP_FRAMES - 1) / LG_GROUP_FRAMES;
  if (groups_seen < static_cast<uint64_t>(range.first))
    throw File_Error(in, "holds only " + Count_Of(groups_seen, "group") + " of 16 frames, fewer than --groups " +
                             a.text("groups") + " asks for");
  // Called only once the input is known to reach the first group asked for.
  encoder.finish();
  const std::string tail = encoder.take_output();
  file.write(tail);
  const uint64_t first_coded = static_cast<uint64_t>(range.first - 1) * LG_GROUP_FRAMES;
  // Frames before the part and the extra one after it are left out. With --groups 2-3, 49 frames
  // pushed give 48 - 16 = 32, while an input of 40 frames gives 40 - 16 = 24.
  const uint64_t frames_coded = (range.last != 0 ? std::min(frames, part_end) : frames) - first_coded;
  // Every byte of the file counts, but only the first plane's samples divide: 40,000 bytes for 32
  // frames of 10,000 luma samples make 320,000 / 320,000 = 1 bit per pixel.
  const double rate = static_cast<double>(bytes_written + tail.size()) * 8 /
                      (static_cast<double>(f.plane_samples(0)) * static_cast<double>(frames_coded));
  // Before commit, so a missed target without --best-effort throws while the output is still
  // uncommitted.
  if (settings.target_psnr > 0) Check_Target(encoder, settings, rate, a.has("best-effort"), out);
  file.commit();

  Summary summary;
  summary.done = "encoded";
  summary.frames = frames_coded;
  summary.groups = encoder.groups();
  summary.bytes = bytes_written + tail.size();
  summary.rate = rate;
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Say_Summary(Summary_Text(summary));
  return 0;
}

} // namespace clip3d
