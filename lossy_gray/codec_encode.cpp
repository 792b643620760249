// The library's in-memory encode: a group of 16 frames to the bytes enc3d writes for them.
#include "coding_pipeline.h"

#include <memory>

namespace lossy_gray {

std::vector<unsigned char> encode(const Group &group, float rate, int smoothing) {
  return With_Memory_Failure([&] {
    // The session is large (model banks, stream state): it lives on the heap, one per call.
    auto s = std::make_unique<enc_side::Coding_Session>();
    s->pel_bytes = group.pel_bytes;
    s->bit_rate = rate;
    s->smoothing = smoothing;
    enc_side::Set_Rate(*s, {group.width, group.height, group_frames});
    s->image.load(group);
    enc_side::Transform_Volume(*s);
    enc_side::Compute_Maxima(*s);
    s->data_file.open_memory();
    enc_side::Code_Volume(*s);
    s->data_file.close_memory();
    return s->data_file.take_bytes();
  });
}

} // namespace lossy_gray
