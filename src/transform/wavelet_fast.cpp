// The fast stages: the filters in double with their error bounds, the choice of instruction set, the
// split of rows, columns or positions among threads, and the level loops that call the kernels.
#include "wavelet_fast.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

#include "wavelet_fast_kernels.h"

namespace lossy_gray::detail {

namespace {

// How far the double result may lie from the long double one, per unit of the sum of |weighted terms|.
//
// Let E = t0 x0 + t1 (a1 + b1) + ... be the exact filter sum, S = |t0 x0| + |t1| |a1 + b1| + ... and G
// the gain. Along the path of any term, the long double form rounds at most 7 times (the pair sum, the
// product, four accumulations, the gain), each by a relative 2^-64 at most; the double form rounds
// its taps G tk once and then as often as the long double form or less (a fused multiply-add rounds
// once), each by 2^-53 at most. So the two results differ by at most about 7.01 x 2^-53 x G S. The
// kernels test the interval [d - B, d + B] around the double result d, whose two ends are rounded
// too, adding at most 2^-53 (|d| + B) <= 1.01 x 2^-53 x G S. Everything stays below 8.1 x 2^-53 x G S.
// The kernels take B = 16 x 2^-53 x sum |G tk| |pair k| (computed in double, at most a few units of
// 2^-53 below its true value): twice what is needed. No term comes near the double's subnormal range
// (the smallest is about 2^-210) or its overflow, as the samples are floats.
//
// The cheap first test takes instead B = M x (bound weight of the centre + twice that of each pair),
// M the largest |sample| over the samples of a block of Bound_Pairs output pairs, which is never below
// the per-output B; it is rounded up by a few
// units of 2^-53, also within the factor two.
//
// For the scaled low values of a synthesis, d = v x a with v rounded to double: the error is at most
// 2.01 x 2^-53 |v a| plus 2^-53 (|d| + B) for the interval's ends, well below B = 16 x 2^-53 |d|.
constexpr int Bound_Exponent = -49; // 16 x 2^-53

Filter_Side Make_Side(const float *taps, int count, Extended gain) {
  Filter_Side side{taps, count, gain, {}, {}, 0.0};
  Extended weight = 0;
  for (int k = 0; k < count; ++k) {
    side.scaled[k] = static_cast<double>(gain * static_cast<Extended>(taps[k]));
    side.bound[k] = std::ldexp(std::fabs(side.scaled[k]), Bound_Exponent);
    weight += (k == 0 ? 1 : 2) * static_cast<Extended>(side.bound[k]);
  }
  side.line_weight = static_cast<double>(weight * (Extended(1) + Extended(0x1p-40)));
  return side;
}

// Positions split into ranges of this many samples at least, so that no temporal block is cut.
size_t Split_Ranges(size_t count, int parts, size_t grain, std::vector<size_t> *bounds) {
  const size_t per_part = (count + static_cast<size_t>(parts) - 1) / static_cast<size_t>(parts);
  const size_t step = (per_part + grain - 1) / grain * grain;
  bounds->assign(1, 0);
  while (bounds->back() < count) bounds->push_back(std::min(count, bounds->back() + step));
  return bounds->size() - 1;
}

// Work memory for each thread and the range split.
class Stage_Runner {
public:
  Stage_Runner(const Volume_View &v, const Fast_Options &options)
      : kernels(Kernels_For(options.kernels)), threads(options.threads > 0 ? options.threads : Transform_Threads(v)),
        lines(static_cast<size_t>(threads)), tiles(static_cast<size_t>(threads)),
        maxima(static_cast<size_t>(threads)) {
    for (int t = 0; t < threads; ++t) {
      lines[static_cast<size_t>(t)].resize(Line_Scratch_Size(v));
      tiles[static_cast<size_t>(t)].resize(Tile_Scratch_Size(v));
      maxima[static_cast<size_t>(t)].resize(Maxima_Size(v));
    }
  }

  // Calls part(begin, end, scratch) on ranges covering [0, count), one per thread, the first on the
  // calling thread (with the ranges of helpers the system could not start); returns the sum of what
  // the parts return.
  template <class Part>
  Kernel_Tally split(size_t count, size_t grain, const Part &part) {
    std::vector<size_t> bounds;
    const size_t ranges = Split_Ranges(count, threads, grain, &bounds);
    std::vector<Kernel_Tally> results(ranges);
    std::vector<std::thread> helpers;
    helpers.reserve(ranges); // no allocation between starting a thread and keeping it
    size_t started = 1;
    try {
      for (; started < ranges; ++started) {
        const size_t r = started;
        helpers.emplace_back([&, r] { results[r] = part(bounds[r], bounds[r + 1], scratch(r)); });
      }
    } catch (const std::system_error &) {
      // No more threads to be had now (or none at all on this platform): this thread does the rest.
    }
    if (ranges > 0) results[0] = part(bounds[0], bounds[1], scratch(0));
    for (size_t r = started; r < ranges; ++r) results[r] = part(bounds[r], bounds[r + 1], scratch(r));
    for (std::thread &t : helpers) t.join();
    Kernel_Tally total;
    for (const Kernel_Tally &r : results) total += r;
    return total;
  }

