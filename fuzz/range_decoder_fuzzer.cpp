// The decoder fed byte ranges on arbitrary bytes: the first byte sets the rate asked, the second seeds
// the order and cuts of the pieces, the rest is the file. A few rounds plan the ranges the rate needs
// (then a higher rate, and budgets per group), and feed them as a server might answer: in pieces out of
// order, some twice or overlapping, some at random offsets, and now and then a piece with a byte flipped
// (which must be refused as a changed file, or be found by the checksums). After each round every group
// is asked for its information, its size at the rate and its frames. Limits as a caller taking outside
// bytes would set them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_read.h"
#include "lossy_gray/lossy_gray.h"

namespace {

// A small generator of the piece order and sizes, from the seed byte.
class Pieces {
public:
  explicit Pieces(unsigned seed) : state_(seed * 2654435761u + 1) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

private:
  uint32_t state_;
};

void Feed(lg_decoder *d, const uint8_t *file, size_t size, const std::vector<lg_range> &ranges, Pieces *pick) {
  struct Piece {
    uint64_t offset, size;
  };
  std::vector<Piece> pieces;
  for (const lg_range &r : ranges) {
    if (r.offset > size || r.size > size - r.offset) continue; // never planned by a sound decoder
    for (uint64_t at = r.offset; at < r.offset + r.size;) {
      const uint64_t n = 1 + pick->next() % (r.offset + r.size - at);
      pieces.push_back({at, n});
      if (pick->next() % 4 == 0) pieces.push_back({at > 0 ? at - 1 : at, n});
      at += n;
    }
  }
  if (size > 0 && pick->next() % 2 == 0) {
    const uint64_t at = pick->next() % size;
    pieces.push_back({at, 1 + pick->next() % (size - at)});
  }
  for (size_t i = pieces.size(); i > 1; --i) std::swap(pieces[i - 1], pieces[pick->next() % i]);
  for (const Piece &p : pieces) {
    if (pick->next() % 16 == 0) {
      std::string flipped(reinterpret_cast<const char *>(file + p.offset), static_cast<size_t>(p.size));
      flipped[pick->next() % flipped.size()] ^= 0x04;
      lg_decoder_feed_at(d, p.offset, flipped.data(), flipped.size());
    } else {
      lg_decoder_feed_at(d, p.offset, file + p.offset, static_cast<size_t>(p.size));
    }
  }
}

std::vector<lg_range> Plan(lg_decoder *d, double rate, const std::vector<uint64_t> &budgets) {
  std::vector<lg_range> ranges(64);
  size_t needed = 0;
  const lg_status status =
      budgets.empty() ? lg_decoder_plan_rate(d, 0, 0, rate, ranges.data(), ranges.size(), &needed)
                      : lg_decoder_plan_budgets(d, 0, static_cast<uint32_t>(budgets.size()), budgets.data(), ranges.data(),
                                                ranges.size(), &needed);
  if (status != LG_OK) return {};
  ranges.resize(needed < ranges.size() ? needed : ranges.size());
  return ranges;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fuzz_Input in(data, size);
  const unsigned rate_byte = in.byte();
  Pieces pick(in.byte());
  const double rate = Fuzz_Rate(rate_byte);
  lg_decoder *d = Limited_Decoder();
  if (d == nullptr) return 0;
  lg_decoder_set_file_size(d, in.rest_size());
  // The trailer, header and index, then the groups at the rate, a higher one, and budgets.
  for (int round = 0; round < 5; ++round) {
    std::vector<uint64_t> budgets;
    if (round == 4) {
      lg_clip_info info;
      lg_clip_info_init(&info);
      if (lg_decoder_info(d, &info) == LG_OK)
        for (uint32_t g = 0; g < info.groups && g < 64; ++g) budgets.push_back(pick.next() % 4096);
    }
    Feed(d, in.rest(), in.rest_size(), Plan(d, round < 3 ? rate : rate * 2 + 0.5, budgets), &pick);
    if (round < 2) continue; // the costly decodes once the groups can be known
    lg_group_info group;
    lg_group_info_init(&group);
    for (uint32_t g = 0; lg_decoder_group_info(d, g, &group) == LG_OK; ++g) {
      uint64_t bytes = 0;
      lg_decoder_group_bytes(d, g, rate, &bytes);
    }
    Read_Every_Group(d, rate);
  }
  lg_decoder_destroy(d);
  return 0;
}
