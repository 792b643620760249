// bench_transform: CPU seconds of Image_BW::transform and Image_BW::recover on a 352x288x16 volume of
// textured pixels, then stage by stage the plain and the fast forms (one thread and two): nanoseconds
// of CPU time per volume sample, the speed-up, the wall time with two threads, the share of outputs
// that failed the cheap line-wide bound and the share recomputed in long double; last the whole
// forward and inverse transforms, the interleaved long double stages against the fast ones; beside
// them the cost of one copy of the volume, the floor of any pass over memory. Also a decode's last
// steps: recover and store against recover_frames, which writes the samples in its last stage. Plain and
// fast runs alternate. The inverse stages run on coefficients quantized the way a low rate leaves
// them (most high-band values zero).
//
//   bench_transform [REPEATS [WIDTH HEIGHT]]     (default 5 352 288; the fastest run of each is kept)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "bench_support.h"
#include "volume.h"
#include "wavelet_fast.h"
#include "wavelet_reference.h"
#include "wavelet_transform.h"

using namespace lossy_gray::detail;

namespace {

constexpr int Frames = 16, Levels = 3, Smoothing = 3;

unsigned Pixel(int x, int y, int z) {
  const double smooth = 127.5 + 100.0 * std::sin(0.05 * x + 0.03 * y + 0.3 * z);
  const unsigned noise = (static_cast<unsigned>(x) * 7919u + static_cast<unsigned>(y) * 104729u +
                          static_cast<unsigned>(z) * 1299709u) % 27u;
  return static_cast<unsigned>(smooth) + noise - 13u;
}

// A volume in the pixel state: an all-zero reset volume recovers to zeros, which are then overwritten.
void Make_Pixels(Image_BW &img, int width, int height) {
  {
    Quiet_Stdout quiet;
    img.reset({width, height, Frames}, 1, 0, 0, 1, Frames, 0);
    img.recover();
  }
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y)
      for (int z = 0; z < Frames; ++z) img(x, y, z) = static_cast<Pel_Type>(Pixel(x, y, z));
}

double Wall_Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Timing {
  double cpu = 1e30, wall = 1e30;
};

// Runs each of `stages` on a fresh copy of input, in turn, `repeats` times, so that the load of the
// machine falls alike on all; keeps the fastest CPU and wall times of each.
std::vector<Timing> Time_Stages(const std::vector<float> &input, std::vector<float> &volume, int repeats,
                                const std::vector<std::function<void()>> &stages) {
  std::vector<Timing> best(stages.size());
  for (int r = 0; r < repeats; ++r)
    for (size_t i = 0; i < stages.size(); ++i) {
      std::memcpy(volume.data(), input.data(), input.size() * sizeof(float));
      const double c0 = Cpu_Seconds(), w0 = Wall_Seconds();
      stages[i]();
      const double c1 = Cpu_Seconds(), w1 = Wall_Seconds();
      best[i].cpu = std::min(best[i].cpu, c1 - c0);
      best[i].wall = std::min(best[i].wall, w1 - w0);
    }
  return best;
}

struct Stage {
  const char *name;
  const std::vector<float> *input;
  std::function<void(const Volume_View &, std::vector<float> &work)> plain;
  std::function<void(const Volume_View &, const Fast_Options &, Fast_Counts *)> fast;
};

} // namespace

