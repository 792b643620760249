// Progressive reading of a clip: the rate each group's bytes allow, and decoding at it.
#include "clip_decoder.h"

#include <algorithm>

#include "clip_failure.h"
#include "clip_group_coding.h"
#include "clip_layout.h"
#include "clip_rate.h"
#include "clip_reduction.h"
#include "stream_fetch.h"
#include "thread_pool.h"

namespace lossy_gray::detail::lg_clip {

namespace {

// The plane's rate when its group is read at `rate`, and the byte budget that gives its stream.
float Plane_Rate_Of(const Clip_Format &f, const Group_Entry &e, int plane, float rate) {
  return Plane_Rate_At(f, plane, e.frames, e.rate, e.plane_rates[static_cast<size_t>(plane)], rate);
}
long Plane_Budget_Of(const Clip_Format &f, const Group_Entry &e, int plane, float rate) {
  return lossy_gray::byte_budget(Plane_Rate_Of(f, e, plane, rate), Coded_Side(f.plane_width(plane)),
                                 Coded_Side(f.plane_height(plane)));
}

// The largest rate in [0, ceiling] whose plane budget is at most max_budget (a budget never goes below
// -1, the rate 0's).
float Largest_Rate_Within(const Clip_Format &f, const Group_Entry &e, int plane, float ceiling, long max_budget) {
  auto budget = [&](float rate) { return Plane_Budget_Of(f, e, plane, rate); };
  if (budget(ceiling) <= max_budget) return ceiling;
  // Bisection over the floats between 0 (within) and the ceiling (beyond).
  float low = 0, high = ceiling;
  while (true) {
    const float middle = low + (high - low) / 2;
    if (middle <= low || middle >= high) break;
    (budget(middle) <= max_budget ? low : high) = middle;
  }
  return low;
}

// Probes of the decoder a plane cut short may take: a couple by the decoder's overrun, then halving.
constexpr int fit_rounds = 64;

// The highest rate (at most `ceiling`) at which decoding the plane fetches only the `have` bytes
// received, by `fetched_at` (bytes the decoder fetches at a plane rate; above `have` when it fails);
// -1 when not even the rate 0 does. Fetching grows with the budget, so the search narrows the budget
// between the largest known to fit and the smallest known not to: first down by what the decoder read
// past its budget (the usual answer), then by halves.
float Fitting_Rate(const Clip_Format &f, const Group_Entry &e, int plane, float ceiling, long have,
                   const std::function<long(float)> &fetched_at) {
  long fits = -2, fails = have; // a budget of `have` needs more than `have` bytes
  float fit_rate = -1;
  long next = have - 1;
  for (int round = 0; round < fit_rounds && fails - fits > 1; ++round) {
    const float rate = Largest_Rate_Within(f, e, plane, ceiling, next);
    const long budget = Plane_Budget_Of(f, e, plane, rate);
    if (budget <= fits || budget >= fails) break; // no other rate lies between
    const long fetched = fetched_at(Plane_Rate_Of(f, e, plane, rate));
    if (fetched <= have) {
      fits = budget;
      fit_rate = rate;
      if (rate == ceiling) break;
    } else {
      fails = budget;
    }
    next = fetched > have && round < 2 ? budget - std::max(1L, fetched - have) : fits + (fails - fits) / 2;
  }
  return fit_rate;
}

} // namespace

void Clip_Decoder::set_limits(const Clip_Limits &limits) {
  reader_.set_limits(limits);
  limits_ = limits;
}

void Clip_Decoder::set_reduction(const lossy_gray::Reduction &reduction) {
  Check_Reduction(reduction.scale, reduction.frame_step);
  reduction_ = reduction;
}

Group_State Clip_Decoder::state(size_t index) const {
  const Group_Entry &e = reader_.groups()[index];
  if (e.checked) return e.damaged ? Group_State::damaged : Group_State::whole;
  for (uint64_t got : reader_.received(index))
    if (got != 0) return Group_State::partial;
  return Group_State::missing;
}

float Clip_Decoder::rate_available(size_t index) const {
  const Group_Entry &e = reader_.groups()[index];
  if (e.checked) return e.damaged ? -1.0f : e.rate;
  const std::vector<uint64_t> got = reader_.received(index);
  auto cached = fits_.find(index);
  if (cached != fits_.end() && cached->second.first == got) return cached->second.second;
  const Clip_Format &f = reader_.clip().format;
  float rate = e.rate;
  for (int p = 0; p < f.planes() && rate >= 0; ++p) {
    const size_t i = static_cast<size_t>(p);
    if (got[i] == e.sizes[i]) continue;
    const long have = static_cast<long>(got[i]);
    const unsigned char *stream = reader_.data() + e.offset + e.plane_offset(i);
    const float plane_rate = Fitting_Rate(f, e, p, rate, have, [&](float plane_rate_asked) {
      try {
        return Stream_Bytes_Fetched(stream, static_cast<size_t>(have), plane_rate_asked, Coded_Samples(f, p));
      } catch (const lossy_gray::Error &) {
        return have + 1; // the header itself is not in yet, or is damaged
      }
    });
    rate = std::min(rate, plane_rate);
  }
  if (rate < 0) rate = -1.0f;
  fits_[index] = {got, rate};
  return rate;
}

Read_Outcome Clip_Decoder::read(uint64_t first, uint32_t count, double rate,
                                const std::function<void(uint64_t, const Frame &)> &put) const {
  const float asked = Reading_Rate(rate);
  if (!reader_.has_header()) throw Clip_Failure(LG_ERROR_NEED_MORE_DATA, "the clip header has not arrived");
  const std::vector<Group_Entry> &groups = reader_.groups();
  const Clip_File &clip = reader_.clip();
  // Frames of the (reduced) clip per whole group, and those of a group.
  const uint64_t per_group = Reduced_Group_Frames(reduction_.frame_step);
  auto group_frames = [&](const Group_Entry &e) {
    return Reduced_Frames(static_cast<uint64_t>(e.frames), reduction_.frame_step);
  };
  const uint64_t file_first = uint64_t{clip.first_group} * per_group;
  if (count == 0) return {};
  if (first < file_first || first + count < first)
    throw Invalid("frame " + std::to_string(first) + " is not in this file");
  const uint64_t last = first + count - 1;
  const size_t g0 = static_cast<size_t>((first - file_first) / per_group),
               g1 = static_cast<size_t>((last - file_first) / per_group);
  if (g1 >= groups.size() || last >= uint64_t{groups[g1].number} * per_group + group_frames(groups[g1])) {
    const bool more = !reader_.finished() && (groups.empty() || groups.back().frames == 16);
    throw Clip_Failure(more ? LG_ERROR_NEED_MORE_DATA : LG_ERROR_INVALID_ARGUMENT,
                       "frame " + std::to_string(last) + (more ? " has not arrived" : " is beyond the end of the clip"));
  }
  // Each group's rate: the one asked, limited by its own and by its bytes.
  std::vector<float> rates;
  for (size_t g = g0; g <= g1; ++g) {
    const Group_Entry &e = groups[g];
    if (state(g) == Group_State::damaged)
      throw Corrupt("group " + std::to_string(e.number + 1) + " damaged (checksum mismatch)");
    const float available = rate_available(g);
    if (available < 0)
      throw Clip_Failure(LG_ERROR_NEED_MORE_DATA, "group " + std::to_string(e.number + 1) + " has not arrived far enough to decode");
    rates.push_back(std::min(asked, available));
  }
  lossy_gray::Decode_Limits codec_limits;
  codec_limits.max_samples = limits_.max_samples;
  std::vector<std::vector<Frame>> decoded(rates.size());
  std::vector<uint64_t> bytes(rates.size());
  Parallel_For(rates.size(), threads_ > 0 ? threads_ : Default_Threads(), [&](size_t i) {
    const Group_Entry &e = groups[g0 + i];
    const std::vector<uint64_t> got = reader_.received(g0 + i);
    std::vector<Stream_View> views;
    for (size_t p = 0; p < e.sizes.size(); ++p)
      views.push_back({reader_.data() + e.offset + e.plane_offset(p), static_cast<size_t>(got[p])});
    decoded[i] = Decode_Group(clip.format, views, e.rate, e.plane_rates, e.number, e.frames, rates[i], codec_limits,
                              &bytes[i], reduction_);
  });
  Read_Outcome outcome;
  // The rate asked stands for its float: reached at it, it is reported as asked, never above.
  outcome.rate_reached = std::min(rate, static_cast<double>(*std::min_element(rates.begin(), rates.end())));
  for (size_t i = 0; i < decoded.size(); ++i) {
    outcome.bytes_read += bytes[i];
    const uint64_t group_first = uint64_t{groups[g0 + i].number} * per_group;
    for (size_t t = 0; t < decoded[i].size(); ++t) {
      const uint64_t index = group_first + t;
      if (index >= first && index <= last) put(index, decoded[i][t]);
    }
  }
  return outcome;
}

} // namespace lossy_gray::detail::lg_clip
