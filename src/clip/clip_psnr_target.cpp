// The PSNR target's search over curve encodes, checked by decoding.
#include "clip_psnr_target.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "clip_layers.h"
#include "clip_layout.h"
#include "clip_plane_curves.h"
#include "clip_quality.h"

namespace lossy_gray::detail::lg_clip {

namespace {

// Decodes at most this many times per group; each corrects the estimate by what the last measured.
constexpr int checking_decodes = 4;
// A measured error this close below the target (0.1 dB) ends the search.
const double close_enough = std::pow(10.0, -0.1 / 10);
// The planes are coded on until their estimated MSE is this share of the target's: the fewest-bytes
// split may give a plane less error than the whole group has, and the estimate may be optimistic.
constexpr double luma_stop_share = 0.5, chroma_stop_share = 0.25;

struct Plane_Coding {
  lossy_gray::Group original;
  detail::Curve_Encoded encoded;
  float coded_rate = 0;
  long most_bytes = 0; // the largest budget the stream can be cut at
};

class Target_Search {
public:
  Target_Search(const Clip_Format &f, const std::vector<Frame> &frames, const Encode_Settings &s, uint32_t number)
      : f_(f), frames_(frames), s_(s), number_(number), n_(static_cast<int>(frames.size())),
        planes_(static_cast<size_t>(f.planes())), shared_(s.allocation == Allocation::shared && f.planes() > 1) {
    const double peak = f.max_value();
    target_mse_ = peak * peak / std::pow(10.0, s.psnr_target / 10);
  }

  Clip_Group run(Psnr_Outcome *outcome, std::vector<std::vector<Cut_Point>> *curves) {
    code_planes(true);
    Found found = search();
    if (!found.reached && !all_complete()) { // stopped short on an optimistic estimate: code to the ceiling
      code_planes(false);
      found = search();
    }
    if (!found.reached) { // the group as coding at the ceiling gives it (shared: the best split there)
      Encode_Settings plain = s_;
      plain.psnr_target = 0;
      found.group = Encode_Group_At_Rate(f_, frames_, plain, curves);
      found.frame_errors = frame_errors(found.group);
    } else if (curves != nullptr && shared_) {
      curves->clear();
      for (const Plane_Coding &c : coding_) curves->push_back(Cut_Points(c.encoded.curve));
    }
    if (outcome != nullptr) {
      outcome->frame_errors = found.frame_errors;
      outcome->reached = found.reached;
    }
    return found.group;
  }

private:
  struct Found {
    Clip_Group group;
    std::vector<double> frame_errors;
    long bytes = std::numeric_limits<long>::max();
    bool reached = false;
  };

  bool all_complete() const {
    for (const Plane_Coding &c : coding_)
      if (!c.encoded.complete) return false;
    return true;
  }

  // Luma first, stopped a pass past its share of the target; chroma up to the rate luma's stream
  // reaches (the uniform rule never asks for more), stopped likewise when shared.
  void code_planes(bool stop_early) {
    coding_.assign(planes_, Plane_Coding{});
    reach_ = s_.rate;
    for (size_t p = 0; p < planes_; ++p) {
      Plane_Coding &c = coding_[p];
      c.original = Plane_Group(f_, static_cast<int>(p), frames_);
      const double samples = static_cast<double>(f_.plane_samples(static_cast<int>(p))) * n_;
      const double share = p == 0 ? luma_stop_share : chroma_stop_share;
      const double stop = stop_early && (p == 0 || shared_) ? target_mse_ * share * samples : 0;
      c.coded_rate = std::min(Plane_Rate(f_, static_cast<int>(p), n_, s_.rate), Plane_Rate(f_, static_cast<int>(p), n_, reach_));
      c.encoded = Curve_Encode(f_, p, c.original, n_, c.coded_rate, s_.smoothing, stop);
      c.most_bytes = c.encoded.complete ? Plane_Budget(f_, p, c.coded_rate)
                                        : std::max(0L, c.encoded.curve.back().bytes - stream_overrun);
      if (p == 0 && !c.encoded.complete)
        reach_ = static_cast<float>(0.999 * s_.rate * static_cast<double>(c.most_bytes) /
                                   std::max(1L, Plane_Budget(f_, 0, c.coded_rate)));
    }
  }

