// Group encoding, decoding, cutting and the PSNR-target search over prefixes of one encode.
#include "group_coder.h"

#include <algorithm>

#include "clip_error.h"
#include "group_layout.h"
#include "quality.h"

namespace clip3d {

namespace {

// Codes one group of a clip by running the library once per plane and keeping the streams in plane
// order. Encoding, decoding and cutting all share the group's rate out through Plane_Rate, so a
// group needs the same frame count in each for the budgets to agree. A PSNR target adds a search
// that decodes prefixes of the one encode and ends in a cut.
const unsigned char *Bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

std::string As_String(const std::vector<unsigned char> &v) { return std::string(v.begin(), v.end()); }

// Bisection steps of the PSNR search: the rate found is within ceiling / 2^steps of the smallest.
constexpr int psnr_search_steps = 12;

double Mean_Psnr(const Video_Format &f, const std::vector<Frame> &original, const std::vector<Frame> &decoded) {
  Quality_Meter meter(f);
  for (size_t t = 0; t < original.size(); ++t) meter.add(original[t], decoded[t]);
  // The index one past the last plane holds the figure for all planes together.
  return meter.plane(meter.planes()).mean_psnr;
}

} // namespace

const char *Plane_Name(const Video_Format &f, int plane) {
  static const char *const names[] = {"Y", "U", "V"};
  return f.chroma == Chroma::mono ? "gray" : names[plane];
}

Clip_Group Encode_Group(const Video_Format &f, const std::vector<Frame> &frames, const Encode_Settings &s) {
  const int n = static_cast<int>(frames.size());
  Clip_Group group;
  group.rate = s.rate;
  for (int p = 0; p < f.planes(); ++p)
    group.planes.push_back(As_String(lossy_gray::encode(Plane_Group(f, p, frames), Plane_Rate(f, p, n, s.rate), s.smoothing)));
  if (s.psnr_target <= 0) return group;

  // Decoding is monotone enough in the rate for bisection: a longer prefix only refines.
  if (!(Mean_Psnr(f, frames, Decode_Group(f, group, 0, n, s.rate, {})) >= s.psnr_target)) return group;
  // high is always a rate that was seen to reach the target, and low is 0 or a rate that missed
  // it. From a ceiling of 8 the first try is 4, and 12 halvings leave a gap of 8 / 4096, about
  // 0.002.
  float low = 0, high = s.rate;
  for (int step = 0; step < psnr_search_steps; ++step) {
    const float middle = (low + high) / 2;
    if (Mean_Psnr(f, frames, Decode_Group(f, group, 0, n, middle, {})) >= s.psnr_target)
      high = middle;
    else
      low = middle;
  }
  // Cuts at high, since low may miss the target. The group then carries its own rate, which can be
  // below the clip's.
  return Cut_Group(f, group, n, high);
}

std::vector<Frame> Decode_Group(const Video_Format &f, const Clip_Group &group, uint32_t group_number, int frames,
                                float rate, const lossy_gray::Decode_Limits &limits, uint64_t *bytes_read) {
  // Groups can have rates of their own after a PSNR search: one cut to 1.5 and asked for 2 is
  // decoded at 1.5.
  const float r = std::min(rate, group.rate);
  if (bytes_read != nullptr) *bytes_read = 0;
  std::vector<Frame> out(static_cast<size_t>(frames));
  for (Frame &frame : out) frame.planes.resize(static_cast<size_t>(f.planes()));
  for (int p = 0; p < f.planes(); ++p) {
    const std::string &stream = group.planes[static_cast<size_t>(p)];
    try {
      const lossy_gray::Decoded d = lossy_gray::decode(Bytes(stream), stream.size(), Plane_Rate(f, p, frames, r), limits);
      // The stream states its own size, which must match the clip before the planes are cropped.
      // The error is thrown as a library error so that the catch below adds the group and plane.
      if (d.frames.width != Coded_Side(f.plane_width(p)) || d.frames.height != Coded_Side(f.plane_height(p)))
        throw lossy_gray::Error(lossy_gray::Error::Kind::failure, "stream size does not match the clip");
      Crop_Plane_Group(d.frames, f, p, &out);
      // The decoder's count is held to the stream's length, so the sum never exceeds the bytes
      // stored.
      if (bytes_read != nullptr) *bytes_read += static_cast<uint64_t>(std::min<long>(d.bytes_used, static_cast<long>(stream.size())));
    } catch (const lossy_gray::Error &e) {
      throw Clip_Error("group " + std::to_string(group_number) + ", plane " + Plane_Name(f, p) + ": " + e.what());
    }
  }
  return out;
}

Clip_Group Cut_Group(const Video_Format &f, const Clip_Group &group, int frames, float rate) {
  // Returns the group with its own rate, so a cut never raises the rate a group claims.
  if (rate >= group.rate) return group;
  Clip_Group cut;
  cut.rate = rate;
  for (int p = 0; p < f.planes(); ++p) {
    const std::string &stream = group.planes[static_cast<size_t>(p)];
    cut.planes.push_back(As_String(lossy_gray::cut(Bytes(stream), stream.size(), Plane_Rate(f, p, frames, rate))));
  }
  return cut;
}

} // namespace clip3d
