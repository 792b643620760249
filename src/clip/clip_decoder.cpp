// Progressive reading of a clip: the rate each group's bytes allow, and decoding at it.
#include "clip_decoder.h"

#include <algorithm>

#include "clip_failure.h"
#include "clip_group_coding.h"
#include "clip_layers.h"
#include "clip_layout.h"
#include "clip_plane_curves.h"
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

// Probes of the decoder a plane cut short may take: a couple by the decoder's overrun, then halving.
constexpr int fit_rounds = 64;

// The highest rate (at most `ceiling`) at which decoding the plane fetches only the `have` bytes
// received: `budget_at` gives the plane's byte budget at a rate, `fetched_at` the bytes the decoder
// fetches at it (above `have` when it fails); -1 when not even the rate 0 does. Fetching grows with the
// budget, so the search narrows the budget between the largest known to fit and the smallest known not
// to: first down by what the decoder read past its budget (the usual answer), then by halves.
float Fitting_Rate(float ceiling, long have, const std::function<long(float)> &budget_at,
                   const std::function<long(float)> &fetched_at) {
  long fits = -2, fails = have; // a budget of `have` needs more than `have` bytes
  float fit_rate = -1;
  long next = have - 1;
  for (int round = 0; round < fit_rounds && fails - fits > 1; ++round) {
    // A budget never goes below -1, the rate 0's.
    const float rate = Largest_Float_Where(ceiling, [&](float r) { return budget_at(r) <= next; });
    const long budget = budget_at(rate);
    if (budget <= fits || budget >= fails) break; // no other rate lies between
    const long fetched = fetched_at(rate);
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

// Bytes the decoder fetches from a plane's `have` bytes at a plane rate (have + 1 when it fails there).
long Fetched(const Clip_Format &f, int plane, const unsigned char *stream, long have, float plane_rate) {
  try {
    return Stream_Bytes_Fetched(stream, static_cast<size_t>(have), plane_rate, Coded_Samples(f, plane));
  } catch (const lossy_gray::Error &) {
    return have + 1; // the header itself is not in yet, or is damaged
  }
}

} // namespace

float Prefix_Plane_Rate(const Clip_Format &f, int plane, const unsigned char *stream, size_t have, float coded_rate) {
  const long bytes = static_cast<long>(have);
  const size_t p = static_cast<size_t>(plane);
  return Fitting_Rate(
      coded_rate, bytes, [&](float r) { return Plane_Budget(f, p, r); },
      [&](float r) { return Fetched(f, plane, stream, bytes, r); });
}

void Clip_Decoder::set_limits(const Clip_Limits &limits) {
  reader_.set_limits(limits);
  if (ranges_) ranges_->set_limits(limits);
  limits_ = limits;
}

void Clip_Decoder::set_reduction(const lossy_gray::Reduction &reduction) {
  Check_Reduction(reduction.scale, reduction.frame_step);
  reduction_ = reduction;
}

const Clip_Source &Clip_Decoder::reader() const {
  if (ranges_) return *ranges_;
  return reader_;
}

void Clip_Decoder::feed(const unsigned char *data, size_t size) {
  if (ranges_) throw Invalid("this decoder is fed by ranges (lg_decoder_feed_at)");
  reader_.feed(data, size);
}

void Clip_Decoder::end() {
  if (ranges_) throw Invalid("a decoder fed by ranges has no end to feed");
  reader_.end();
}

void Clip_Decoder::set_file_size(uint64_t size) {
  if (ranges_) throw Invalid("the file size is already set");
  if (reader_.size() != 0) throw Invalid("this decoder is fed from the start (lg_decoder_feed)");
  ranges_ = std::make_unique<Range_Reader>(size, limits_);
}

void Clip_Decoder::feed_at(uint64_t offset, const unsigned char *data, size_t size) {
  if (!ranges_) throw Invalid("set the file size first (lg_decoder_set_file_size)");
  ranges_->feed_at(offset, data, size);
}

uint64_t Clip_Decoder::record_held(size_t index) const {
  if (ranges_) return ranges_->record_held(index);
  const Group_Entry &e = reader_.groups()[index];
  const uint64_t start = e.record_offset();
  return reader_.size() <= start ? 0 : std::min(reader_.size() - start, e.head_bytes + e.stream_bytes());
}

Group_State Clip_Decoder::state(size_t index) const {
  const Group_Entry &e = reader().groups()[index];
  if (e.checked) return e.damaged ? Group_State::damaged : Group_State::whole;
  return reader().held(index).size != 0 ? Group_State::partial : Group_State::missing;
}

float Clip_Decoder::plane_fit(size_t index, size_t plane, const std::string &bytes) const {
  const Group_Entry &e = reader().groups()[index];
  if (bytes.size() == e.sizes[plane]) return e.plane_rates[plane];
  const auto key = std::make_tuple(index, plane, static_cast<uint64_t>(bytes.size()));
  {
    const std::lock_guard<std::mutex> hold(plane_fits_lock_);
    const auto cached = plane_fits_.find(key);
    if (cached != plane_fits_.end()) return cached->second;
  }
  const float rate = Prefix_Plane_Rate(reader().clip().format, static_cast<int>(plane), Bytes(bytes), bytes.size(),
                                      e.plane_rates[plane]);
  const std::lock_guard<std::mutex> hold(plane_fits_lock_);
  plane_fits_[key] = rate;
  return rate;
}

float Clip_Decoder::rate_available(size_t index) const {
  const Group_Entry &e = reader().groups()[index];
  if (!e.head_read) return -1.0f;
  if (e.checked) return e.damaged ? -1.0f : e.rate;
  const Held_Bytes held = reader().held(index);
  const Clip_Format &f = reader().clip().format;
  if (e.layered()) return Rate_Of_Layer_Bytes(f, e.frames, Size_Of(e), held.size);
  std::vector<uint64_t> got;
  for (size_t p = 0; p < e.sizes.size(); ++p) {
    const uint64_t start = e.plane_offset(p);
    got.push_back(held.size <= start ? 0 : std::min<uint64_t>(e.sizes[p], held.size - start));
  }
  auto cached = fits_.find(index);
  if (cached != fits_.end() && cached->second.first == got) return cached->second.second;
  float rate = e.rate;
  for (int p = 0; p < f.planes() && rate >= 0; ++p) {
    const size_t i = static_cast<size_t>(p);
    if (got[i] == e.sizes[i]) continue;
    const long have = static_cast<long>(got[i]);
    const unsigned char *stream = held.data + e.plane_offset(i);
    // The group's rate gives each plane its share; the search runs over the group's rates.
    const float plane_rate = Fitting_Rate(
        rate, have, [&](float r) { return Plane_Budget_Of(f, e, p, r); },
        [&](float r) { return Fetched(f, p, stream, have, Plane_Rate_Of(f, e, p, r)); });
    rate = std::min(rate, plane_rate);
  }
  if (rate < 0) rate = -1.0f;
  fits_[index] = {got, rate};
  return rate;
}

Read_Outcome Clip_Decoder::read(uint64_t first, uint32_t count, double rate,
                                const std::function<void(uint64_t, const Frame &)> &put) const {
  const float asked = Reading_Rate(rate);
  if (!reader().has_header()) throw Clip_Failure(LG_ERROR_NEED_MORE_DATA, "the clip header has not arrived");
  const std::vector<Group_Entry> &groups = reader().groups();
  const Clip_File &clip = reader().clip();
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
    const bool more = !reader().finished() && (groups.empty() || groups.back().frames == 16);
    throw Clip_Failure(more ? LG_ERROR_NEED_MORE_DATA : LG_ERROR_INVALID_ARGUMENT,
                       "frame " + std::to_string(last) + (more ? " has not arrived" : " is beyond the end of the clip"));
  }
  // Each group's rate: the one asked, limited by its own and by its bytes.
  std::vector<float> rates;
  for (size_t g = g0; g <= g1; ++g) {
    const Group_Entry &e = groups[g];
    if (state(g) == Group_State::damaged)
      throw Corrupt("group " + std::to_string(e.number + 1) + " damaged (" + e.damage() + ")");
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
    const Held_Bytes held = reader().held(g0 + i);
    std::vector<Stream_View> views;
    if (e.layered()) {
      // The layer bytes the rate takes, each plane decoded at the rate its share of them allows.
      const uint64_t taken = Layer_Bytes_At(clip.format, e.frames, Size_Of(e), rates[i]);
      const std::vector<std::string> planes = Deinterleave_Layers(e.layers, held.data, std::min(taken, held.size));
      std::vector<float> plane_rates;
      for (size_t p = 0; p < planes.size(); ++p) {
        plane_rates.push_back(plane_fit(g0 + i, p, planes[p]));
        if (plane_rates.back() < 0)
          throw Corrupt("group " + std::to_string(e.number + 1) + ", plane " + Plane_Name(clip.format, static_cast<int>(p)) +
                        ": its first layer does not decode");
        views.push_back({Bytes(planes[p]), planes[p].size()});
      }
      decoded[i] = Decode_Planes(clip.format, views, plane_rates, e.number, e.frames, codec_limits, &bytes[i], reduction_);
      return;
    }
    for (size_t p = 0; p < e.sizes.size(); ++p) {
      const uint64_t start = e.plane_offset(p);
      const uint64_t got = held.size <= start ? 0 : std::min<uint64_t>(e.sizes[p], held.size - start);
      views.push_back({held.data + start, static_cast<size_t>(got)});
    }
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
