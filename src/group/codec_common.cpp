// The parts of the public interface that need neither side of the coder: groups, budgets and the
// per-frame comparison, the rate text.
#include "compressed_layout.h"
#include "extended_float.h"
#include "failure.h"
#include "large_blocks.h"
#include "sequence_compare.h"

namespace lossy_gray {
using namespace detail;

Group::Group(int w, int h, int bytes) : width(w), height(h), pel_bytes(bytes) {
  // From empty, every sample is a new one and so zero; the storage asks for huge pages first.
  Size_For_Overwrite(samples, static_cast<size_t>(w > 0 ? w : 0) * static_cast<size_t>(h > 0 ? h : 0) * group_frames);
}

long byte_budget(float rate, int width, int height) {
  return Byte_Budget(rate, Rate_Multiplier({width, height, group_frames}));
}

std::string rate_text(long bytes, int width, int height, int width_chars, int decimals) {
  const Extended rate =
      static_cast<Extended>(Rate_Multiplier({width, height, group_frames})) * static_cast<Extended>(bytes);
  return Fixed_Text(rate, width_chars, decimals);
}

Frame_Quality compare_frame(const Group &decoded, const Group &original, int frame, float peak) {
  if (decoded.width != original.width || decoded.height != original.height ||
      decoded.samples.size() != original.samples.size() || frame < 0 || frame >= group_frames ||
      decoded.samples.size() != static_cast<size_t>(decoded.width) * decoded.height * group_frames)
    detail::Error("cannot compare groups of different sizes");
  if (decoded.pel_bytes != original.pel_bytes) detail::Error("cannot compare groups of different depths");
  const size_t pixels = static_cast<size_t>(decoded.width) * static_cast<size_t>(decoded.height);
  return Frame_Quality_Of(Frame_MSE(decoded.frame(frame), original.frame(frame), pixels), peak * peak);
}

std::vector<Frame_Quality> compare(const Group &decoded, const Group &original, float peak) {
  std::vector<Frame_Quality> q;
  for (int f = 0; f < group_frames; ++f) q.push_back(compare_frame(decoded, original, f, peak));
  return q;
}

} // namespace lossy_gray
