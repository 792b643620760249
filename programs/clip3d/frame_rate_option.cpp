// The --fps option: its value and the source that reports it.
#include "frame_rate_option.h"

#include <cstdlib>

#include "clip_error.h"
#include "notes.h"

namespace clip3d {

namespace {

// Accepts digits alone, so signs, spaces and an empty part fail. Ten digits cannot overflow a long
// long, which leaves the range test to turn down values above 2147483647. The output is written
// only on success.
bool Parse_Part(const std::string &text, uint32_t *value) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v < 1 || v > 0x7fffffff) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// Another source's frames, format and metadata, with its frame rate replaced.
class Rate_Set_Source : public Frame_Source {
public:
  // inner_ has to be declared before format_ and metadata_, because members are initialised in
  // declaration order and both of those are read from it.
  Rate_Set_Source(std::unique_ptr<Frame_Source> inner, uint32_t num, uint32_t den)
      : inner_(std::move(inner)), format_(inner_->format()), metadata_(inner_->metadata()) {
    // The rate is held both in the format and in the metadata; both are set so that a consumer of
    // either sees the same one.
    format_.rate_num = metadata_.rate_num = num;
    format_.rate_den = metadata_.rate_den = den;
    metadata_.timestamps.clear(); // the frames are evenly spaced at the rate given
  }
  const Video_Format &format() const override { return format_; }
  bool next(Frame &frame) override { return inner_->next(frame); }
  long total_frames() const override { return inner_->total_frames(); }
  Stream_Metadata metadata() const override { return metadata_; }

private:
  std::unique_ptr<Frame_Source> inner_;
  Video_Format format_;
  Stream_Metadata metadata_;
};

} // namespace

// Without a slash the whole text is the numerator and the denominator stays 1. "25/" fails on its
// empty second part, and "30/1/2" on the slash left in it. The fraction is kept as typed, not
// reduced.
void Parse_Frame_Rate(const std::string &text, uint32_t *num, uint32_t *den) {
  const size_t slash = text.find('/');
  *den = 1;
  const bool ok = Parse_Part(text.substr(0, slash), num) &&
                  (slash == std::string::npos || Parse_Part(text.substr(slash + 1), den));
  if (!ok) throw Usage_Error("--fps '" + text + "' is not a frame rate like 25 or 30000/1001");
}

std::unique_ptr<Frame_Source> With_Fps_Option(const Arguments &a, std::unique_ptr<Frame_Source> source,
                                              const std::string &shown_name) {
  if (!a.has("fps")) return source;
  uint32_t num, den;
  Parse_Frame_Rate(a.text("fps"), &num, &den);
  // Read before the source is moved into the wrapper below.
  const Stream_Metadata carried = source->metadata();
  // Cross-multiplying compares the fractions exactly, in 64 bits so that the products are not cut
  // short. 60000/2002 equals 30000/1001 (both products are 60060000), so no note appears.
  if (carried.has_frame_rate() && static_cast<uint64_t>(carried.rate_num) * den != static_cast<uint64_t>(num) * carried.rate_den)
    Note(shown_name, "--fps " + std::to_string(num) + "/" + std::to_string(den) + " replaces the input's own " +
                         std::to_string(carried.rate_num) + "/" + std::to_string(carried.rate_den) + " fps");
  // Wraps the source even when the rates agree, so giving --fps always drops kept timestamps.
  return std::make_unique<Rate_Set_Source>(std::move(source), num, den);
}

// Without the option the mode is cfr; the words must match exactly, including case.
Frame_Timing Timing_From(const Arguments &a) {
  const std::string mode = a.has("fps-mode") ? a.text("fps-mode") : "cfr";
  if (mode == "cfr") return Frame_Timing::constant_rate;
  if (mode == "passthrough") return Frame_Timing::as_decoded;
  throw Usage_Error("--fps-mode '" + mode + "' is not cfr or passthrough");
}

} // namespace clip3d
