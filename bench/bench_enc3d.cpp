// bench_enc3d: CPU seconds of each stage of the encoder pipeline (read, transform, maximum-magnitude
// pyramid, coding, total) on one 16-frame sequence, at one or more rates.
//
//   bench_enc3d KEYWORD FIRST BYTES OUT_FILE [RATE ...]     (rates default to 0.1 and 1.0)
//
// Each rate runs the whole pipeline Repeats times; the fastest run of each stage is printed, which keeps
// other load on the machine out of the figures as far as possible.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "coding_pipeline.h"

using namespace enc_side;

namespace {

constexpr int Repeats = 3;

enum Stage { Read_Stage, Transform_Stage, Pyramid_Stage, Coding_Stage, Total_Stage, Stage_Count };
const char *const Stage_Names[Stage_Count] = {"read", "transform", "max pyramid", "coding", "total"};


struct Run_Result {
  double seconds[Stage_Count];
  long bytes;
};

// The pipeline of enc3d, stage by stage, timed. The session is reused from run to run, so the best run
// is the one whose memory is already mapped.
Run_Result Encode_Once(Coding_Session &s, const char *keyword, int first_f, int pel_bytes, float rate,
                       const char *out_file, Image_Coord *dimension) {
  Run_Result r{};
  s.pel_bytes = pel_bytes;
  s.bit_rate = rate;
  const double t0 = Cpu_Seconds();
  Set_Rate(s, s.image.Read_dim(keyword, first_f, first_f + 15));
  s.image.read_sequence(keyword, pel_bytes);
  const double t1 = Cpu_Seconds();
  Transform_Volume(s);
  const double t2 = Cpu_Seconds();
  Compute_Maxima(s);
  const double t3 = Cpu_Seconds();
  s.data_file.open_file(out_file);
  Code_Volume(s);
  s.data_file.close_file();
  const double t4 = Cpu_Seconds();
  r.seconds[Read_Stage] = t1 - t0;
  r.seconds[Transform_Stage] = t2 - t1;
  r.seconds[Pyramid_Stage] = t3 - t2;
  r.seconds[Coding_Stage] = t4 - t3;
  r.seconds[Total_Stage] = t4 - t0;
  r.bytes = s.data_file.bytes_used();
  *dimension = s.dimension;
  return r;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s KEYWORD FIRST BYTES OUT_FILE [RATE ...]\n", argv[0]);
    return 2;
  }
  const char *keyword = argv[1];
  const int first_f = std::atoi(argv[2]);
  const int pel_bytes = std::atoi(argv[3]);
  const char *out_file = argv[4];
  std::vector<float> rates;
  for (int i = 5; i < argc; ++i) rates.push_back(std::strtof(argv[i], nullptr));
  if (rates.empty()) rates = {0.1f, 1.0f};
  Image_Coord dimension{};
  auto session = std::make_unique<Coding_Session>();
  for (const float rate : rates) {
    Run_Result best{};
    for (int k = 0; k < Repeats; ++k) {
      Run_Result r;
      {
        Quiet_Stdout quiet;
        r = Encode_Once(*session, keyword, first_f, pel_bytes, rate, out_file, &dimension);
      }
      for (int s = 0; s < Stage_Count; ++s)
        best.seconds[s] = k == 0 ? r.seconds[s] : std::min(best.seconds[s], r.seconds[s]);
      best.bytes = r.bytes;
    }
    std::printf("%s %dx%dx%d, %d byte(s)/pixel, rate %g: %ld bytes; CPU seconds (best of %d):\n",
                keyword, dimension.x, dimension.y, dimension.z, pel_bytes, static_cast<double>(rate),
                best.bytes, Repeats);
    for (int s = 0; s < Stage_Count; ++s) std::printf("  %-12s %8.3f\n", Stage_Names[s], best.seconds[s]);
  }
  return 0;
}
