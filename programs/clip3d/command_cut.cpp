// clip3d cut: every group cut at the budget of a lower rate, without decoding.
#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "output_file.h"

namespace clip3d {

int Run_Cut(const Words &words) {
  const Arguments a(words, {{"rate", true}, {"threads", true}, {"force", false}, {"quiet", false}});
  a.expect_positional(2, "clip3d cut IN OUT --rate R [--threads N] [--force]");
  if (!a.has("rate")) throw Usage_Error("cut needs --rate R");
  const std::string &in = a.positional()[0], &out = a.positional()[1];
  const float rate = a.rate("rate", 0, 0, static_cast<float>(LG_MAX_RATE));
  Check_Writable(out, a.has("force")); // before the work
  const std::unique_ptr<Clip_Decoder> clip = Load_Clip(in);
  const float coded = static_cast<float>(clip->info().rate);
  if (rate > coded) throw File_Error(in, "is coded at " + Rate_Text(coded) + " bits per pixel; cut only lowers the rate");
  Write_Output(out, Cut_Clip(clip->bytes(), rate, Threads_From(a), in), a.has("force"));
  return 0;
}

} // namespace clip3d
