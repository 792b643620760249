// clip3d cut: every group cut at the budget of a lower rate, without decoding.
#include <chrono>

#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "output_file.h"

namespace clip3d {

int Run_Cut(const Words &words) {
  const Arguments a(words, {{"rate", true}, {"threads", true}, {"force", false}});
  a.expect_positional(2, "clip3d cut IN OUT --rate R [--threads N] [--force] [--quiet]");
  if (!a.has("rate")) throw Usage_Error("cut needs --rate R");
  const auto start = std::chrono::steady_clock::now();
  const std::string &in = a.positional()[0], &out = a.positional()[1];
  const float rate = a.rate("rate", 0);
  Check_Writable(out, a.has("force")); // before the work
  const std::unique_ptr<Clip_Decoder> clip = Load_Clip(in);
  const float coded = static_cast<float>(clip->info().rate);
  if (rate > coded) throw File_Error(in, "is coded at " + Rate_Text(coded) + " bits per pixel; cut only lowers the rate");
  // The library checks every layer of a record it truncates, so a cut takes whole records.
  clip->fetch_rate(LG_RATE_ALL);
  const std::string cut = Cut_Clip(clip->bytes(), rate, Threads_From(a), in);
  Write_Output(out, cut, a.has("force"));
  Say_Summary(Summary_Text(Clip_Summary("cut", *clip, cut.size(), start)));
  if (clip->remote()) Say_Summary("clip3d: " + clip->fetched_text());
  return 0;
}

} // namespace clip3d
