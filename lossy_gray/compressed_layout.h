// The compressed file's header fields and the byte-budget rule that both programs share.
// (Skeleton: to be filled in with the header writer/reader and budget rule.)
#ifndef LG_COMPRESSED_LAYOUT_H
#define LG_COMPRESSED_LAYOUT_H

#include "aritcode.h"
#include "image_bw3D.h"

// The ten header fields.
struct Stream_Header {
  Image_Coord dimension; // width, height, frames
  int threshold_bits;
  int pel_bytes;
  int smoothing;
  int mean_shift;
  int mean;
};

void Write_Stream_Header(Encoder &stream, const Stream_Header &h);
Stream_Header Read_Stream_Header(Decoder &stream);

// 8 / (x y z), formed in extended precision and stored as float.
float Rate_Multiplier(Image_Coord d);
// (rate / rate_mult, in extended precision, truncated) - 1; limited to the largest 32-bit value.
long Byte_Budget(float rate, float rate_mult);

#endif
