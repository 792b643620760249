// clip3d report: one encode at the top rate, every lower rate decoded from its bytes, and the
// rate-distortion table (with CSV, JSON and a plot when asked).
#include <chrono>
#include <cstdio>

#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "frame_source.h"
#include "group_coder.h"
#include "group_reader.h"
#include "output_file.h"
#include "report_plot.h"
#include "report_table.h"
#include "thread_pool.h"

namespace clip3d {

namespace {

// Measures how quality changes with rate. The whole input is read into memory and encoded once,
// then each listed rate is decoded from those same bytes and compared with the original frames.
// Every rate yields one row, and the rows feed the printed table, the CSV, the JSON and the plot.
// Output names are checked before any frame is read, so a bad one does not cost a long run.
double Seconds_Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Report_Row Measure(const Video_Format &f, const std::vector<std::vector<Frame>> &groups,
                   const std::vector<Clip_Group> &coded, float rate, int threads) {
  Report_Row row;
  row.rate_asked = rate;
  // Each group has its own meter and byte count, so the threads share no totals; they are merged
  // after the loop.
  std::vector<Quality_Meter> meters(groups.size(), Quality_Meter(f));
  std::vector<uint64_t> bytes(groups.size());
  const auto start = std::chrono::steady_clock::now();
  Parallel_For(groups.size(), threads, [&](size_t g) {
    const int frames = static_cast<int>(groups[g].size());
    const std::vector<Frame> decoded =
        Decode_Group(f, coded[g], static_cast<uint32_t>(g + 1), frames, rate, {}, &bytes[g]);
    for (int t = 0; t < frames; ++t) meters[g].add(groups[g][static_cast<size_t>(t)], decoded[static_cast<size_t>(t)]);
  });
  row.decode_seconds = Seconds_Since(start);
  Quality_Meter total(f);
  long frames = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    total.add(meters[g]);
    row.bytes += bytes[g];
    frames += static_cast<long>(groups[g].size());
  }
  // Bits of all planes over luma samples: 50688 bytes for 32 frames of 176x144 give 405504 /
  // 811008 = 0.5.
  row.rate_reached = static_cast<double>(row.bytes) * 8.0 / (static_cast<double>(f.plane_samples(0)) * frames);
  // The loop runs one past the last plane on purpose, because the entry at planes() covers all
  // planes together.
  for (int p = 0; p <= total.planes(); ++p) row.planes.push_back(total.plane(p));
  return row;
}

} // namespace

int Run_Report(const Words &words) {
  const Arguments a(words, {{"rates", true}, {"csv", true}, {"json", true}, {"plot", true}, {"smoothing", true},
                            {"threads", true}, {"first", true}, {"force", false}, {"quiet", false},
                            {"plot-optional", false}});
  a.expect_positional(1, "clip3d report IN --rates R1,R2,... [--csv F] [--json F] [--plot F.png [--plot-optional]] "
                         "[--smoothing S] [--threads N] [--force]");
  const std::vector<float> rates = Parse_Rate_List(a.has("rates") ? a.text("rates") : "0.05,0.1,0.25,0.5,1,2");
  const int threads = Threads_From(a);
  const bool force = a.has("force");
  for (const char *option : {"csv", "json", "plot"})
    if (a.has(option)) Check_Writable(a.text(option), force);
  const bool plot_optional = a.has("plot-optional");
  // A missing gnuplot stops the run here, before the coding. With --plot-optional the run goes on,
  // and the reason is printed in place of the plot.
  if (a.has("plot") && !plot_optional && Find_On_Path("gnuplot").empty())
    throw File_Error(a.text("plot"), std::string(no_gnuplot) + "; --plot-optional reports without the plot");
  const std::string &in = a.positional()[0];

  std::unique_ptr<Frame_Source> source = Open_Frame_Source(in, static_cast<int>(a.integer("first", 1, 0, 999)));
  const Video_Format f = source->format();
  std::vector<std::vector<Frame>> groups;
  Group_Reader reader(*source);
  // The group is copied into the list because the reader clears and refills the same vector on
  // each turn.
  for (std::vector<Frame> frames; reader.next(&frames);) groups.push_back(frames);
  if (groups.empty()) throw File_Error(in, "holds no frames");

  Encode_Settings settings;
  // The list must end with its highest rate: Decode_Group never goes above the coded rate, so a
  // higher one would only repeat this one's result.
  settings.rate = rates.back();
  settings.smoothing = static_cast<int>(a.integer("smoothing", 0, 0, 7));
  std::vector<Clip_Group> coded(groups.size());
  const auto start = std::chrono::steady_clock::now();
  Parallel_For(groups.size(), threads, [&](size_t g) { coded[g] = Encode_Group(f, groups[g], settings); });
  const double encode_seconds = Seconds_Since(start);

  std::vector<Report_Row> rows;
  for (float rate : rates) {
    rows.push_back(Measure(f, groups, coded, rate, threads));
    // There is one encode for all rates, so every row carries the same encoding time.
    rows.back().encode_seconds = encode_seconds;
  }
  std::printf("%s: %s, %ld frames, coded once at %g bits per luma pixel\n\n%s", in.c_str(), Describe(f).c_str(),
              reader.frames_read(), static_cast<double>(settings.rate), Report_Table(f, rows).c_str());
  // The CSV and JSON are written before the plot is tried, so a plot that fails does not keep them
  // from being made.
  if (a.has("csv")) Write_Output(a.text("csv"), Report_CSV(f, rows), force);
  if (a.has("json")) Write_Output(a.text("json"), Report_JSON(f, reader.frames_read(), rows), force);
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