int main(int argc, char **argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int width = argc > 3 ? std::atoi(argv[2]) : 352, height = argc > 3 ? std::atoi(argv[3]) : 288;

  double transform_best = 1e30, recover_best = 1e30;
  Image_BW img;
  for (int r = 0; r < repeats; ++r) {
    Make_Pixels(img, width, height);
    Quiet_Stdout quiet;
    const double t0 = Cpu_Seconds();
    img.transform(Smoothing);
    const double t1 = Cpu_Seconds();
    img.recover();
    const double t2 = Cpu_Seconds();
    transform_best = std::min(transform_best, t1 - t0);
    recover_best = std::min(recover_best, t2 - t1);
  }

  // Inputs of each stage: pixels, their temporal transform, quantized coefficients, their spatial inverse.
  Make_Pixels(img, width, height);
  const Image_Coord p = img.pyramid_dim();
  const size_t count = static_cast<size_t>(p.x) * static_cast<size_t>(p.y) * static_cast<size_t>(p.z);
  std::vector<float> pixels(count), after_temporal, coded, after_spatial_inverse;
  for (int x = 0; x < p.x; ++x)
    for (int y = 0; y < p.y; ++y)
      for (int z = 0; z < p.z; ++z) pixels[(static_cast<size_t>(x) * p.y + y) * p.z + z] = img(x, y, z);
  std::vector<float> volume = pixels;
  const Volume_View v{volume.data(), p.x, p.y, p.z, p.z};
  std::vector<float> work(std::max({Temporal_Work_Size(v), Spatial_Work_Size(v), Spatial_Reference_Work_Size(v)}));
  Forward_Temporal(v, Levels, work.data());
  after_temporal = volume;
  Forward_Spatial_Reference(v, Levels, Smoothing, work.data());
  for (float &c : volume) c = 24.0f * std::round(c / 24.0f);
  coded = volume;
  Inverse_Spatial_Reference(v, Levels, Smoothing, work.data());
  after_spatial_inverse = volume;

  const std::vector<Stage> stages = {
      {"forward temporal", &pixels, [](const Volume_View &w, std::vector<float> &m) { Forward_Temporal(w, Levels, m.data()); },
       [](const Volume_View &w, const Fast_Options &o, Fast_Counts *c) { Forward_Temporal_Fast(w, Levels, o, c); }},
      {"forward spatial", &after_temporal,
       [](const Volume_View &w, std::vector<float> &m) { Forward_Spatial_Reference(w, Levels, Smoothing, m.data()); },
       [](const Volume_View &w, const Fast_Options &o, Fast_Counts *c) { Forward_Spatial_Fast(w, Levels, Smoothing, o, c); }},
      {"inverse spatial", &coded,
       [](const Volume_View &w, std::vector<float> &m) { Inverse_Spatial_Reference(w, Levels, Smoothing, m.data()); },
       [](const Volume_View &w, const Fast_Options &o, Fast_Counts *c) { Inverse_Spatial_Fast(w, Levels, Smoothing, o, c); }},
      {"inverse temporal", &after_spatial_inverse,
       [](const Volume_View &w, std::vector<float> &m) { Inverse_Temporal(w, Levels, m.data()); },
       [](const Volume_View &w, const Fast_Options &o, Fast_Counts *c) { Inverse_Temporal_Fast(w, Levels, o, c); }},
      // Whole transforms: the long double stages the library ran before (frames interleaved) against the fast ones.
      {"forward (whole)", &pixels,
       [](const Volume_View &w, std::vector<float> &m) {
         Forward_Temporal(w, Levels, m.data());
         Forward_Spatial(w, Levels, Smoothing, m.data());
       },
       [](const Volume_View &w, const Fast_Options &o, Fast_Counts *c) {
         Forward_Temporal_Fast(w, Levels, o, c);
         Forward_Spatial_Fast(w, Levels, Smoothing, o, c);
       }},
      {"inverse (whole)", &coded,
       [](const Volume_View &w, std::vector<float> &m) {
         Inverse_Spatial(w, Levels, Smoothing, m.data());
         Inverse_Temporal(w, Levels, m.data());
       },
       [](const Volume_View &w, const Fast_Options &o, Fast_Counts *c) {
         Inverse_Spatial_Fast(w, Levels, Smoothing, o, c);
         Inverse_Temporal_Fast(w, Levels, o, c);
       }},
  };

  // A decode's last steps: recover then store against recover_frames, whose last stage writes the
  // samples itself, alternately on the quantized coefficients (the transform's own threads).
  double store_best = 1e30, frames_best = 1e30;
  lossy_gray::Group frames;
  for (int r = 0; r < 2 * repeats; ++r) {
    img.reset({width, height, Frames}, 1, 0, 0, 1, Frames, Smoothing);
    for (int x = 0; x < p.x; ++x)
      for (int y = 0; y < p.y; ++y)
        for (int z = 0; z < p.z; ++z) img(x, y, z) = coded[(static_cast<size_t>(x) * p.y + y) * p.z + z];
    const double t0 = Cpu_Seconds();
    if (r % 2 == 0) {
      img.recover();
      img.store(frames);
    } else {
      img.recover_frames(frames);
    }
    (r % 2 == 0 ? store_best : frames_best) = std::min(r % 2 == 0 ? store_best : frames_best, Cpu_Seconds() - t0);
  }

  const Fast_Options one{1, Best_Kernel_Set()};
  const Fast_Options two{2, one.kernels};
  const char *const set_names[] = {"scalar", "SSE2", "AVX2+FMA", "AVX-512"};
  std::printf("volume %dx%dx%d, smoothing %d, fastest of %d runs, kernels %s\n", p.x, p.y, p.z, Smoothing, repeats,
              set_names[static_cast<int>(one.kernels)]);
  std::printf("  transform (CPU s)   %8.4f\n", transform_best);
  std::printf("  recover (CPU s)     %8.4f\n", recover_best);
  std::printf("  recover, then store / recover_frames (CPU s)  %8.4f / %8.4f\n", store_best, frames_best);
  std::printf("  %-18s %10s %10s %8s %12s %12s %10s %10s\n", "stage (ns/sample)", "plain", "fast", "speed-up",
              "2 thr (CPU)", "2 thr (wall)", "rechecked", "fallbacks");
  const double per_ns = 1e9 / static_cast<double>(count);
  // One read and one write of the whole volume: what each stage's pass over memory costs at least.
  std::vector<float> copy(count);
  const std::vector<Timing> pass =
      Time_Stages(pixels, volume, repeats, {[&] { std::memcpy(copy.data(), volume.data(), count * sizeof(float)); }});
  std::printf("  %-18s %10.2f\n", "copy of the volume", pass[0].cpu * per_ns);
  for (const Stage &s : stages) {
    Fast_Counts counts{0, 0, 0};
    const std::vector<Timing> t = Time_Stages(*s.input, volume, repeats,
                                              {[&] { s.plain(v, work); }, [&] { s.fast(v, one, &counts); },
                                               [&] { s.fast(v, two, nullptr); }});
    const Timing &plain = t[0], &fast = t[1], &threaded = t[2];
    const double outputs = static_cast<double>(counts.outputs);
    std::printf("  %-18s %10.2f %10.2f %7.1fx %12.2f %12.2f %9.3f%% %9.3f%%\n", s.name, plain.cpu * per_ns,
                fast.cpu * per_ns, plain.cpu / fast.cpu, threaded.cpu * per_ns, threaded.wall * per_ns,
                100.0 * static_cast<double>(counts.rechecked) / outputs,
                100.0 * static_cast<double>(counts.fallbacks) / outputs);
  }
  return 0;
}
