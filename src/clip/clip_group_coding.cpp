// Group encoding at a rate (by the uniform rule, or the bytes shared among the planes by distortion),
// decoding and cutting.
#include "clip_group_coding.h"

#include <algorithm>

#include "clip_allocation.h"
#include "clip_failure.h"
#include "clip_layout.h"
#include "clip_quality.h"
#include "clip_plane_curves.h"
#include "clip_reduction.h"

namespace lossy_gray::detail::lg_clip {

namespace {

std::vector<Stream_View> Views(const Clip_Group &group) {
  std::vector<Stream_View> views;
  for (const std::string &p : group.planes) views.push_back({Bytes(p), p.size()});
  return views;
}

// Luma's highest rate leaves each chroma plane this share of its uniform rate (no clip measured gave
// chroma less).
constexpr double least_chroma_share = 0.08;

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

// When the estimates put the shared split's error this far (relatively) below the uniform one's, it
// is taken without decoding. On real footage the estimated gain ran up to 2.5 times the decoded one
// (never with the wrong sign), so a gain of 10% by the estimates is still a gain when decoded.
// With smoothing the reconstructions sit low in their intervals and the errors follow the picture
// more (the estimates ran 10 to 35% under real decodes): such splits are always decoded both ways.
constexpr double trusted_gain = 0.10;

// The group's uniform bytes shared among its planes by distortion: each plane coded once at its
// highest useful rate (luma: all that nearly empty chroma streams leave; chroma: its uniform rate)
// with the coder's pass ends and the error the coefficients predict at each, equal slopes chosen on
// those curves, and the uniform split kept whenever it is not clearly better (then both are decoded).
Clip_Group Shared_Group(const Clip_Format &f, const std::vector<Frame> &frames, float rate, int smoothing,
                        std::vector<std::vector<Cut_Point>> *curves) {
  const int n = static_cast<int>(frames.size());
  const size_t planes = static_cast<size_t>(f.planes());
  std::vector<float> uniform(planes);
  long budget = 0;
  for (size_t p = 0; p < planes; ++p) {
    uniform[p] = Plane_Rate(f, static_cast<int>(p), n, rate);
    budget += Plane_Budget(f, p, uniform[p]);
  }
  const long share_budget = budget - stream_overrun * static_cast<long>(planes);
  long luma_most = share_budget;
  for (size_t p = 1; p < planes; ++p) luma_most -= Plane_Budget(f, p, static_cast<float>(uniform[p] * least_chroma_share));
  std::vector<float> coded(planes);
  coded[0] = std::max(uniform[0], std::min(rate * 4, Plane_Rate_For(f, 0, luma_most)));
  for (size_t p = 1; p < planes; ++p) coded[p] = uniform[p];
  std::vector<lossy_gray::Group> originals;
  std::vector<detail::Curve_Encoded> encoded;
  std::vector<std::vector<Cut_Point>> points;
  for (size_t p = 0; p < planes; ++p) {
    originals.push_back(Plane_Group(f, static_cast<int>(p), frames));
    encoded.push_back(Curve_Encode(f, p, originals[p], n, coded[p], smoothing));
    points.push_back(Cut_Points(encoded[p].curve));
  }
  const std::vector<long> bytes = Equal_Slope_Bytes(points, share_budget);
  if (curves != nullptr) *curves = points;
  std::vector<float> chosen = uniform;
  if (!bytes.empty()) {
    double shared_estimate = 0, uniform_estimate = 0;
    for (size_t p = 0; p < planes; ++p) {
      chosen[p] = std::min(coded[p], Plane_Rate_For(f, p, bytes[p]));
      shared_estimate += detail::Error_At(encoded[p].curve, Plane_Budget(f, p, chosen[p]));
      uniform_estimate += detail::Error_At(encoded[p].curve, Plane_Budget(f, p, uniform[p]));
    }
    if (smoothing != 0 || !(shared_estimate < uniform_estimate * (1 - trusted_gain))) {
      // Too close to call by the estimates: the planes that differ decoded both ways.
      double shared_error = 0, uniform_error = 0;
      for (size_t p = 0; p < planes; ++p) {
        if (chosen[p] == uniform[p]) continue;
        const std::vector<unsigned char> &s = encoded[p].stream;
        for (int way = 0; way < 2; ++way) {
          const lossy_gray::Decoded d = lossy_gray::decode(s.data(), s.size(), way == 0 ? chosen[p] : uniform[p]);
          (way == 0 ? shared_error : uniform_error) +=
              Plane_Squared_Error(f, static_cast<int>(p), n, originals[p], d.frames);
        }
      }
      if (!(shared_error < uniform_error)) chosen = uniform;
    }
  }
  const bool keep_uniform = chosen == uniform;
  Clip_Group group;
  group.rate = rate;
  long total = 0;
  auto cut_at = [&](size_t p, float r) {
    const std::vector<unsigned char> &s = encoded[p].stream;
    return r == coded[p] ? As_String(s) : As_String(lossy_gray::cut(s.data(), s.size(), r));
  };
  for (size_t p = 0; p < planes; ++p) {
    group.plane_rates.push_back(chosen[p]);
    group.planes.push_back(cut_at(p, chosen[p]));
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

Clip_Group Encode_Group_At_Rate(const Clip_Format &f, const std::vector<Frame> &frames, const Encode_Settings &s,
                                std::vector<std::vector<Cut_Point>> *curves) {
  const bool shared = s.allocation == Allocation::shared && f.planes() > 1;
  return shared ? Shared_Group(f, frames, s.rate, s.smoothing, curves) : Uniform_Group(f, frames, s.rate, s.smoothing);
}

std::vector<Frame> Decode_Group(const Clip_Format &f, const std::vector<Stream_View> &streams, float group_rate,
                                const std::vector<float> &coded_rates, uint32_t number, int frames, float rate,
                                const lossy_gray::Decode_Limits &limits, uint64_t *bytes_read,
                                const lossy_gray::Reduction &reduction) {
  std::vector<float> plane_rates;
  // At the group's own rate each plane decodes at the rate it was coded at: its whole stream.
  for (int p = 0; p < f.planes(); ++p)
    plane_rates.push_back(Plane_Rate_At(f, p, frames, group_rate, coded_rates[static_cast<size_t>(p)], rate));
  return Decode_Planes(f, streams, plane_rates, number, frames, limits, bytes_read, reduction);
}

std::vector<Frame> Decode_Planes(const Clip_Format &f, const std::vector<Stream_View> &streams,
                                 const std::vector<float> &plane_rates, uint32_t number, int frames,
                                 const lossy_gray::Decode_Limits &limits, uint64_t *bytes_read,
                                 const lossy_gray::Reduction &reduction) {
  if (bytes_read != nullptr) *bytes_read = 0;
  const Clip_Format reduced = Reduced_Format(f, reduction);
  std::vector<Frame> out(static_cast<size_t>(Reduced_Frames(static_cast<uint64_t>(frames), reduction.frame_step)));
  for (Frame &frame : out) frame.planes.resize(static_cast<size_t>(f.planes()));
  auto reduced_side = [&](int side) { return (Coded_Side(side) + reduction.scale - 1) / reduction.scale; };
  for (int p = 0; p < f.planes(); ++p) {
    const Stream_View &stream = streams[static_cast<size_t>(p)];
    const float plane_rate = plane_rates[static_cast<size_t>(p)];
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

} // namespace lossy_gray::detail::lg_clip
