// Group encoding, decoding, cutting and the PSNR-target search over prefixes of one encode.
#include "clip_group_coding.h"

#include <algorithm>

#include "clip_failure.h"
#include "clip_layout.h"
#include "clip_quality.h"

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

} // namespace

Clip_Group Encode_Group(const Clip_Format &f, const std::vector<Frame> &frames, const Encode_Settings &s,
                        uint32_t number) {
  const int n = static_cast<int>(frames.size());
  Clip_Group group;
  group.rate = s.rate;
  for (int p = 0; p < f.planes(); ++p) {
    group.plane_rates.push_back(Plane_Rate(f, p, n, s.rate));
    group.planes.push_back(As_String(lossy_gray::encode(Plane_Group(f, p, frames), group.plane_rates.back(), s.smoothing)));
  }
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
                                const lossy_gray::Decode_Limits &limits, uint64_t *bytes_read) {
  if (bytes_read != nullptr) *bytes_read = 0;
  std::vector<Frame> out(static_cast<size_t>(frames));
  for (Frame &frame : out) frame.planes.resize(static_cast<size_t>(f.planes()));
  for (int p = 0; p < f.planes(); ++p) {
    const Stream_View &stream = streams[static_cast<size_t>(p)];
    // At the group's own rate each plane decodes at the rate it was coded at: its whole stream.
    const float plane_rate = rate >= group_rate ? coded_rates[static_cast<size_t>(p)] : Plane_Rate(f, p, frames, rate);
    // A stream may not declare more than the clip says its plane holds: nothing larger is allocated.
    lossy_gray::Decode_Limits plane_limits = limits;
    const uint64_t declared = Coded_Samples(f, p);
    if (plane_limits.max_samples == 0 || plane_limits.max_samples > declared) plane_limits.max_samples = declared;
    try {
      const lossy_gray::Decoded d = lossy_gray::decode(stream.data, stream.size, plane_rate, plane_limits);
      if (d.frames.width != Coded_Side(f.plane_width(p)) || d.frames.height != Coded_Side(f.plane_height(p)))
        throw lossy_gray::Error(lossy_gray::Error::Kind::failure, "stream size does not match the clip");
      Crop_Plane_Group(d.frames, f, p, &out);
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
    cut.plane_rates.push_back(Plane_Rate(f, p, frames, rate));
    cut.planes.push_back(As_String(lossy_gray::cut(Bytes(stream), stream.size(), cut.plane_rates.back(), limits)));
  }
  return cut;
}

} // namespace lg_clip
