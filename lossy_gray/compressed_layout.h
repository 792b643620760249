// The compressed file's ten header fields and the byte-budget rule that both programs share.
#ifndef LG_COMPRESSED_LAYOUT_H
#define LG_COMPRESSED_LAYOUT_H

#include "aritcode.h"
#include "image_bw3D.h"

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

// Codes the ten fields, each one symbol of code_bits, in file order.
void Write_Stream_Header(Encoder &stream, const Stream_Header &h);
// Decodes the ten fields in file order. Values are returned as read; checking them is the caller's job.
Stream_Header Read_Stream_Header(Decoder &stream);

// 8 / (x y z), formed in extended precision and stored as float: the bits per pixel of one output byte.
float Rate_Multiplier(Image_Coord d);

// The byte count at which coding stops: (rate / rate_mult, in extended precision, truncated toward
// zero) - 1. Returns a value inside the signed 32-bit range: a larger one is limited to the largest
// (the whole sequence is then coded), a smaller one to the smallest, and a rate that is not a number
// gives -1, as a rate without a number does.
long Byte_Budget(float rate, float rate_mult);

#endif
