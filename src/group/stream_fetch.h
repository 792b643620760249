// How far into a compressed stream the decoder reads for a rate: it checks its byte budget only between
// coding steps, so it may fetch some bytes past the budget. A prefix at least this long decodes exactly
// as the whole stream does at that rate.
#ifndef LG_STREAM_FETCH_H
#define LG_STREAM_FETCH_H

#include <cstddef>
#include <cstdint>

namespace lossy_gray::detail {

// Bytes the decoder fetches from data[0 .. size) decoding at `rate` (without the inverse transform);
// throws lossy_gray::Error as decode does.
long Stream_Bytes_Fetched(const unsigned char *data, size_t size, float rate, uint64_t max_samples);

} // namespace lossy_gray::detail

#endif
