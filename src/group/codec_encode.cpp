// The library's in-memory encode: a group of 16 frames to the bytes enc3d writes for them.
#include "coding_pipeline.h"

#include <memory>
#include <string>

#include "failure.h"

namespace lossy_gray::detail {

void Check_Encodable(const lossy_gray::Group &group, float rate) {
  using lossy_gray::min_side;
  Check_Rate(rate);
  if (group.width < min_side || group.height < min_side)
    detail::Error(("a group of " + std::to_string(group.width) + "x" + std::to_string(group.height) +
             " is below the smallest side the coder takes, " + std::to_string(min_side) +
             " (clips pad smaller frames: see lossy_gray.h)").c_str());
  const unsigned largest = group.pel_bytes == 1 ? 255u : 65535u;
  for (uint16_t v : group.samples)
    if (v > largest)
      detail::Error(("sample " + std::to_string(v) + " is above " + std::to_string(largest) + ", the largest of " +
               std::to_string(group.pel_bytes) + " byte per pixel").c_str());
}

} // namespace lossy_gray::detail

namespace lossy_gray {
using namespace detail;

std::vector<unsigned char> encode(const Group &group, float rate, int smoothing) {
  Check_Encodable(group, rate);
  return With_Memory_Failure([&] {
    // The session is large (model banks, stream state): it lives on the heap, one per call.
    auto s = std::make_unique<enc_side::Coding_Session>();
    return enc_side::Encode_Group(*s, group, rate, smoothing);
  });
}

} // namespace lossy_gray