  double estimate(const std::vector<long> &bytes) const {
    double e = 0;
    for (size_t p = 0; p < planes_; ++p) e += detail::Error_At(coding_[p].encoded.curve, bytes[p]);
    return e;
  }

  std::vector<long> uniform_bytes(double rate) const {
    std::vector<long> bytes(planes_);
    for (size_t p = 0; p < planes_; ++p)
      bytes[p] = std::min(coding_[p].most_bytes, Plane_Budget(f_, p, Plane_Rate(f_, static_cast<int>(p), n_, rate)));
    return bytes;
  }

  // The fewest bytes whose estimated error is at most `error` (the most there are when none is).
  std::vector<long> bytes_for(double error, double *group_rate) const {
    std::vector<std::vector<Cut_Point>> points;
    long least = 0, most = 0;
    for (size_t p = 0; p < planes_; ++p) {
      std::vector<Cut_Point> c = Cut_Points(coding_[p].encoded.curve);
      c.erase(std::remove_if(c.begin(), c.end(), [&](const Cut_Point &x) { return x.bytes > coding_[p].most_bytes; }), c.end());
      if (c.empty() || c.back().bytes < coding_[p].most_bytes)
        c.push_back({coding_[p].most_bytes, detail::Error_At(coding_[p].encoded.curve, coding_[p].most_bytes)});
      least += c.front().bytes;
      most += c.back().bytes;
      points.push_back(c);
    }
    double low = 0, high = 1; // share of the way from the least bytes to the most
    auto at = [&](double t) {
      if (!shared_) return uniform_bytes(reach_ * t);
      return Equal_Slope_Bytes(points, least + static_cast<long>(std::floor(t * static_cast<double>(most - least))));
    };
    std::vector<long> best = at(1);
    if (!(estimate(best) <= error)) {
      *group_rate = shared_ ? 0 : reach_;
      return best;
    }
    for (int step = 0; step < 40 && high - low > 1e-7; ++step) {
      const double middle = (low + high) / 2;
      const std::vector<long> b = at(middle);
      if (!b.empty() && estimate(b) <= error)
        high = middle, best = b;
      else
        low = middle;
    }
    *group_rate = shared_ ? 0 : reach_ * high;
    return best;
  }

  Clip_Group group_of(const std::vector<long> &bytes, double uniform_rate) const {
    Clip_Group g;
    long total = 0, ceiling = 0;
    for (size_t p = 0; p < planes_; ++p) {
      const Plane_Coding &c = coding_[p];
      const std::vector<unsigned char> &stream = c.encoded.stream;
      const bool whole = c.encoded.complete && bytes[p] >= Plane_Budget(f_, p, c.coded_rate);
      const float r = whole ? c.coded_rate
                            : uniform_rate > 0 ? Plane_Rate(f_, static_cast<int>(p), n_, uniform_rate)
                                               : Plane_Rate_For(f_, p, bytes[p]);
      g.plane_rates.push_back(r);
      g.planes.push_back(whole ? As_String(stream) : As_String(lossy_gray::cut(stream.data(), stream.size(), r)));
      total += Plane_Budget(f_, p, r);
      ceiling += Plane_Budget(f_, p, Plane_Rate(f_, static_cast<int>(p), n_, s_.rate));
    }
    // The uniform rule's rate, or (shared) the rate whose uniform budgets the planes' bytes add up to:
    // what reading at a lower rate scales each plane's share by.
    g.rate = uniform_rate > 0 ? static_cast<float>(uniform_rate)
                              : std::min(s_.rate, static_cast<float>(s_.rate * static_cast<double>(total) / std::max(1L, ceiling)));
    return g;
  }

