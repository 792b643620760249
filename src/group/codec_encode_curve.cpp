// The encode with its distortion curve: the pass ends the coder logs, each given the error the
// coefficients' histogram predicts for it; a pass the budget cut short is read in proportion to the
// coefficients it got through.
#include "encode_curve.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "coding_pipeline.h"
#include "pass_distortion.h"

namespace lossy_gray::detail {

namespace {

// Share of pass `end` done when the budget stopped the run at `stop`, from where the last pass ended.
double Pass_Progress(const enc_side::Pass_Log &log, const Pass_Distortion &estimate, size_t end) {
  const enc_side::Pass_Mark &before = end == 0 ? log.start : log.ends[end - 1];
  double done, total;
  if (end % 2 == 0) { // sorting pass: coefficients found significant so far
    done = static_cast<double>(log.stop.significant - before.significant);
    total = static_cast<double>(estimate.found_in_sorting_pass(static_cast<int>(end / 2)));
  } else { // refinement pass: one bit per coefficient significant before its sorting pass
    done = static_cast<double>(log.stop.symbols - before.symbols);
    total = end >= 3 ? static_cast<double>(log.ends[end - 3].significant) : 0.0;
  }
  return total > 0 ? std::min(1.0, std::max(0.0, done / total)) : 1.0;
}

} // namespace

Curve_Encoded encode_with_curve(const Group &group, float rate, int smoothing, const Curve_Request &request) {
  Check_Encodable(group, rate);
  return With_Memory_Failure([&] {
    auto s = std::make_unique<enc_side::Coding_Session>();
    enc_side::Prepare_Group(*s, group, rate, smoothing);
    const Pass_Distortion estimate(s->image, {request.visible_width, request.visible_height, request.visible_frames},
                                   s->threshold_bits, smoothing);
    enc_side::Pass_Log log;
    if (request.stop_at_error > 0)
      for (size_t end = 0; end < estimate.pass_ends(); ++end)
        if (estimate.after(end) <= request.stop_at_error) {
          log.end_limit = end + 2;
          break;
        }
    s->pass_log = &log;
    Curve_Encoded out;
    out.stream = enc_side::Code_Prepared(*s);
    out.complete = log.stopped || log.ends.size() < log.end_limit;
    out.curve.push_back({log.start.bytes, estimate.before_coding()});
    for (size_t end = 0; end < log.ends.size() && end < estimate.pass_ends(); ++end)
      out.curve.push_back({log.ends[end].bytes, estimate.after(end)});
    const size_t partial = log.ends.size();
    if (log.stopped && partial < estimate.pass_ends() && log.stop.bytes > out.curve.back().bytes) {
      const double from = out.curve.back().squared_error;
      out.curve.push_back(
          {log.stop.bytes, from + Pass_Progress(log, estimate, partial) * (estimate.after(partial) - from)});
    }
    return out;
  });
}

double Error_At(const std::vector<Curve_Point> &curve, long bytes) {
  if (curve.empty()) return 0;
  if (bytes <= curve.front().bytes) return curve.front().squared_error;
  for (size_t i = 1; i < curve.size(); ++i)
    if (bytes <= curve[i].bytes) {
      const Curve_Point &a = curve[i - 1], &b = curve[i];
      const double t = static_cast<double>(bytes - a.bytes) / static_cast<double>(b.bytes - a.bytes);
      return a.squared_error + t * (b.squared_error - a.squared_error);
    }
  return curve.back().squared_error;
}

float Rate_For_Budget(long bytes, int width, int height) {
  if (byte_budget(0.0f, width, height) > bytes) return 0;
  float r = static_cast<float>((static_cast<double>(bytes) + 1.5) * 8.0 / (static_cast<double>(width) * height * group_frames));
  while (r > 0 && byte_budget(r, width, height) > bytes) r = std::nextafter(r, 0.0f);
  for (float up = std::nextafter(r, 1e30f); byte_budget(up, width, height) <= bytes; up = std::nextafter(r, 1e30f)) r = up;
  return r;
}

} // namespace lossy_gray::detail
