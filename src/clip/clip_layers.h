// The layers of a version 3 group record: each plane's stream split where the planes' distortion
// curves reach the same slope at budgets spaced evenly on a log scale, the planes' bytes of one layer
// interleaved so that any prefix of it gives each plane its proportional share, and the one rule that
// turns a rate (or a byte count) into the layer bytes a read takes.
#ifndef LG_CLIP_LAYERS_H
#define LG_CLIP_LAYERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "clip_allocation.h"
#include "clip_format.h"

namespace lossy_gray::detail::lg_clip {

// One layer's bytes per plane, as the record's table holds them.
using Layer_Sizes = std::vector<uint64_t>;

// The plane bytes the first q bytes of a layer give each plane (byte j of the layer goes to the plane
// with the largest deficit (j + 1) s_p / S - taken_p, ties to the lowest plane, a full plane taking no
// more): each gets q s_p / S within one byte, and the shares only grow with q.
std::vector<uint64_t> Layer_Shares(const Layer_Sizes &sizes, uint64_t q);
// The plane of each of the first q bytes of the layer, in order: the same rule, written out.
std::vector<uint8_t> Layer_Order(const Layer_Sizes &sizes, uint64_t q);

// Each plane's bytes in the first `bytes` of a record's layers (the table's layers in order).
std::vector<uint64_t> Plane_Bytes_Held(const std::vector<Layer_Sizes> &layers, uint64_t bytes);
// The first `bytes` layer bytes of the planes' streams (each at least as long as the table says), and
// back: the planes' streams as far as the first `bytes` of the interleaved layers hold them.
std::string Interleave_Layers(const std::vector<Layer_Sizes> &layers, const std::vector<std::string> &planes,
                              uint64_t bytes);
std::vector<std::string> Deinterleave_Layers(const std::vector<Layer_Sizes> &layers, const unsigned char *data,
                                             uint64_t bytes);

// The layers of a group whose planes' streams have these sizes, coded at `group_rate` over `frames`
// frames: first `least`, the bytes each plane needs to decode at all, then budgets from the lowest
// useful one (the group's bytes at 1/64 of its rate, never fewer than `least`) up to all its bytes, each
// the previous times layer_ratio; at each, every plane's end chosen by equal slopes on `curves` (each plane's cut points,
// rising bytes), or by the uniform rule when there are none. Ends only grow, the last layer ends every
// stream, and a small group gets fewer layers so that its table stays small.
std::vector<Layer_Sizes> Plan_Layers(const Clip_Format &f, int frames, float group_rate,
                                     const std::vector<uint64_t> &stream_sizes, const std::vector<uint64_t> &least,
                                     const std::vector<std::vector<Cut_Point>> &curves);
// The layers of a group coded at `group_rate` made from its planes' streams (curves may be empty: the
// uniform rule).
std::vector<Layer_Sizes> Layers_Of(const Clip_Format &f, int frames, float group_rate, const std::vector<std::string> &planes,
                                   const std::vector<std::vector<Cut_Point>> &curves);

// What a read needs to know of a version 3 record to size it: all from the file's index.
struct Layered_Size {
  float group_rate = 0;
  uint64_t first_layer = 0; // bytes of its first layer (every plane decodes from them)
  uint64_t layer_bytes = 0; // layer bytes the record holds
};
// Layer bytes a read at `rate` takes: at or above the group's rate all of them; else the shared rule's
// group budget at `rate` (what a fresh encode at it shares among the planes), at least the first layer,
// at most what the record holds.
uint64_t Layer_Bytes_At(const Clip_Format &f, int frames, const Layered_Size &s, float rate);
// The layer bytes a budget takes: at least the first layer, at most the record's.
uint64_t Layer_Bytes_Within(const Layered_Size &s, uint64_t budget);
// The highest rate whose read takes at most `held` layer bytes (the group's rate when it holds them all);
// -1 when even the first layer is not held.
float Rate_Of_Layer_Bytes(const Clip_Format &f, int frames, const Layered_Size &s, uint64_t held);

// The largest float in [0, ceiling] at which `fits` holds, when it holds at 0 and fails beyond some
// point (bisection over the floats).
template <class Fits> float Largest_Float_Where(float ceiling, Fits fits) {
  if (fits(ceiling)) return ceiling;
  float low = 0, high = ceiling;
  while (true) {
    const float middle = low + (high - low) / 2;
    if (middle <= low || middle >= high) break;
    (fits(middle) ? low : high) = middle;
  }
  return low;
}

} // namespace lossy_gray::detail::lg_clip

#endif
