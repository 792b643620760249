// Group encoding, decoding, cutting and the PSNR-target search over prefixes of one encode.
#include "clip_group_coding.h"

#include <algorithm>

#include "clip_allocation.h"
#include "clip_failure.h"
#include "clip_layout.h"
#include "clip_quality.h"
#include "clip_reduction.h"

namespace lg_clip {

namespace {

const unsigned char *Bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

std::string As_String(const std::vector<unsigned char> &v) { return std::string(v.begin(), v.end()); }

// Bisection steps of the PSNR search: the rate found is within ceiling / 2^steps of the smallest.
constexpr int psnr_search_steps = 12;

std::vector<Stream_View> Views(const Clip_Group &group) {
  std::vector<Stream_View> views;
  for (const std::string &p : group.planes) views.push_back({Bytes(p), p.size()});
  return views;
}

// Candidate cuts of a plane's stream as multiples of its uniform rate. Chroma is measured only below
// its uniform share (no clip measured gave it more); luma above, as far as the group's bytes allow.
const float luma_factors[] = {1.0f, 1.2f, 1.4f, 1.7f, 2.1f, 2.6f, 3.0f};
const float chroma_factors[] = {0.08f, 0.12f, 0.18f, 0.27f, 0.4f, 0.6f, 1.0f};

// Bytes a stream may run past its budget (the last test's symbols and the termination): kept free
// per plane, so that the streams chosen add up to no more than the uniform rule's budgets.
constexpr long stream_overrun = 4;

// Squared error of the visible samples of the group's real frames.
double Plane_Squared_Error(const Clip_Format &f, int plane, int frames, const lossy_gray::Group &a,
                           const lossy_gray::Group &b) {
  double squares = 0;
  const int w = f.plane_width(plane), h = f.plane_height(plane);
  for (int t = 0; t < frames; ++t)
    for (int y = 0; y < h; ++y) {
      const size_t row = static_cast<size_t>(y) * static_cast<size_t>(a.width);
      squares += Squared_Error(a.frame(t) + row, b.frame(t) + row, static_cast<size_t>(w));
    }
  return squares;
}

// Every plane at the uniform rule's rate.
Clip_Group Uniform_Group(const Clip_Format &f, const std::vector<Frame> &frames, float rate, int smoothing) {
  const int n = static_cast<int>(frames.size());
  Clip_Group group;
  group.rate = rate;
  for (int p = 0; p < f.planes(); ++p) {
    group.plane_rates.push_back(Plane_Rate(f, p, n, rate));
    group.planes.push_back(As_String(lossy_gray::encode(Plane_Group(f, p, frames), group.plane_rates.back(), smoothing)));
  }
  return group;
}

// The group's uniform bytes shared among its planes by distortion: each plane coded once at its
// highest candidate, each candidate cut decoded and measured, equal slopes chosen, what the discrete
// cuts leave over given to luma, and the uniform split kept whenever it measures no worse.
Clip_Group Shared_Group(const Clip_Format &f, const std::vector<Frame> &frames, float rate, int smoothing) {
  const int n = static_cast<int>(frames.size());
  const size_t planes = static_cast<size_t>(f.planes());
  auto plane_budget = [&](size_t p, float r) {
    const int i = static_cast<int>(p);
    return lossy_gray::byte_budget(r, Coded_Side(f.plane_width(i)), Coded_Side(f.plane_height(i)));
  };
  std::vector<float> uniform(planes);
  long budget = 0;
  for (size_t p = 0; p < planes; ++p) {
    uniform[p] = Plane_Rate(f, static_cast<int>(p), n, rate);
    budget += plane_budget(p, uniform[p]);
  }
  std::vector<std::vector<float>> rates(planes);
  std::vector<std::vector<Cut_Point>> points(planes);
  std::vector<std::string> streams(planes);
  std::vector<lossy_gray::Group> originals;
  std::vector<size_t> uniform_index(planes, 0);
  const long share_budget = budget - stream_overrun * static_cast<long>(planes);
  // The largest rate below `ceiling`, scaled from a known rate, whose budget is at most `target`.
  auto rate_within = [&](size_t p, float known, long known_bytes, long target, float ceiling) {
    float r = std::min(ceiling, static_cast<float>(known * static_cast<double>(target) / std::max(1L, known_bytes)));
    while (r > known && plane_budget(p, r) > target) r *= 0.999f;
    return r;
  };
  // Luma's highest candidate: all that the smallest chroma cuts leave.
  long luma_most = share_budget;
  for (size_t p = 1; p < planes; ++p)
    luma_most -= plane_budget(p, static_cast<float>(uniform[p] * static_cast<double>(chroma_factors[0])));
  auto measure = [&](size_t p, float r) {
    const lossy_gray::Decoded d = lossy_gray::decode(Bytes(streams[p]), streams[p].size(), r);
    return Cut_Point{plane_budget(p, r), Plane_Squared_Error(f, static_cast<int>(p), n, originals[p], d.frames)};
  };
  for (size_t p = 0; p < planes; ++p) {
    const bool luma = p == 0;
    const float *begin = luma ? std::begin(luma_factors) : std::begin(chroma_factors);
    const float *end = luma ? std::end(luma_factors) : std::end(chroma_factors);
    for (const float *factor = begin; factor != end; ++factor) {
      const float r = *factor == 1.0f ? uniform[p] : static_cast<float>(uniform[p] * static_cast<double>(*factor));
      if (*factor > 1.0f && plane_budget(p, r) > budget) break;
      if (*factor == 1.0f) uniform_index[p] = rates[p].size();
      rates[p].push_back(r);
    }
    if (luma) {
      const float most = rate_within(0, uniform[0], plane_budget(0, uniform[0]), luma_most, rate * 4);
      if (most > rates[0].back()) rates[0].push_back(most);
    }
    originals.push_back(Plane_Group(f, static_cast<int>(p), frames));
    streams[p] = As_String(lossy_gray::encode(originals[p], rates[p].back(), smoothing));
    for (float r : rates[p]) points[p].push_back(measure(p, r));
  }
  std::vector<size_t> chosen = Equal_Slope_Cuts(points, share_budget);
  std::vector<float> chosen_rates(planes);
  double shared_error = 0, uniform_error = 0;
  long used = 0;
  for (size_t p = 0; p < planes && !chosen.empty(); ++p) {
    chosen_rates[p] = rates[p][chosen[p]];
    shared_error += points[p][chosen[p]].squared_error;
    uniform_error += points[p][uniform_index[p]].squared_error;
    used += points[p][chosen[p]].bytes;
  }
  if (!chosen.empty()) {
    // Luma takes what is left, within its stream, if that measures better.
    const long target = points[0][chosen[0]].bytes + (share_budget - used);
    const float r = rate_within(0, chosen_rates[0], points[0][chosen[0]].bytes, target, rates[0].back());
    if (r > chosen_rates[0]) {
      const Cut_Point more = measure(0, r);
      if (more.squared_error < points[0][chosen[0]].squared_error) {
        shared_error += more.squared_error - points[0][chosen[0]].squared_error;
        chosen_rates[0] = r;
      }
    }
  }
  const bool keep_uniform = chosen.empty() || !(shared_error < uniform_error);
  if (keep_uniform) chosen_rates = uniform;
  Clip_Group group;
  group.rate = rate;
  long total = 0;
  auto cut_at = [&](size_t p, float r) {
    return r == rates[p].back() ? streams[p] : As_String(lossy_gray::cut(Bytes(streams[p]), streams[p].size(), r));
  };
  for (size_t p = 0; p < planes; ++p) {
    group.plane_rates.push_back(chosen_rates[p]);
    group.planes.push_back(cut_at(p, chosen_rates[p]));
    total += static_cast<long>(group.planes.back().size());
  }
  // Streams that overran more than allowed for: luma gives the excess back.
  while (!keep_uniform && total > budget && group.plane_rates[0] > 0) {
    const long luma = static_cast<long>(group.planes[0].size());
    const float r = static_cast<float>(group.plane_rates[0] * (1.0 - static_cast<double>(total - budget + 1) / luma));
    group.plane_rates[0] = std::max(0.0f, std::min(r, group.plane_rates[0] * 0.999f));
    group.planes[0] = cut_at(0, group.plane_rates[0]);
    total += static_cast<long>(group.planes[0].size()) - luma;
  }
  return group;
}

} // namespace

Clip_Group Encode_Group(const Clip_Format &f, const std::vector<Frame> &frames, const Encode_Settings &s,
                        uint32_t number) {
  const int n = static_cast<int>(frames.size());
  const bool shared = s.allocation == Allocation::shared && f.planes() > 1;
  const Clip_Group group = shared ? Shared_Group(f, frames, s.rate, s.smoothing) : Uniform_Group(f, frames, s.rate, s.smoothing);
  if (s.psnr_target <= 0) return group;

  // Decoding is monotone enough in the rate for bisection: a longer prefix only refines.
  if (!(Mean_All_Plane_Psnr(f, frames, Decode_Group(f, group, number, n, s.rate)) >= s.psnr_target)) return group;
  float low = 0, high = s.rate;
  for (int step = 0; step < psnr_search_steps; ++step) {
    const float middle = (low + high) / 2;
    if (Mean_All_Plane_Psnr(f, frames, Decode_Group(f, group, number, n, middle)) >= s.psnr_target)
      high = middle;
    else
      low = middle;
  }
  return Cut_Group(f, group, n, high);
}

std::vector<Frame> Decode_Group(const Clip_Format &f, const std::vector<Stream_View> &streams, float group_rate,
                                const std::vector<float> &coded_rates, uint32_t number, int frames, float rate,
                                const lossy_gray::Decode_Limits &limits, uint64_t *bytes_read,
                                const lossy_gray::Reduction &reduction) {
  if (bytes_read != nullptr) *bytes_read = 0;
  const Clip_Format reduced = Reduced_Format(f, reduction);
  std::vector<Frame> out(static_cast<size_t>(Reduced_Frames(static_cast<uint64_t>(frames), reduction.frame_step)));
  for (Frame &frame : out) frame.planes.resize(static_cast<size_t>(f.planes()));
  auto reduced_side = [&](int side) { return (Coded_Side(side) + reduction.scale - 1) / reduction.scale; };
  for (int p = 0; p < f.planes(); ++p) {
    const Stream_View &stream = streams[static_cast<size_t>(p)];
    // At the group's own rate each plane decodes at the rate it was coded at: its whole stream.
    const float plane_rate = Plane_Rate_At(f, p, frames, group_rate, coded_rates[static_cast<size_t>(p)], rate);
    // A stream may not declare more than the clip says its plane holds: nothing larger is allocated.
    lossy_gray::Decode_Limits plane_limits = limits;
    const uint64_t declared = Coded_Samples(f, p);
    if (plane_limits.max_samples == 0 || plane_limits.max_samples > declared) plane_limits.max_samples = declared;
    try {
      const lossy_gray::Decoded d =
          Is_Reduced(reduction) ? lossy_gray::decode_reduced(stream.data, stream.size, plane_rate, reduction, plane_limits)
                                : lossy_gray::decode(stream.data, stream.size, plane_rate, plane_limits);
      if (d.frames.width != reduced_side(f.plane_width(p)) || d.frames.height != reduced_side(f.plane_height(p)))
        throw lossy_gray::Error(lossy_gray::Error::Kind::failure, "stream size does not match the clip");
      Crop_Plane_Group(d.frames, reduced, p, &out);
      if (bytes_read != nullptr)
        *bytes_read += static_cast<uint64_t>(std::min<long>(d.bytes_used, static_cast<long>(stream.size)));
    } catch (const lossy_gray::Error &e) {
      const lg_status status = e.kind() == lossy_gray::Error::Kind::out_of_memory ? LG_ERROR_OUT_OF_MEMORY
                               : std::string(e.what()).find("than allowed") != std::string::npos ? LG_ERROR_LIMIT
                                                                                          : LG_ERROR_CORRUPT;
      throw Clip_Failure(status, "group " + std::to_string(number + 1) + ", plane " + Plane_Name(f, p) + ": " + e.what());
    }
  }
  return out;
}

std::vector<Frame> Decode_Group(const Clip_Format &f, const Clip_Group &group, uint32_t number, int frames, float rate,
                                const lossy_gray::Decode_Limits &limits, uint64_t *bytes_read) {
  return Decode_Group(f, Views(group), group.rate, group.plane_rates, number, frames, std::min(rate, group.rate), limits,
                      bytes_read);
}

Clip_Group Cut_Group(const Clip_Format &f, const Clip_Group &group, int frames, float rate,
                     const lossy_gray::Decode_Limits &limits) {
  if (rate >= group.rate) return group;
  Clip_Group cut;
  cut.rate = rate;
  for (int p = 0; p < f.planes(); ++p) {
    const std::string &stream = group.planes[static_cast<size_t>(p)];
    cut.plane_rates.push_back(Plane_Rate_At(f, p, frames, group.rate, group.plane_rates[static_cast<size_t>(p)], rate));
    cut.planes.push_back(As_String(lossy_gray::cut(Bytes(stream), stream.size(), cut.plane_rates.back(), limits)));
  }
  return cut;
}

} // namespace lg_clip
