// The encoder's choices against a plain encode, on a real 8-bit 4:2:0 Y4M clip: per group, the
// processor time of coding by the uniform rule, of sharing the bytes by distortion at each rate, of
// a PSNR target, and of a plain (uniform) encode at the target's ceiling.
// Usage: bench_allocation CLIP.y4m [RATE ...]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "bench_y4m.h"
#include "clip_psnr_target.h"

using namespace lossy_gray::detail;

using namespace lg_clip;

namespace {

double Seconds_Of(const Clip_Format &f, const std::vector<std::vector<Frame>> &groups, const Encode_Settings &s) {
  const double start = Cpu_Seconds();
  for (const std::vector<Frame> &g : groups) Encode_Group(f, g, s);
  return Cpu_Seconds() - start;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_allocation CLIP.y4m [RATE ...]\n");
    return 2;
  }
  Clip_Format f;
  std::vector<Frame> frames;
  if (!Read_Y4M(argv[1], &f, &frames)) {
    std::fprintf(stderr, "bench_allocation: %s is not an 8-bit 4:2:0 Y4M file\n", argv[1]);
    return 1;
  }
  std::vector<std::vector<Frame>> groups;
  for (size_t t = 0; t < frames.size(); t += 16)
    groups.emplace_back(frames.begin() + static_cast<long>(t), frames.begin() + static_cast<long>(std::min(t + 16, frames.size())));
  std::vector<float> rates;
  for (int i = 2; i < argc; ++i) rates.push_back(static_cast<float>(std::atof(argv[i])));
  if (rates.empty()) rates = {0.1f, 0.25f, 0.5f};
  std::printf("%s: %dx%d, %zu frames; processor seconds for all groups, one thread\n", argv[1], f.width, f.height,
              frames.size());
  Encode_Settings s;
  for (float r : rates) {
    s.rate = r;
    s.allocation = Allocation::uniform;
    const double uniform = Seconds_Of(f, groups, s);
    s.allocation = Allocation::shared;
    const double shared = Seconds_Of(f, groups, s);
    std::printf("rate %5.3g: uniform %.3f s, shared %.3f s (%.2f plain encodes)\n", static_cast<double>(r), uniform,
                shared, shared / uniform);
  }
  s.rate = 8;
  s.allocation = Allocation::uniform;
  const double ceiling = Seconds_Of(f, groups, s);
  s.allocation = Allocation::shared;
  s.psnr_target = 38;
  const double target = Seconds_Of(f, groups, s);
  std::printf("--psnr 38, ceiling 8: %.3f s against a plain encode at 8: %.3f s (%.2f)\n", target, ceiling, target / ceiling);
  return 0;
}
