// The stages of one encode after the pixels are in the session's volume, shared by enc3d (which prints
// and times between them) and the library's in-memory encode.
#include "coding_pipeline.h"

#include <algorithm>

#include "compressed_layout.h"

namespace lossy_gray::detail::CODING_SIDE {

// Needs bit_rate set beforehand, because the byte budget is worked out from it here. For 256 x 256
// x 16 samples, rate_mult is 8 / 1048576, so a rate of 0.5 gives 65536 - 1 = 65535 bytes.
void Set_Rate(Coding_Session &s, Image_Coord d) {
  s.dimension = d;
  s.rate_mult = Rate_Multiplier(d);
  // A side of exactly Max_Frame_Side still passes, which matches the decoder's own header check.
  if (std::max(d.x, d.y) > Max_Frame_Side) Error("Image is too large!");
  s.byte_budget = Byte_Budget(s.bit_rate, s.rate_mult);
}

void Transform_Volume(Coding_Session &s) {
  s.image.transform(s.smoothing);
  s.pyramid_dim = s.image.pyramid_dim();
  s.mean = s.image.transform_mean();
  s.mean_shift = s.image.mean_shift();
}

// Runs on transformed coefficients, so after Transform_Volume, and before Code_Volume, which
// writes threshold_bits into the header.
void Compute_Maxima(Coding_Session &s) { s.threshold_bits = s.Calc_Max_Image(); }

void Code_Volume(Coding_Session &s) {
  Write_Stream_Header(s.data_file, Stream_Header{s.dimension, s.threshold_bits, s.pel_bytes, s.smoothing,
                                                 s.mean_shift, s.mean});
  s.Process_Image();
}

// The three settings come first because Set_Rate reads bit_rate and Transform_Volume reads
// smoothing.
void Prepare_Group(Coding_Session &s, const lossy_gray::Group &group, float rate, int smoothing) {
  s.pel_bytes = group.pel_bytes;
  s.bit_rate = rate;
  s.smoothing = smoothing;
  Set_Rate(s, {group.width, group.height, lossy_gray::group_frames});
  s.image.load(group);
  Transform_Volume(s);
  Compute_Maxima(s);
}

// The session must already be prepared, as the header is written from its fields.
std::vector<unsigned char> Code_Prepared(Coding_Session &s) {
  s.data_file.open_memory();
  Code_Volume(s);
  s.data_file.close_memory();
  return s.data_file.take_bytes();
}

std::vector<unsigned char> Encode_Group(Coding_Session &s, const lossy_gray::Group &group, float rate, int smoothing) {
  Prepare_Group(s, group, rate, smoothing);
  return Code_Prepared(s);
}

} // namespace lossy_gray::detail::CODING_SIDE
