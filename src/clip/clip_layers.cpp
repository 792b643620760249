// Layers of a version 3 record: their planning on the planes' curves, the interleaving rule, and the
// layer bytes a read at a rate takes.
#include "clip_layers.h"

#include <algorithm>
#include <cmath>

#include "clip_failure.h"
#include "clip_layout.h"
#include "clip_plane_curves.h"
#include "stream_fetch.h"

namespace lossy_gray::detail::lg_clip {

namespace {

// Consecutive layer budgets grow by this factor: measured on real footage, a read between two layer
// ends then stays within a few hundredths of a dB of the split a fresh encode chooses.
constexpr double layer_ratio = 1.4142135623730951;
// The lowest layer budget is the group's bytes at this share of its rate.
constexpr double lowest_rate_share = 1.0 / 64;
// The table may take at most this share of the group's bytes (a small group gets fewer layers, but never
// fewer than two).
constexpr double table_share = 0.005;
// Table bytes per layer and plane (a varint of up to 3 bytes), and the layer's CRC-32.
constexpr uint64_t table_bytes_per_plane = 3, table_bytes_per_layer = 4;

// Calls put(plane) for each of the first q bytes of a layer of these sizes, in order.
template <class Put> void Walk_Layer(const Layer_Sizes &sizes, uint64_t q, Put put) {
  const size_t planes = sizes.size();
  int64_t total = 0;
  for (uint64_t s : sizes) total += static_cast<int64_t>(s);
  std::vector<int64_t> taken(planes, 0);
  q = std::min<uint64_t>(q, static_cast<uint64_t>(total));
  for (uint64_t j = 0; j < q; ++j) {
    size_t best = planes;
    int64_t best_deficit = 0;
    for (size_t p = 0; p < planes; ++p) {
      if (static_cast<uint64_t>(taken[p]) == sizes[p]) continue;
      // (j + 1) s_p / S - taken_p, scaled by S: exact in 64 bits, as a layer holds less than 2^31 bytes.
      const int64_t deficit = static_cast<int64_t>(j + 1) * static_cast<int64_t>(sizes[p]) - taken[p] * total;
      if (best == planes || deficit > best_deficit) {
        best = p;
        best_deficit = deficit;
      }
    }
    ++taken[best];
    put(best);
  }
}

// The bytes of each plane a fresh encode at `rate` would share among them by the uniform rule.
std::vector<uint64_t> Uniform_Budgets(const Clip_Format &f, int frames, float rate) {
  std::vector<uint64_t> budgets;
  for (int p = 0; p < f.planes(); ++p)
    budgets.push_back(static_cast<uint64_t>(std::max(0L, Plane_Budget(f, static_cast<size_t>(p), Plane_Rate(f, p, frames, rate)))));
  return budgets;
}

uint64_t Sum(const std::vector<uint64_t> &v) {
  uint64_t n = 0;
  for (uint64_t x : v) n += x;
  return n;
}

// `budget` shared among the planes in proportion to `weights`, none above its `cap`: what a capped
// plane cannot take goes to the others.
std::vector<uint64_t> Proportional_Ends(const std::vector<uint64_t> &weights, const std::vector<uint64_t> &caps,
                                        uint64_t budget) {
  const size_t planes = caps.size();
  std::vector<uint64_t> ends(planes, 0);
  std::vector<bool> capped(planes, false);
  for (size_t round = 0; round <= planes; ++round) {
    uint64_t left = budget, weight = 0;
    for (size_t p = 0; p < planes; ++p) (capped[p] ? left -= std::min(left, caps[p]) : weight += weights[p]);
    bool more = false;
    for (size_t p = 0; p < planes; ++p) {
      if (capped[p]) {
        ends[p] = caps[p];
        continue;
      }
      const double share = weight == 0 ? 0 : static_cast<double>(left) * static_cast<double>(weights[p]) / static_cast<double>(weight);
      ends[p] = static_cast<uint64_t>(share);
      if (ends[p] >= caps[p]) {
        capped[p] = more = true;
        ends[p] = caps[p];
      }
    }
    if (!more) break;
  }
  return ends;
}

// A plane's cut points no further than its stream goes.
std::vector<Cut_Point> Points_Within(const std::vector<Cut_Point> &points, uint64_t size) {
  std::vector<Cut_Point> kept;
  for (const Cut_Point &c : points) {
    if (static_cast<uint64_t>(c.bytes) <= size) {
      kept.push_back(c);
      continue;
    }
    if (!kept.empty() && static_cast<uint64_t>(kept.back().bytes) < size) {
      const Cut_Point &a = kept.back();
      const double t = static_cast<double>(static_cast<long>(size) - a.bytes) / static_cast<double>(c.bytes - a.bytes);
      kept.push_back({static_cast<long>(size), a.squared_error + t * (c.squared_error - a.squared_error)});
    }
    break;
  }
  return kept;
}

} // namespace

std::vector<uint64_t> Layer_Shares(const Layer_Sizes &sizes, uint64_t q) {
  std::vector<uint64_t> taken(sizes.size(), 0);
  Walk_Layer(sizes, q, [&](size_t p) { ++taken[p]; });
  return taken;
}

std::vector<uint8_t> Layer_Order(const Layer_Sizes &sizes, uint64_t q) {
  std::vector<uint8_t> order;
  Walk_Layer(sizes, q, [&](size_t p) { order.push_back(static_cast<uint8_t>(p)); });
  return order;
}

std::vector<uint64_t> Plane_Bytes_Held(const std::vector<Layer_Sizes> &layers, uint64_t bytes) {
  std::vector<uint64_t> held(layers.empty() ? 0 : layers[0].size(), 0);
  for (const Layer_Sizes &layer : layers) {
    const uint64_t total = Sum(layer);
    const std::vector<uint64_t> shares = total <= bytes ? layer : Layer_Shares(layer, bytes);
    for (size_t p = 0; p < held.size(); ++p) held[p] += shares[p];
    if (total >= bytes) break;
    bytes -= total;
  }
  return held;
}

std::string Interleave_Layers(const std::vector<Layer_Sizes> &layers, const std::vector<std::string> &planes,
                              uint64_t bytes) {
  std::string out;
  std::vector<size_t> at(planes.size(), 0);
  for (const Layer_Sizes &layer : layers) {
    if (bytes == 0) break;
    const uint64_t q = std::min(bytes, Sum(layer));
    Walk_Layer(layer, q, [&](size_t p) { out.push_back(planes[p][at[p]++]); });
    bytes -= q;
  }
  return out;
}

std::vector<std::string> Deinterleave_Layers(const std::vector<Layer_Sizes> &layers, const unsigned char *data,
                                             uint64_t bytes) {
  std::vector<std::string> planes(layers.empty() ? 0 : layers[0].size());
  for (const Layer_Sizes &layer : layers) {
    if (bytes == 0) break;
    const uint64_t q = std::min(bytes, Sum(layer));
    Walk_Layer(layer, q, [&](size_t p) { planes[p].push_back(static_cast<char>(*data++)); });
    bytes -= q;
  }
  return planes;
}

std::vector<Layer_Sizes> Plan_Layers(const Clip_Format &f, int frames, float group_rate,
                                     const std::vector<uint64_t> &stream_sizes, const std::vector<uint64_t> &least,
                                     const std::vector<std::vector<Cut_Point>> &curves) {
  const size_t planes = stream_sizes.size();
  const uint64_t total = Sum(stream_sizes);
  std::vector<uint64_t> floor(planes);
  for (size_t p = 0; p < planes; ++p) floor[p] = std::min(least[p], stream_sizes[p]);
  const uint64_t lowest = std::max(Sum(Uniform_Budgets(f, frames, static_cast<float>(group_rate * lowest_rate_share))), Sum(floor));
  // Budgets from the lowest on, each layer_ratio times the last, as many as the table's share allows.
  std::vector<double> budgets;
  if (lowest < total) {
    const double span = std::log(static_cast<double>(total) / static_cast<double>(std::max<uint64_t>(lowest, 1)));
    const double per_layer = static_cast<double>(table_bytes_per_layer + table_bytes_per_plane * planes);
    const size_t affordable = static_cast<size_t>(static_cast<double>(total) * table_share / per_layer);
    size_t steps = static_cast<size_t>(std::ceil(span / std::log(layer_ratio)));
    // At least the lowest budget's layer, whatever the group's size: a read takes its first layer at
    // least, so that layer must stay small.
    steps = std::max<size_t>(1, std::min(steps, affordable > 0 ? affordable - 1 : 0));
    for (size_t k = 0; k < steps; ++k)
      budgets.push_back(static_cast<double>(lowest) * std::exp(span * static_cast<double>(k) / static_cast<double>(steps)));
  }
  const std::vector<uint64_t> uniform = Uniform_Budgets(f, frames, group_rate);
  std::vector<std::vector<Cut_Point>> within;
  for (size_t p = 0; p < curves.size() && curves.size() == planes; ++p) within.push_back(Points_Within(curves[p], stream_sizes[p]));
  std::vector<Layer_Sizes> layers;
  std::vector<uint64_t> ends(planes, 0);
  auto add_layer = [&](const std::vector<uint64_t> &next_ends) {
    Layer_Sizes layer(planes);
    uint64_t sum = 0;
    for (size_t p = 0; p < planes; ++p) {
      const uint64_t end = std::min(stream_sizes[p], std::max({next_ends[p], ends[p], layers.empty() ? floor[p] : 0}));
      layer[p] = end - ends[p];
      sum += layer[p];
      ends[p] = end;
    }
    if (sum != 0) layers.push_back(layer);
  };
  // First the bytes every plane needs to decode at all: the least a read takes, so that a read far
  // below the group's rate (a clip coded near lossless read at a low rate) is not held up by it.
  if (!budgets.empty() && Sum(floor) < lowest) budgets.insert(budgets.begin(), static_cast<double>(Sum(floor)));
  for (double budget : budgets) {
    const uint64_t b = static_cast<uint64_t>(budget);
    std::vector<long> chosen;
    if (!within.empty()) chosen = Equal_Slope_Bytes(within, static_cast<long>(b));
    std::vector<uint64_t> next(planes);
    if (chosen.empty()) {
      next = Proportional_Ends(uniform, stream_sizes, b);
    } else {
      for (size_t p = 0; p < planes; ++p) next[p] = static_cast<uint64_t>(std::max(0L, chosen[p]));
    }
    add_layer(next);
  }
  add_layer(stream_sizes);
  // No layer of 2^31 bytes or more (the interleaving's arithmetic): such a one is split in even parts.
  constexpr uint64_t largest_layer = (uint64_t{1} << 31) - 1;
  std::vector<Layer_Sizes> split;
  for (const Layer_Sizes &layer : layers) {
    const uint64_t parts = (Sum(layer) + largest_layer - 1) / largest_layer;
    Layer_Sizes left = layer;
    for (uint64_t k = parts; k > 1; --k) {
      Layer_Sizes part(planes);
      for (size_t p = 0; p < planes; ++p) part[p] = left[p] / k;
      for (size_t p = 0; p < planes; ++p) left[p] -= part[p];
      split.push_back(part);
    }
    split.push_back(left);
  }
  return split;
}

std::vector<Layer_Sizes> Layers_Of(const Clip_Format &f, int frames, float group_rate, const std::vector<std::string> &planes,
                                   const std::vector<std::vector<Cut_Point>> &curves) {
  std::vector<uint64_t> sizes, least;
  for (size_t p = 0; p < planes.size(); ++p) {
    const std::string &s = planes[p];
    sizes.push_back(s.size());
    least.push_back(static_cast<uint64_t>(Stream_Bytes_Fetched(Bytes(s), s.size(), 0.0f, Coded_Samples(f, static_cast<int>(p)))));
  }
  return Plan_Layers(f, frames, group_rate, sizes, least, curves);
}

uint64_t Layer_Bytes_At(const Clip_Format &f, int frames, const Layered_Size &s, float rate) {
  if (rate >= s.group_rate) return s.layer_bytes;
  return Layer_Bytes_Within(s, Sum(Uniform_Budgets(f, frames, rate)));
}

uint64_t Layer_Bytes_Within(const Layered_Size &s, uint64_t budget) {
  return std::min(s.layer_bytes, std::max(s.first_layer, budget));
}

float Rate_Of_Layer_Bytes(const Clip_Format &f, int frames, const Layered_Size &s, uint64_t held) {
  if (held >= s.layer_bytes) return s.group_rate;
  if (held < s.first_layer) return -1.0f;
  return Largest_Float_Where(s.group_rate, [&](float rate) { return Layer_Bytes_At(f, frames, s, rate) <= held; });
}

} // namespace lossy_gray::detail::lg_clip
