// Synthesis energies by impulses through the inverse line kernels, and the per-pass error from a
// magnitude histogram of the weighted coefficients.
#include "pass_distortion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "wavelet_transform.h"

namespace lossy_gray::detail {

namespace {

constexpr int wavelet_levels = 3;
// Bins per octave of magnitude: 2^mantissa_bits. Within a bin every reconstruction of a coefficient
// with at most that many refinement bits is one value, so their error is exact; past it the error is
// taken as spread evenly over the interval.
constexpr int mantissa_bits = 8;
constexpr int bins_per_octave = 1 << mantissa_bits;
// Lowest threshold exponent a run reaches; smaller coefficients never become significant.
constexpr int lowest_exponent = -32;

std::vector<double> Compute_Energy(int length, int visible, int levels, bool spatial, int smoothing) {
  std::vector<double> energy(static_cast<size_t>(length));
  std::vector<Pel_Type> line(static_cast<size_t>(length)), work(static_cast<size_t>(length) + 8);
  const int counted = std::min(visible, length);
  for (int i = 0; i < length; ++i) {
    std::fill(line.begin(), line.end(), 0.0f);
    line[static_cast<size_t>(i)] = 1.0f;
    for (int j = levels - 1; j >= 0; --j) {
      const int half = length >> (j + 1);
      const Extended v = spatial ? Smoothing_Inverse(smoothing, j) : Extended(1);
      Pel_Type *x = work.data() + 4;
      for (int s = 0; s < half; ++s) {
        x[2 * s] = static_cast<Pel_Type>(v * static_cast<Extended>(line[static_cast<size_t>(s)]));
        x[2 * s + 1] = line[static_cast<size_t>(half + s)];
      }
      Reflection(x, x + 2 * half - 1);
      Synthesis_Line(x, 2 * half, line.data(), 1);
    }
    double e = 0;
    for (int k = 0; k < counted; ++k) e += static_cast<double>(line[static_cast<size_t>(k)]) * line[static_cast<size_t>(k)];
    energy[static_cast<size_t>(i)] = e;
  }
  return energy;
}

// Moments of the weights of one bin's coefficients about the bin's lower edge lo: sum w, w u, w u^2
// with u = m - lo (small beside m, which keeps the differences exact enough).
struct Bin {
  double w = 0, wu = 0, wuu = 0;
};

struct Weighted {
  double m, w;
};

} // namespace

const std::vector<double> &Synthesis_Energy(int length, int visible, int levels, bool spatial, int smoothing) {
  static std::mutex guard;
  static std::map<std::tuple<int, int, int, bool, int>, std::vector<double>> cache;
  const std::lock_guard<std::mutex> lock(guard);
  const auto key = std::make_tuple(length, visible, levels, spatial, spatial ? smoothing : 0);
  auto found = cache.find(key);
  if (found == cache.end()) found = cache.emplace(key, Compute_Energy(length, visible, levels, spatial, smoothing)).first;
  return found->second;
}

Pass_Distortion::Pass_Distortion(Image_BW &v, Image_Coord visible, int threshold_bits, int smoothing) {
  const Image_Coord d = v.pyramid_dim();
  const std::vector<double> &ex = Synthesis_Energy(d.x, visible.x, wavelet_levels, true, smoothing);
  const std::vector<double> &ey = Synthesis_Energy(d.y, visible.y, wavelet_levels, true, smoothing);
  const std::vector<double> &et = Synthesis_Energy(d.z, visible.z, wavelet_levels, false, 0);
  const int top = threshold_bits;
  const int octaves = top - lowest_exponent + 1;
  std::vector<Bin> bins(static_cast<size_t>(octaves) * bins_per_octave);
  std::vector<Weighted> above; // magnitudes beyond twice the first threshold (a rounding of its exponent)
  double never = 0;            // below every threshold
  found_.assign(static_cast<size_t>(octaves), 0);
  const Pel_Type *c = v.address({0, 0, 0});
  for (int x = 0; x < d.x; ++x)
    for (int y = 0; y < d.y; ++y) {
      const double wxy = ex[static_cast<size_t>(x)] * ey[static_cast<size_t>(y)];
      for (int z = 0; z < d.z; ++z, ++c) {
        const float m = std::fabs(*c);
        if (m == 0.0f) continue;
        const double w = wxy * et[static_cast<size_t>(z)];
        uint32_t bits;
        std::memcpy(&bits, &m, sizeof bits);
        const int e = static_cast<int>(bits >> 23) - 127;
        if (e < lowest_exponent) {
          never += w * static_cast<double>(m) * m;
          continue;
        }
        if (e > top) {
          above.push_back({m, w});
          ++found_[0];
          continue;
        }
        ++found_[static_cast<size_t>(top - e)];
        const int i = static_cast<int>((bits >> (23 - mantissa_bits)) & (bins_per_octave - 1));
        Bin &b = bins[static_cast<size_t>(e - lowest_exponent) * bins_per_octave + static_cast<size_t>(i)];
        // The bin's lower edge: the magnitude with the mantissa bits below the bin's cleared.
        const uint32_t edge_bits = bits & ~((1u << (23 - mantissa_bits)) - 1);
        float lo;
        std::memcpy(&lo, &edge_bits, sizeof lo);
        const double u = static_cast<double>(m) - static_cast<double>(lo);
        b.w += w;
        b.wu += w * u;
        b.wuu += w * u * u;
      }
    }

  // The bins that hold coefficients, with their lower edges.
  struct Filled {
    int e;
    double lo;
    Bin b;
  };
  std::vector<Filled> filled;
  for (int e = lowest_exponent; e <= top; ++e)
    for (int i = 0; i < bins_per_octave; ++i) {
      const Bin &b = bins[static_cast<size_t>(e - lowest_exponent) * bins_per_octave + static_cast<size_t>(i)];
      if (b.w != 0) filled.push_back({e, std::ldexp(1.0 + static_cast<double>(i) / bins_per_octave, e), b});
    }
  bins.clear();
  bins.shrink_to_fit();
  std::vector<double> power(static_cast<size_t>(top - lowest_exponent + 2 + 64));
  const int power_base = lowest_exponent - 64; // steps go down to e - received
  for (size_t k = 0; k < power.size(); ++k) power[k] = std::ldexp(1.0, static_cast<int>(k) + power_base);
  auto pow2 = [&](int x) { return power[static_cast<size_t>(x - power_base)]; };

  const double c1 = 0.38 - 0.02 * smoothing, c2 = 0.07 * smoothing + 0.25;
  // Error of the magnitudes of a bin at a pass end where sorting pass `sorted` is done and refinement
  // passes up to `refined` (may be -1).
  auto bin_error = [&](const Filled &f, int sorted, int refined) {
    const Bin &b = f.b;
    const double lo = f.lo;
    const int entered = top - f.e; // the sorting pass that finds it
    if (entered > sorted) return b.wuu + 2 * lo * b.wu + lo * lo * b.w;
    const int received = std::max(0, refined - entered);
    double low, step, fraction;
    if (received == 0) {
      step = pow2(f.e);
      low = step;
      fraction = c1;
    } else {
      step = pow2(f.e - received);
      fraction = 0.5 - c2 / ((received + 1.0) * (received + 1.0));
      if (received > mantissa_bits) return b.w * step * step * ((fraction - 0.5) * (fraction - 0.5) + 1.0 / 12);
      low = std::floor(lo / step) * step;
    }
    const double offset = low + fraction * step - lo;
    return b.wuu - 2 * offset * b.wu + offset * offset * b.w;
  };
  auto above_error = [&](int refined) {
    double sum = 0;
    const double first = pow2(top);
    const int received = std::max(0, refined);
    for (const Weighted &a : above) {
      double rec;
      if (received == 0) {
        rec = first * (1 + c1);
      } else {
        const double step = std::ldexp(1.0, top - received);
        rec = std::min(std::floor(a.m / step) * step, 2 * first - step) +
              step * (0.5 - c2 / ((received + 1.0) * (received + 1.0)));
      }
      sum += a.w * (a.m - rec) * (a.m - rec);
    }
    return sum;
  };

  before_ = never;
  for (const Weighted &a : above) before_ += a.w * a.m * a.m;
  for (const Filled &f : filled) before_ += bin_error(f, -1, -1);
  const int passes = octaves;
  for (int end = 0; end < 2 * passes; ++end) {
    const int sorted = end / 2, refined = end % 2 == 1 ? sorted : sorted - 1;
    double sum = never + above_error(refined);
    for (const Filled &f : filled) sum += bin_error(f, sorted, refined);
    after_.push_back(sum);
  }
}

long Pass_Distortion::found_in_sorting_pass(int r) const {
  return r >= 0 && static_cast<size_t>(r) < found_.size() ? found_[static_cast<size_t>(r)] : 0;
}

} // namespace lossy_gray::detail
