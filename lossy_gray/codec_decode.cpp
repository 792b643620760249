// The library's in-memory decode and header reading.
#include "coding_pipeline.h"

#include <memory>

#include "compressed_layout.h"
#include "stream_fetch.h"

namespace lossy_gray {

namespace {

Header Header_Of(const dec_side::Coding_Session &s) {
  Header h;
  h.width = s.dimension.x;
  h.height = s.dimension.y;
  h.frames = s.dimension.z;
  h.threshold_bits = s.threshold_bits;
  h.pel_bytes = s.pel_bytes;
  h.smoothing = s.smoothing;
  h.mean_shift = s.mean_shift;
  h.mean = s.mean;
  return h;
}

// Shared start of every decode and header read here. The fields must be read before they can be
// checked, and the sample limit is applied before Decode_Volume runs.
std::unique_ptr<dec_side::Coding_Session> Open(const unsigned char *data, size_t size, const Decode_Limits &limits) {
  auto s = std::make_unique<dec_side::Coding_Session>();
  s->data_file.open_memory(data, size);
  dec_side::Read_Header_Fields(*s);
  dec_side::Check_Header(*s, limits.max_samples);
  return s;
}

} // namespace

Decoded decode(const unsigned char *data, size_t size, float rate, const Decode_Limits &limits) {
  // Runs first, so a rejected rate never opens the stream.
  Check_Rate(rate);
  return With_Memory_Failure([&] {
    auto s = Open(data, size, limits);
    dec_side::Decode_Volume(*s, rate);
    s->data_file.close_file();
    // Must come before store(), which takes the frames from the recovered image.
    s->image.recover();
    Decoded d;
    d.header = Header_Of(*s);
    d.bytes_used = s->data_file.bytes_used();
    s->image.store(d.frames);
    return d;
  });
}

Header read_header(const unsigned char *data, size_t size, const Decode_Limits &limits) {
  // The temporary session lives until the full expression ends, so Header_Of can read it and
  // return a copy.
  return With_Memory_Failure([&] { return Header_Of(*Open(data, size, limits)); });
}

// Bits per pixel from the bytes used: 64 x 64 x 16 is 65536 pixels, the multiplier is 1/8192, and
// 4096 bytes give 0.5.
double Decoded::rate() const {
  const Image_Coord d{header.width, header.height, header.frames};
  return static_cast<double>(static_cast<long double>(Rate_Multiplier(d)) * static_cast<long double>(bytes_used));
}

} // namespace lossy_gray

// Decodes the volume as decode() does but skips recover() and store(), since only the byte count
// is returned.
long Stream_Bytes_Fetched(const unsigned char *data, size_t size, float rate, uint64_t max_samples) {
  return With_Memory_Failure([&] {
    auto s = lossy_gray::Open(data, size, lossy_gray::Decode_Limits{max_samples});
    dec_side::Decode_Volume(*s, rate);
    return s->data_file.bytes_used();
  });
}
