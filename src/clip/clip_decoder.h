// A clip decoded from bytes as they arrive (or from a whole file fed at once): what the clip holds,
// group by group how far its bytes go and the rate they allow, and frames decoded at any rate up to
// that, exactly as a decode of the whole file at the same rate gives them.
#ifndef LG_CLIP_DECODER_H
#define LG_CLIP_DECODER_H

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "clip_reader.h"
#include "lossy_gray/codec.h"

namespace lossy_gray::detail::lg_clip {

enum class Group_State { whole, partial, damaged, missing };

struct Read_Outcome {
  double rate_reached = 0;
  uint64_t bytes_read = 0;
};

class Clip_Decoder {
public:
  void set_limits(const Clip_Limits &limits);
  void set_threads(int threads) { threads_ = threads; }
  void feed(const unsigned char *data, size_t size) { reader_.feed(data, size); }
  void end() { reader_.end(); }
  const Clip_Reader &reader() const { return reader_; }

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
  Clip_Reader reader_;
  Clip_Limits limits_;
  int threads_ = 0;
  lossy_gray::Reduction reduction_;
  // rate_available's last answer for each group and the bytes it had then.
  mutable std::map<size_t, std::pair<std::vector<uint64_t>, float>> fits_;
};

} // namespace lossy_gray::detail::lg_clip

#endif
