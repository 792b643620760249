// The stages of one decode once the stream is open, shared by dec3d (which prints and times between
// them), the library's in-memory decode and the harnesses that decode in process.
#include "coding_pipeline.h"

#include "compressed_layout.h"

namespace lossy_gray::detail::CODING_SIDE {

void Read_Header_Fields(Coding_Session &s) {
  const Stream_Header h = Read_Stream_Header(s.data_file);
  s.dimension = h.dimension;
  s.threshold_bits = h.threshold_bits;
  s.pel_bytes = h.pel_bytes;
  s.smoothing = h.smoothing;
  s.mean_shift = h.mean_shift;
  s.mean = h.mean;
}

void Check_Header(Coding_Session &s, uint64_t max_samples) {
  const Image_Coord d = s.dimension;
  // enc3d cannot have written such a header: the file is damaged or cut. Nothing has been sized from it.
  if (d.x > Max_Frame_Side || d.y > Max_Frame_Side || d.z != lossy_gray::group_frames)
    Error("invalid < Decoder > file header");
  const uint64_t samples = static_cast<uint64_t>(d.x) * static_cast<uint64_t>(d.y) * static_cast<uint64_t>(d.z);
  if (max_samples != 0 && samples > max_samples) Error("< Decoder > file header declares more samples than allowed");
  s.rate_mult = Rate_Multiplier(d);
}

void Size_Volume(Coding_Session &s, int first_f, int last_f) {
  s.image.reset(s.dimension, s.pel_bytes, s.mean, s.mean_shift, first_f, last_f, s.smoothing);
  s.pyramid_dim = s.image.pyramid_dim();
}

void Size_For_Rate(Coding_Session &s, float rate) {
  s.bit_rate = rate;
  s.byte_budget = Byte_Budget(rate, s.rate_mult);
  Size_Volume(s, 1, lossy_gray::group_frames);
}

void Decode_Volume(Coding_Session &s, float rate) {
  Size_For_Rate(s, rate);
  s.Process_Image();
}

lossy_gray::Header Header_Of(const Coding_Session &s) {
  lossy_gray::Header h;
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

} // namespace lossy_gray::detail::CODING_SIDE
