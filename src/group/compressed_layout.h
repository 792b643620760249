// The compressed file's ten header fields and the byte-budget rule that both programs share.
#ifndef LG_COMPRESSED_LAYOUT_H
#define LG_COMPRESSED_LAYOUT_H

#include "arithmetic_coder.h"
#include "volume.h"

namespace lossy_gray::detail {

// The ten header fields, as the encoder writes them and the decoder rebuilds them. The stored widths
// are 6+8 bits for x and y, 8 for z, 5, 1, 3, 4 and 10 for the rest; higher bits are dropped on writing.
struct Stream_Header {
  Image_Coord dimension; // width, height, frames
  int threshold_bits;    // exponent of the first bit-plane, 0 to 31
  int pel_bytes;         // 1 or 2 (written as pel_bytes - 1)
  int smoothing;         // 0 to 7
  int mean_shift;        // 0 to 15
  int mean;              // 0 to 1000
};

// enc3d refuses wider or higher frames; a header beyond it comes from a damaged file.
constexpr int Max_Frame_Side = 8192;

// Number of header bits: they stand in the file as plain bits right after the framing byte.
constexpr int Stream_Header_Bits = 59;

} // namespace lossy_gray::detail

namespace lossy_gray::detail::stream_header_fields {
// Field widths in file order.
constexpr int High_Bits = 6;   // x >> 8, y >> 8
constexpr int Low_Bits = 8;    // x & 255, y & 255, z & 255
constexpr int Plane_Bits = 5;  // threshold_bits
constexpr int Bytes_Bits = 1;  // pel_bytes - 1
constexpr int Smooth_Bits = 3; // smoothing
constexpr int Shift_Bits = 4;  // mean_shift
constexpr int Mean_Bits = 10;  // mean

static_assert(2 * High_Bits + 3 * Low_Bits + Plane_Bits + Bytes_Bits + Smooth_Bits + Shift_Bits +
                      Mean_Bits ==
                  Stream_Header_Bits,
              "header field widths must add up to the header size");

} // namespace lossy_gray::detail::stream_header_fields

namespace lossy_gray::detail {

// Codes the ten fields, each one symbol of code_bits, in file order.
void Write_Stream_Header(Encoder &stream, const Stream_Header &h);

// Decodes the ten fields in file order from a Decoder (or any stream with its decode_bits). Values are
// returned as read; checking them is the caller's job.
template <class Stream> Stream_Header Read_Stream_Header(Stream &stream) {
  using namespace stream_header_fields;
  // Sequenced statements: the fields must be taken from the stream in file order.
  Stream_Header h;
  h.dimension.x = stream.decode_bits(High_Bits) << 8;
  h.dimension.y = stream.decode_bits(High_Bits) << 8;
  h.dimension.x += stream.decode_bits(Low_Bits);
  h.dimension.y += stream.decode_bits(Low_Bits);
  h.dimension.z = stream.decode_bits(Low_Bits);
  h.threshold_bits = stream.decode_bits(Plane_Bits);
  h.pel_bytes = stream.decode_bits(Bytes_Bits) + 1;
  h.smoothing = stream.decode_bits(Smooth_Bits);
  h.mean_shift = stream.decode_bits(Shift_Bits);
  h.mean = stream.decode_bits(Mean_Bits);
  return h;
}

// 8 / (x y z), formed in extended precision and stored as float: the bits per pixel of one output byte.
float Rate_Multiplier(Image_Coord d);

// The byte count at which coding stops: (rate / rate_mult, in extended precision, truncated toward
// zero) - 1. Returns a value inside the signed 32-bit range: a larger one is limited to the largest
// (the whole sequence is then coded), a smaller one to the smallest, and a rate that is not a number
// gives -1, as a rate without a number does.
long Byte_Budget(float rate, float rate_mult);

} // namespace lossy_gray::detail

#endif
