// The library's cut: a compressed file brought down to a lower rate by recoding its decisions, byte for
// byte the file an encode at that rate writes.
#include "coding_pipeline.h"

#include <memory>

#include "compressed_layout.h"

namespace lossy_gray {
using namespace detail;

std::vector<unsigned char> cut(const unsigned char *data, size_t size, float rate, const Decode_Limits &limits) {
  Check_Rate(rate);
  return With_Memory_Failure([&] {
    auto s = std::make_unique<CODING_SIDE::Coding_Session>();
    s->data_file.open_memory(data, size);
    CODING_SIDE::Read_Header_Fields(*s);
    CODING_SIDE::Check_Header(*s, limits.max_samples);
    s->bit_rate = rate;
    s->byte_budget = Byte_Budget(rate, s->rate_mult);
    // A budget that the file's last byte but one already reaches leaves it as it is: coding at the
    // file's own rate stopped there, and a higher rate has no more decisions in this file to give.
    if (s->byte_budget >= static_cast<long>(size) - 1) return std::vector<unsigned char>(data, data + size);
    CODING_SIDE::Size_Volume(*s, 1, group_frames);
    s->Process_Image();
    return s->data_file.finish();
  });
}

} // namespace lossy_gray