  std::vector<double> frame_errors(const Clip_Group &g) const {
    const std::vector<Frame> decoded = Decode_Group(f_, g, number_, n_, g.rate);
    std::vector<double> errors;
    for (int t = 0; t < n_; ++t) {
      double e = 0;
      for (int p = 0; p < f_.planes(); ++p) {
        const std::vector<uint16_t> &a = frames_[static_cast<size_t>(t)].planes[static_cast<size_t>(p)];
        e += Squared_Error(a.data(), decoded[static_cast<size_t>(t)].planes[static_cast<size_t>(p)].data(), a.size());
      }
      errors.push_back(e);
    }
    return errors;
  }

  // Measured error over its allowance by the kind's measure (at most 1: the target is met).
  double over(const std::vector<double> &errors) const {
    const double frame_allowance = target_mse_ * static_cast<double>(f_.frame_samples());
    if (s_.psnr_kind == Psnr_Kind::each_frame) return *std::max_element(errors.begin(), errors.end()) / frame_allowance;
    double sum = 0;
    for (double e : errors) sum += e;
    return sum / (frame_allowance * n_);
  }

  Found search() const {
    Found best, last;
    double aim = target_mse_ * static_cast<double>(f_.frame_samples()) * n_; // estimated error aimed at
    for (int check = 0; check < checking_decodes; ++check) {
      double uniform_rate = 0;
      const std::vector<long> bytes = bytes_for(aim, &uniform_rate);
      last.group = group_of(bytes, uniform_rate);
      last.frame_errors = frame_errors(last.group);
      last.bytes = 0;
      for (const std::string &stream : last.group.planes) last.bytes += static_cast<long>(stream.size());
      const double ratio = over(last.frame_errors);
      last.reached = ratio <= 1;
      if (last.reached && last.bytes < best.bytes) best = last;
      if (last.reached && ratio >= close_enough) break;
      const bool at_most = bytes == bytes_for(0, &uniform_rate);
      if (!last.reached && at_most) break; // the most there is does not reach it
      // Aim the estimate where the real error should land: a little inside the target.
      aim *= std::sqrt(close_enough) / std::max(ratio, 1e-9);
    }
    return best.reached ? best : last;
  }

  const Clip_Format &f_;
  const std::vector<Frame> &frames_;
  const Encode_Settings &s_;
  uint32_t number_;
  int n_;
  size_t planes_;
  bool shared_;
  double target_mse_ = 0;
  std::vector<Plane_Coding> coding_;
  float reach_ = 0; // the group rate whose luma share the luma stream holds
};

} // namespace

Clip_Group Psnr_Group(const Clip_Format &f, const std::vector<Frame> &frames, const Encode_Settings &s,
                      uint32_t number, Psnr_Outcome *outcome, std::vector<std::vector<Cut_Point>> *curves) {
  return Target_Search(f, frames, s, number).run(outcome, curves);
}

double Psnr_Of(const Clip_Format &f, const std::vector<double> &frame_errors, Psnr_Kind kind) {
  return Frames_Psnr(frame_errors.data(), frame_errors.size(), static_cast<double>(f.frame_samples()), f.max_value(),
                     kind == Psnr_Kind::each_frame ? Psnr_Summary::worst : Psnr_Summary::of_mean);
}

Clip_Group Encode_Group(const Clip_Format &f, const std::vector<Frame> &frames, const Encode_Settings &s,
                        uint32_t number, Psnr_Outcome *outcome) {
  std::vector<std::vector<Cut_Point>> curves;
  std::vector<std::vector<Cut_Point>> *kept = s.layered ? &curves : nullptr;
  Clip_Group group = s.psnr_target > 0 ? Psnr_Group(f, frames, s, number, outcome, kept)
                                       : Encode_Group_At_Rate(f, frames, s, kept);
  if (s.layered) group.layers = Layers_Of(f, static_cast<int>(frames.size()), group.rate, group.planes, curves);
  return group;
}

} // namespace lossy_gray::detail::lg_clip
