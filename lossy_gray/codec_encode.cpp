// The library's in-memory encode: a group of 16 frames to the bytes enc3d writes for them.
#include "coding_pipeline.h"

#include <memory>

namespace lossy_gray {

std::vector<unsigned char> encode(const Group &group, float rate, int smoothing) {
  return With_Memory_Failure([&] {
    // The session is large (model banks, stream state): it lives on the heap, one per call.
    auto s = std::make_unique<enc_side::Coding_Session>();
    return enc_side::Encode_Group(*s, group, rate, smoothing);
  });
}

} // namespace lossy_gray
