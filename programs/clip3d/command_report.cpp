// clip3d report: one encode at the top rate, every lower rate read from its bytes beside a fresh encode
// at that rate, and the rate-distortion table (with CSV, JSON and a plot when asked); for colour, the
// same by the uniform rule beside it, and each group's split of its bytes among the planes.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "notes.h"
#include "frame_rate_option.h"
#include "frame_source.h"
#include "output_file.h"
#include "report_groups.h"
#include "report_plot.h"
#include "report_table.h"
#include "stream_metadata.h"

namespace clip3d {

namespace {

double Seconds_Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole clip decoded at one rate: its frames, the bytes read and the wall seconds it took.
struct Decoded_Clip {
  std::vector<Frame> frames;
  uint64_t bytes = 0;
  double seconds = 0;
};

Decoded_Clip Decode_All(Clip_Decoder &clip, uint32_t count, float rate) {
  Decoded_Clip d;
  const auto start = std::chrono::steady_clock::now();
  d.bytes = clip.read(0, count, rate, &d.frames).bytes_read;
  d.seconds = Seconds_Since(start);
  return d;
}

// The quality of frames first .. first + count - 1 of the decoded clip against the originals.
Quality_Meter Meter_Of(const Video_Format &f, const std::vector<Frame> &originals, const std::vector<Frame> &decoded,
                       uint64_t first, uint32_t count) {
  Quality_Meter m(f);
  for (uint64_t t = first; t < first + count; ++t) m.add(originals[t], decoded[t]);
  return m;
}

Report_Row Row_Of(const Video_Format &f, const std::vector<Frame> &originals, const Decoded_Clip &d, float rate) {
  Report_Row row;
  row.rate_asked = rate;
  row.bytes = d.bytes;
  row.decode_seconds = d.seconds;
  const Quality_Meter total = Meter_Of(f, originals, d.frames, 0, static_cast<uint32_t>(originals.size()));
  row.rate_reached =
      static_cast<double>(row.bytes) * 8.0 / (static_cast<double>(f.plane_samples(0)) * static_cast<double>(originals.size()));
  for (int p = 0; p <= total.planes(); ++p) row.planes.push_back(total.plane(p));
  return row;
}

double All_Plane_Psnr(const Quality_Meter &m) { return m.plane(m.planes()).psnr_of_mean; }

// The frames coded as `clip3d encode` codes them, the source's metadata kept (so that the sizes are
// those of the files encode writes).
std::string Coded_Clip(const lg_encoder_settings &settings, const std::vector<Frame> &originals,
                       const Metadata_Pairs &metadata, const std::string &in) {
  Clip_Encoder encoder(settings, in);
  for (const auto &pair : metadata) encoder.set_metadata(pair.first, pair.second);
  for (const Frame &frame : originals) encoder.push(frame);
  encoder.finish();
  return encoder.take_output();
}

// Each group at the top rate (the clip decoded there, and the uniform rule's clip when there is one):
// its planes' byte shares and PSNRs, and the uniform rule's all-plane PSNR.
std::vector<Report_Group> Group_Rows(Clip_Decoder &clip, const std::vector<Frame> &originals, const Decoded_Clip &top,
                                     const Decoded_Clip *uniform_top) {
  const Video_Format &f = clip.format();
  std::vector<Report_Group> groups;
  for (uint32_t i = 0; i < clip.info().groups; ++i) {
    const lg_group_info info = clip.group(i);
    Report_Group g;
    g.number = info.number;
    g.frames = info.frames;
    double total = 0;
    for (int p = 0; p < f.planes(); ++p) total += static_cast<double>(info.plane_bytes[p]);
    for (int p = 0; p < f.planes(); ++p)
      g.share.push_back(total > 0 ? static_cast<double>(info.plane_bytes[p]) / total : 0);
    const Quality_Meter m = Meter_Of(f, originals, top.frames, info.first_frame, info.frames);
    for (int p = 0; p < m.planes(); ++p) g.planes.push_back(m.plane(p));
    if (uniform_top != nullptr) {
      g.planes.push_back(m.plane(m.planes()));
      g.uniform_all_psnr = All_Plane_Psnr(Meter_Of(f, originals, uniform_top->frames, info.first_frame, info.frames));
    }
    groups.push_back(g);
  }
  return groups;
}

// --log-rates TOP [--rate-count N]: N rates from TOP / 64 to TOP, evenly spaced on a log scale
// (13 by default: each half an octave above the one before).
std::vector<float> Log_Spaced_Rates(const Arguments &a) {
  const float top = a.rate("log-rates", 0);
  const long count = a.integer("rate-count", 13, 2, 1000);
  std::vector<float> rates;
  for (long i = 0; i < count; ++i)
    rates.push_back(static_cast<float>(top * std::pow(64.0, static_cast<double>(i - (count - 1)) / static_cast<double>(count - 1))));
  rates.back() = top;
  return rates;
}

// A fresh encode of the frames at `rate` by the shared rule, version 2: its file's bytes and the all-plane
// PSNR of its mean MSE (the plane's own for mono).
void Add_Fresh_Encode(lg_encoder_settings settings, const std::vector<Frame> &originals,
                      const Metadata_Pairs &metadata, const std::string &in, float rate, Report_Row *row) {
  settings.rate = rate;
  settings.file_version = 2;
  settings.allocation = LG_ALLOCATION_SHARED;
  const std::string bytes = Coded_Clip(settings, originals, metadata, in);
  Clip_Decoder fresh(bytes, in);
  fresh.set_threads(settings.threads);
  const uint32_t count = static_cast<uint32_t>(originals.size());
  row->fresh_bytes = bytes.size();
  row->fresh_psnr = All_Plane_Psnr(Meter_Of(fresh.format(), originals, Decode_All(fresh, count, rate).frames, 0, count));
}

} // namespace

int Run_Report(const Words &words) {
  const Arguments a(words, {{"rates", true}, {"csv", true}, {"json", true}, {"plot", true}, {"smoothing", true},
                            {"threads", true}, {"first", true}, {"force", false}, {"fps-mode", true},
                            {"plot-optional", false}, {"log-rates", true}, {"rate-count", true},
                            {"clip-version", true}, {"no-fresh", false}});
  a.expect_positional(1, "clip3d report IN --rates R1,R2,... | --log-rates TOP [--rate-count N] [--no-fresh] "
                         "[--clip-version 1|2|3] [--csv F] [--json F] [--plot F.png [--plot-optional]] "
                         "[--smoothing S] [--threads N] [--fps-mode cfr|passthrough] [--force]");
  if (a.has("rates") && a.has("log-rates")) throw Usage_Error("--rates and --log-rates exclude each other");
  if (a.has("rate-count") && !a.has("log-rates")) throw Usage_Error("--rate-count goes with --log-rates TOP");
  const std::vector<float> rates =
      a.has("log-rates") ? Log_Spaced_Rates(a) : Parse_Rate_List(a.has("rates") ? a.text("rates") : "0.05,0.1,0.25,0.5,1,2");
  const bool fresh = !a.has("no-fresh");
  const int threads = Threads_From(a);
  const bool force = a.has("force");
  for (const char *option : {"csv", "json", "plot"})
    if (a.has(option)) Check_Writable(a.text(option), force);
  const bool plot_optional = a.has("plot-optional");
  if (a.has("plot") && !plot_optional && Find_On_Path("gnuplot").empty())
    throw File_Error(a.text("plot"), std::string(no_gnuplot) + "; --plot-optional reports without the plot");
  const std::string &in = a.positional()[0];

  std::unique_ptr<Frame_Source> source = Open_Frame_Source(in, static_cast<int>(a.integer("first", 1, 0, 999)), Timing_From(a));
  const Video_Format f = source->format();
  std::vector<Frame> originals;
  for (Frame frame = Blank_Frame(f); source->next(frame);) originals.push_back(frame);
  if (originals.empty()) throw File_Error(in, "holds no frames");

  lg_encoder_settings settings;
  lg_encoder_settings_init(&settings);
  Set_Format(f, &settings);
  settings.rate = rates.back();
  settings.smoothing = static_cast<int32_t>(a.integer("smoothing", 0, 0, 7));
  settings.threads = threads;
  settings.file_version = static_cast<int32_t>(a.integer("clip-version", 3, 1, 3));
  const auto start = std::chrono::steady_clock::now();
  const Metadata_Pairs metadata = To_Pairs(source->metadata());
  const std::string coded = Coded_Clip(settings, originals, metadata, in);
  const double encode_seconds = Seconds_Since(start);

  Clip_Decoder clip(coded, in);
  clip.set_threads(threads);
  // Colour: the uniform rule's clip, to show what sharing the bytes by distortion gains.
  std::unique_ptr<Clip_Decoder> uniform;
  if (f.planes() > 1) {
    settings.allocation = LG_ALLOCATION_UNIFORM;
    uniform = std::make_unique<Clip_Decoder>(Coded_Clip(settings, originals, metadata, in), in);
    uniform->set_threads(threads);
  }
  std::vector<Report_Row> rows;
  const uint32_t count = static_cast<uint32_t>(originals.size());
  // The top rate's decodes (the last of the list) stay for the group table.
  Decoded_Clip top, uniform_top;
  for (float rate : rates) {
    top = Decode_All(clip, count, rate);
    rows.push_back(Row_Of(f, originals, top, rate));
    rows.back().encode_seconds = encode_seconds;
    if (uniform) {
      uniform_top = Decode_All(*uniform, count, rate);
      rows.back().uniform_all_psnr = All_Plane_Psnr(Meter_Of(f, originals, uniform_top.frames, 0, count));
    }
    if (fresh) Add_Fresh_Encode(settings, originals, metadata, in, rate, &rows.back());
  }
  // The fresh encode at the top rate is the version 2 file of the same clip.
  Report_Sizes sizes;
  sizes.version = static_cast<int>(settings.file_version);
  sizes.bytes = coded.size();
  sizes.version_2_bytes = fresh ? rows.back().fresh_bytes : 0;
  const std::vector<Report_Group> groups = Group_Rows(clip, originals, top, uniform ? &uniform_top : nullptr);
  const long frames = static_cast<long>(originals.size());
  std::printf("%s: %s, %s, coded once at %g bits per luma pixel (clip file version %d)\n\n%s%s", in.c_str(), Describe(f).c_str(),
              Count_Of(static_cast<uint64_t>(frames), "frame").c_str(),
              static_cast<double>(rates.back()), static_cast<int>(settings.file_version), Report_Table(f, rows).c_str(),
              Report_Group_Table(f, rates.back(), groups).c_str());
  std::printf("%s", Report_Size_Line(sizes).c_str());
  if (a.has("csv")) Write_Output(a.text("csv"), Report_CSV(f, rows), force);
  if (a.has("json")) Write_Output(a.text("json"), Report_JSON(f, frames, rows, Report_Group_JSON(f, groups) + Report_Size_JSON(sizes)), force);
  if (a.has("plot")) {
    const std::string why_not = Plot_Rate_Distortion(f, rows, a.text("plot"), force);
    if (why_not.empty()) std::printf("plot: %s%s\n", a.text("plot").c_str(), Lossless_Note(f, rows).c_str());
    else if (plot_optional) std::printf("no plot: %s\n", why_not.c_str());
    else throw File_Error(a.text("plot"), why_not);
  }
  std::fflush(stdout);
  return 0;
}

} // namespace clip3d
