// The library's in-memory decode and header reading.
#include "coding_pipeline.h"

#include <memory>
#include <string>

#include "compressed_layout.h"
#include "low_band.h"
#include "stream_fetch.h"

namespace lossy_gray {
using namespace detail;

namespace {

// Builds a session on the heap and leaves it with its header read and checked but no coefficients
// decoded. The check follows the field reading and comes before any Decode_Volume, so a header
// refused under limits.max_samples ends the call there.
std::unique_ptr<dec_side::Coding_Session> Open(const unsigned char *data, size_t size, const Decode_Limits &limits) {
  auto s = std::make_unique<dec_side::Coding_Session>();
  s->data_file.open_memory(data, size);
  dec_side::Read_Header_Fields(*s);
  dec_side::Check_Header(*s, limits.max_samples);
  return s;
}

// Decodes the coefficients up to `rate`, then lets `reconstruct` turn the session's volume into frames.
template <class Reconstruct>
Decoded Decode_With(const unsigned char *data, size_t size, float rate, const Decode_Limits &limits,
                    Reconstruct reconstruct) {
  // A bad rate is refused before a session is allocated or the data looked at.
  Check_Rate(rate);
  return With_Memory_Failure([&] {
    auto s = Open(data, size, limits);
    dec_side::Decode_Volume(*s, rate);
    // Closing ends only the input: the header, the byte count and the volume are still taken from
    // the session below.
    s->data_file.close_file();
    Decoded d;
    d.header = dec_side::Header_Of(*s);
    d.bytes_used = s->data_file.bytes_used();
    // Last, because reconstruction may use up the volume: recover_frames leaves it holding no
    // pixels.
    reconstruct(s->image, &d.frames);
    return d;
  });
}

} // namespace

Decoded decode(const unsigned char *data, size_t size, float rate, const Decode_Limits &limits) {
  return Decode_With(data, size, rate, limits, [](Image_BW &image, Group *frames) { image.recover_frames(*frames); });
}

Decoded decode_reduced(const unsigned char *data, size_t size, float rate, const Reduction &reduction,
                       const Decode_Limits &limits) {
  // A negative level count marks a factor that is not a power of two. Both factors are tested
  // before Decode_With, so a bad one is reported ahead of a bad rate or header.
  const Skipped_Levels skipped{Levels_Of_Reduction(reduction.scale), Levels_Of_Reduction(reduction.frame_step)};
  if (skipped.spatial < 0) detail::Error(("a scale of " + std::to_string(reduction.scale) + " is not a power of two").c_str());
  if (skipped.temporal < 0)
    detail::Error(("a frame step of " + std::to_string(reduction.frame_step) + " is not a power of two").c_str());
  // The lambda runs before Decode_With returns, so skipped outlives the reference to it. The
  // reduction affects reconstruction alone; coefficients are decoded up to rate as for full-size
  // frames.
  return Decode_With(data, size, rate, limits, [&](Image_BW &image, Group *frames) {
    Store_Low_Band(Recover_Low_Band(image, skipped), image, skipped, frames);
  });
}

Header read_header(const unsigned char *data, size_t size, const Decode_Limits &limits) {
  // The temporary session lives until Header_Of has returned, and the lambda hands the header back
  // by value.
  return With_Memory_Failure([&] { return dec_side::Header_Of(*Open(data, size, limits)); });
}

// Multiplies in Extended and narrows to double once, at the end.
double Decoded::rate() const {
  const Image_Coord d{header.width, header.height, header.frames};
  return static_cast<double>(static_cast<Extended>(Rate_Multiplier(d)) * static_cast<Extended>(bytes_used));
}

} // namespace lossy_gray

namespace lossy_gray::detail {

// Decodes the coefficients but skips reconstruction, then returns the counter that decode reports
// as bytes_used.
long Stream_Bytes_Fetched(const unsigned char *data, size_t size, float rate, uint64_t max_samples) {
  return With_Memory_Failure([&] {
    auto s = lossy_gray::Open(data, size, lossy_gray::Decode_Limits{max_samples});
    dec_side::Decode_Volume(*s, rate);
    return s->data_file.bytes_used();
  });
}

} // namespace lossy_gray::detail
