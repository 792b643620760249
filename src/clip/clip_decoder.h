// A clip decoded from bytes as they arrive (or from a whole file fed at once, or byte ranges fed at
// their offsets): what the clip holds, group by group how far its bytes go and the rate they allow, and
// frames decoded at any rate up to that, exactly as a decode of the whole file at the same rate gives
// them.
#ifndef LG_CLIP_DECODER_H
#define LG_CLIP_DECODER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "clip_range_reader.h"
#include "clip_reader.h"
#include "lossy_gray/codec.h"

namespace lossy_gray::detail::lg_clip {

enum class Group_State { whole, partial, damaged, missing };

struct Read_Outcome {
  double rate_reached = 0;
  uint64_t bytes_read = 0;
};

// The highest rate (at most coded_rate) at which plane `plane` decodes from the first `have` bytes of its
// stream without fetching past them; -1 when it does not decode from them at all.
float Prefix_Plane_Rate(const Clip_Format &f, int plane, const unsigned char *stream, size_t have, float coded_rate);

class Clip_Decoder {
public:
  void set_limits(const Clip_Limits &limits);
  void set_threads(int threads) { threads_ = threads; }
  // Bytes from the start of the file, as they come; or (after set_file_size) ranges at their offsets.
  void feed(const unsigned char *data, size_t size);
  void end();
  void set_file_size(uint64_t size);
  void feed_at(uint64_t offset, const unsigned char *data, size_t size);
  // The reader of ranges (nullptr until set_file_size).
  const Range_Reader *ranges() const { return ranges_.get(); }
  const Clip_Source &reader() const;
  // Bytes of group i's record held from its start on.
  uint64_t record_held(size_t index) const;

  Group_State state(size_t index) const;
  // The highest rate (at most the group's own) whose decoding takes only bytes received; -1 when the
  // group cannot be decoded yet (or is damaged).
  float rate_available(size_t index) const;
  // Decoding at a reduced size and frame rate (checked: Check_Reduction): from then on frames are
  // Reduced_Format's and counted in the reduced clip, whose group n holds frames n x 16 / frame_step on.
  void set_reduction(const lossy_gray::Reduction &reduction);
  const lossy_gray::Reduction &reduction() const { return reduction_; }
  // Frames first .. first + count - 1 of the whole (reduced) clip, each handed to `put` with its index,
  // every group at min(rate, what its bytes allow). Throws Clip_Failure.
  Read_Outcome read(uint64_t first, uint32_t count, double rate,
                    const std::function<void(uint64_t, const Frame &)> &put) const;

private:
  // The rate plane p of a version 3 group decodes at from `bytes` of its stream (its coded rate when they
  // are all of it); -1 when it cannot decode from them.
  float plane_fit(size_t index, size_t plane, const std::string &bytes) const;

  Clip_Reader reader_;
  std::unique_ptr<Range_Reader> ranges_;
  Clip_Limits limits_;
  int threads_ = 0;
  lossy_gray::Reduction reduction_;
  // rate_available's last answer for each group and the bytes it had then.
  mutable std::map<size_t, std::pair<std::vector<uint64_t>, float>> fits_;
  // plane_fit's answers by group, plane and bytes (groups are read on several threads at once).
  mutable std::map<std::tuple<size_t, size_t, uint64_t>, float> plane_fits_;
  mutable std::mutex plane_fits_lock_;
};

} // namespace lossy_gray::detail::lg_clip

#endif