  const Kernel_Table &kernels;

private:
  Kernel_Scratch scratch(size_t r) { return Kernel_Scratch{lines[r].data(), tiles[r].data(), maxima[r].data()}; }

  int threads;
  std::vector<std::vector<double>> lines;
  std::vector<std::vector<float>> tiles;
  std::vector<std::vector<double>> maxima;
};

void Add_Counts(Fast_Counts *counts, unsigned long long outputs, const Kernel_Tally &tally) {
  if (counts == nullptr) return;
  counts->outputs += outputs;
  counts->rechecked += tally.rechecks;
  counts->fallbacks += tally.fallbacks;
}

size_t Positions(const Volume_View &v) { return static_cast<size_t>(v.px) * static_cast<size_t>(v.py); }

} // namespace

Filter_Pair Analysis_Filters(Extended low_gain) {
  return Filter_Pair{Make_Side(T_LowPass, 5, low_gain), Make_Side(T_HighPass, 4, Extended(1))};
}

Filter_Pair Synthesis_Filters() { return Filter_Pair{Make_Side(R_HighPass, 4, Extended(1)), Make_Side(R_LowPass, 5, Extended(1))}; }

Low_Scale Make_Low_Scale(Extended factor) {
  const double approx = static_cast<double>(factor);
  return Low_Scale{factor, approx, std::ldexp(1.0, Bound_Exponent), factor == Extended(1)};
}

size_t Line_Scratch_Size(const Volume_View &v) {
  const size_t spatial =
      (static_cast<size_t>(std::max(v.px, v.py)) + 8) * static_cast<size_t>(v.frames) * Row_Group_Size;
  const size_t temporal = (static_cast<size_t>(v.pz) + 8) * Temporal_Block;
  return std::max(spatial, temporal);
}

size_t Maxima_Size(const Volume_View &v) {
  const size_t lanes = std::max(static_cast<size_t>(v.frames) * Row_Group_Size, static_cast<size_t>(Temporal_Block));
  return lanes * static_cast<size_t>(Bound_Blocks(std::max({v.px, v.py, v.pz})));
}

size_t Tile_Scratch_Size(const Volume_View &v) { return static_cast<size_t>(v.pz) * Temporal_Block; }

Kernel_Set Best_Kernel_Set() {
  if (Kernel_Set_Available(Kernel_Set::Avx512)) return Kernel_Set::Avx512;
  if (Kernel_Set_Available(Kernel_Set::Avx2)) return Kernel_Set::Avx2;
  if (Kernel_Set_Available(Kernel_Set::Sse2)) return Kernel_Set::Sse2;
  return Kernel_Set::Scalar;
}

Fast_Options Default_Fast_Options() { return Fast_Options{0, Best_Kernel_Set()}; }

namespace {
thread_local bool transforms_stay = false;
} // namespace

int Transform_Threads(const Volume_View &v) {
  const size_t samples = Positions(v) * static_cast<size_t>(v.pz);
  if (transforms_stay || samples < Threaded_Transform_Samples) return 1;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores < 2 ? 1 : static_cast<int>(std::min(cores, 4u));
}

Transforms_Stay_Here::Transforms_Stay_Here() : was_(transforms_stay) { transforms_stay = true; }
Transforms_Stay_Here::~Transforms_Stay_Here() { transforms_stay = was_; }

namespace {

// One temporal stage: every position, each visited once for all levels.
typedef Kernel_Tally (*Temporal_Kernel)(const Volume_View &, int, size_t, size_t, Kernel_Scratch);

void Run_Temporal(const Volume_View &v, int levels, const Fast_Options &options, Fast_Counts *counts,
                  Temporal_Kernel Kernel_Table::*entry) {
  Stage_Runner run(v, options);
  const Kernel_Tally tally = run.split(Positions(v), Temporal_Block, [&](size_t b, size_t e, Kernel_Scratch s) {
    return (run.kernels.*entry)(v, levels, b, e, s);
  });
  unsigned long long outputs = 0;
  for (int level = 0; level < levels; ++level) outputs += Positions(v) * static_cast<size_t>(v.pz >> level);
  Add_Counts(counts, outputs, tally);
}

} // namespace

void Forward_Temporal_Fast(const Volume_View &v, int levels, const Fast_Options &options, Fast_Counts *counts) {
  Run_Temporal(v, levels, options, counts, &Kernel_Table::temporal_forward);
}

void Inverse_Temporal_Fast(const Volume_View &v, int levels, const Fast_Options &options, Fast_Counts *counts) {
  Run_Temporal(v, levels, options, counts, &Kernel_Table::temporal_inverse);
}

void Forward_Spatial_Fast(const Volume_View &v, int levels, int smoothing, const Fast_Options &options,
                          Fast_Counts *counts) {
  Stage_Runner run(v, options);
  int nx = v.px, ny = v.py;
  for (int j = 0; j < levels; ++j, nx /= 2, ny /= 2) {
    const Filter_Pair f = Analysis_Filters(Smoothing_Gain(smoothing, v.first_level + j));
    Kernel_Tally tally = run.split(static_cast<size_t>(ny), 1, [&](size_t b, size_t e, Kernel_Scratch s) {
      return run.kernels.rows_forward(v, nx, f, static_cast<int>(b), static_cast<int>(e), s);
    });
    tally += run.split(static_cast<size_t>(nx), 1, [&](size_t b, size_t e, Kernel_Scratch s) {
      return run.kernels.columns_forward(v, ny, f, static_cast<int>(b), static_cast<int>(e), s);
    });
    Add_Counts(counts, 2ull * static_cast<unsigned long long>(nx) * static_cast<unsigned>(ny) * static_cast<unsigned>(v.frames),
               tally);
  }
}

namespace {

// The synthesis filters of spatial level j and the scale of its low values.
struct Inverse_Level {
  Filter_Pair f;
  Low_Scale scale;
  Inverse_Level(const Volume_View &v, int smoothing, int j)
      : f(Synthesis_Filters()), scale(Make_Low_Scale(Smoothing_Inverse(smoothing, v.first_level + j))) {}
  // Outputs of one pass over n lines of h low and h high values: the filters', and the low values
  // scaled on the way in when the scale is not one.
  unsigned long long outputs(int n, int h, int frames) const {
    return static_cast<unsigned long long>(n) * static_cast<unsigned>(h) * static_cast<unsigned>(frames) *
           (scale.is_one ? 2u : 3u);
  }
};

// The inverse spatial stage down to level 0, whose rows pass is left out unless last_rows.
void Inverse_Spatial_Levels(Stage_Runner &run, const Volume_View &v, int levels, int smoothing, bool last_rows,
                            Fast_Counts *counts) {
  int hx = v.px >> levels, hy = v.py >> levels;
  for (int j = levels - 1; j >= 0; --j, hx *= 2, hy *= 2) {
    const Inverse_Level l(v, smoothing, j);
    Kernel_Tally tally = run.split(static_cast<size_t>(2 * hx), 1, [&](size_t b, size_t e, Kernel_Scratch s) {
      return run.kernels.columns_inverse(v, hy, l.scale, l.f, static_cast<int>(b), static_cast<int>(e), s);
    });
    unsigned long long outputs = l.outputs(2 * hx, hy, v.frames);
    if (j > 0 || last_rows) {
      tally += run.split(static_cast<size_t>(2 * hy), 1, [&](size_t b, size_t e, Kernel_Scratch s) {
        return run.kernels.rows_inverse(v, hx, l.scale, l.f, static_cast<int>(b), static_cast<int>(e), s);
      });
      outputs += l.outputs(2 * hy, hx, v.frames);
    }
    Add_Counts(counts, outputs, tally);
  }
}

} // namespace

void Inverse_Spatial_Fast(const Volume_View &v, int levels, int smoothing, const Fast_Options &options,
                          Fast_Counts *counts) {
  Stage_Runner run(v, options);
  Inverse_Spatial_Levels(run, v, levels, smoothing, true, counts);
}

void Inverse_To_Samples(const Volume_View &v, int spatial_levels, int smoothing, int temporal_levels,
                        const Sample_Output &out, const Fast_Options &options, Fast_Counts *counts) {
  Stage_Runner run(v, options);
  Inverse_Spatial_Levels(run, v, spatial_levels, smoothing, false, counts);
  // Band by band: level 0's rows, then the time lines of those rows while they are still in the cache.
  const Inverse_Level l(v, smoothing, 0);
  const int bands = (out.height + Temporal_Block - 1) / Temporal_Block;
  const Kernel_Tally tally = run.split(static_cast<size_t>(bands), 1, [&](size_t b, size_t e, Kernel_Scratch s) {
    Kernel_Tally t;
    for (int band = static_cast<int>(b); band < static_cast<int>(e); ++band) {
      const int y0 = band * Temporal_Block, y1 = std::min(v.py, y0 + Temporal_Block);
      if (spatial_levels > 0) t += run.kernels.rows_inverse(v, v.px / 2, l.scale, l.f, y0, y1, s);
      t += run.kernels.temporal_inverse_samples(v, temporal_levels, out, band, band + 1, s);
    }
    return t;
  });
  const int rows = std::min(v.py, bands * Temporal_Block);
  unsigned long long outputs = spatial_levels > 0 ? l.outputs(rows, v.px / 2, v.frames) : 0;
  for (int level = 0; level < temporal_levels; ++level)
    outputs += static_cast<unsigned long long>(out.width) * static_cast<unsigned>(rows) *
               static_cast<unsigned>(v.pz >> level);
  Add_Counts(counts, outputs, tally);
}

} // namespace lossy_gray::detail
