// The --fps option: its value and the source that reports it.
#include "frame_rate_option.h"

#include <cstdio>
#include <cstdlib>

#include "clip_error.h"

namespace clip3d {

namespace {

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
  Rate_Set_Source(std::unique_ptr<Frame_Source> inner, uint32_t num, uint32_t den)
      : inner_(std::move(inner)), format_(inner_->format()), metadata_(inner_->metadata()) {
    format_.rate_num = metadata_.rate_num = num;
    format_.rate_den = metadata_.rate_den = den;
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
  const Stream_Metadata carried = source->metadata();
  if (carried.has_frame_rate() && static_cast<uint64_t>(carried.rate_num) * den != static_cast<uint64_t>(num) * carried.rate_den)
    std::fprintf(stderr, "clip3d: note: %s: --fps %u/%u replaces the input's own %u/%u fps\n", shown_name.c_str(), num,
                 den, carried.rate_num, carried.rate_den);
  return std::make_unique<Rate_Set_Source>(std::move(source), num, den);
}

} // namespace clip3d
