// A clip file on a server read through the library's range planning: the file's last bytes first
// (the trailer, which tells its length), then the header and index they point to, then for each group
// the one range a read at the asked rate takes -- never a byte the decoder already holds.
#include <algorithm>
#include <cstdio>

#include "clip_error.h"
#include "clip_library.h"
#include "group_state.h"

namespace clip3d {

namespace {

// Rounds of planning and fetching before a plan that keeps naming ranges is taken as a fault (the
// trailer, then the header and index, then the groups' ranges take three).
constexpr int most_rounds = 8;

} // namespace

Clip_Decoder::Clip_Decoder(std::unique_ptr<Url_File> file, const std::string &name, Incomplete incomplete)
    : name_(name), file_(std::move(file)), incomplete_(incomplete) {
  if (lg_decoder_create(&decoder_) != LG_OK) throw std::bad_alloc();
  handle_.reset(decoder_);
  std::string tail = file_->read_tail(LG_TRAILER_BYTES);
  Check(lg_decoder_set_file_size(decoder_, file_->size()), name_, decoder_);
  Check(lg_decoder_feed_at(decoder_, file_->size() - tail.size(), tail.data(), tail.size()), name_, decoder_);
  pieces_.emplace_back(file_->size() - tail.size(), std::move(tail));
  // The header and index, which the plan names alone while they are missing: until the index is in,
  // no group's size is known.
  uint64_t group_bytes = 0;
  fetch([&](lg_range *ranges, size_t capacity, size_t *needed) {
    if (lg_decoder_group_bytes(decoder_, 0, LG_RATE_ALL, &group_bytes) == LG_OK) {
      *needed = 0;
      return LG_OK;
    }
    return lg_decoder_plan_rate(decoder_, 0, 0, LG_RATE_ALL, ranges, capacity, needed);
  });
  load_info();
}

void Clip_Decoder::fetch(const std::function<lg_status(lg_range *, size_t, size_t *)> &plan) {
  if (!remote()) return;
  for (int round = 0;; ++round) {
    size_t needed = 0;
    Check(plan(nullptr, 0, &needed), name_, decoder_);
    if (needed == 0) return;
    if (round == most_rounds) throw File_Error(name_, "the library keeps asking for more of its bytes");
    std::vector<lg_range> ranges(needed);
    Check(plan(ranges.data(), ranges.size(), &needed), name_, decoder_);
    ranges.resize(std::min(needed, ranges.size()));
    for (const lg_range &r : ranges) {
      std::string piece = file_->read(r.offset, r.size);
      Check(lg_decoder_feed_at(decoder_, r.offset, piece.data(), piece.size()), name_, decoder_);
      pieces_.emplace_back(r.offset, std::move(piece));
      remote_bytes_.clear();
    }
  }
  // What came is checked as it is fed; a group it shows damaged is refused as a damaged local file is.
  if (incomplete_ == Incomplete::refused)
    for (uint32_t i = 0; i < info_.groups; ++i) {
      const lg_group_info g = group(i);
      if (g.state == LG_GROUP_DAMAGED) throw File_Error(name_, Group_Name(g) + " is " + State_Text(g));
    }
}

void Clip_Decoder::fetch_rate(double rate) {
  fetch([&](lg_range *ranges, size_t capacity, size_t *needed) {
    return lg_decoder_plan_rate(decoder_, 0, 0, rate, ranges, capacity, needed);
  });
}

void Clip_Decoder::fetch_heads() {
  const std::vector<uint64_t> none(info_.groups, 0);
  if (none.empty()) return;
  fetch([&](lg_range *ranges, size_t capacity, size_t *needed) {
    return lg_decoder_plan_budgets(decoder_, 0, info_.groups, none.data(), ranges, capacity, needed);
  });
}

const std::string &Clip_Decoder::bytes() const {
  if (!remote()) return bytes_;
  if (remote_bytes_.empty()) {
    remote_bytes_.assign(file_->size(), '\0');
    for (const auto &piece : pieces_) remote_bytes_.replace(piece.first, piece.second.size(), piece.second);
  }
  return remote_bytes_;
}

uint64_t Clip_Decoder::file_size() const { return remote() ? file_->size() : bytes_.size(); }

std::string Clip_Decoder::fetched_text() const {
  if (!remote()) return "";
  const double share = file_->size() > 0 ? 100.0 * static_cast<double>(file_->bytes_received()) /
                                               static_cast<double>(file_->size())
                                         : 0;
  char line[128];
  std::snprintf(line, sizeof line, "fetched %llu bytes (%.1f%% of the file's %llu) in %llu request%s",
                static_cast<unsigned long long>(file_->bytes_received()), share,
                static_cast<unsigned long long>(file_->size()), static_cast<unsigned long long>(file_->requests()),
                file_->requests() == 1 ? "" : "s");
  return std::string(line) + (file_->whole_file_held() ? " (the server ignores byte ranges: the whole file came)" : "") +
         " from " + name_;
}

} // namespace clip3d
