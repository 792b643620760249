// The pipeline stages of both sides around the coding engine; one header for the encoder's stages
// (namespace enc_side) and the decoder's (dec_side, and cut_side, which decodes to code again), and for
// the plain sides of the tests (enc_plain, dec_plain). Include with CODING_SIDE (and ENCODER_SIDE for
// an encoder) defined, as for coding_engine.h.
#include <cstdint>
#include <vector>

#include "coding_engine.h"

#if defined(ENCODER_SIDE)
// Declarations may repeat: a file may include this once for each encoding side.
namespace lossy_gray::detail::CODING_SIDE {
// dimension, rate_mult and byte_budget (from bit_rate) for frames of size d; "Image is too large!" when a
// side exceeds what a header can declare.
void Set_Rate(Coding_Session &s, Image_Coord d);
// Transforms image with smoothing and takes the pyramid size, mean and mean shift from it.
void Transform_Volume(Coding_Session &s);
// threshold_bits from the maximum-magnitude pyramid.
void Compute_Maxima(Coding_Session &s);
// Codes the header and the bit-planes into the open data_file (which the caller closes).
void Code_Volume(Coding_Session &s);
// A fresh session set up for `group`: volume loaded and transformed, maxima computed, nothing coded.
void Prepare_Group(Coding_Session &s, const lossy_gray::Group &group, float rate, int smoothing);
// The prepared session coded into memory: the file's bytes.
std::vector<unsigned char> Code_Prepared(Coding_Session &s);
// The whole in-memory encode of a group in a fresh session, with the side's kernels: the file's bytes.
std::vector<unsigned char> Encode_Group(Coding_Session &s, const lossy_gray::Group &group, float rate, int smoothing);
} // namespace lossy_gray::detail::CODING_SIDE
#endif

#if !defined(ENCODER_SIDE)
// Declarations may repeat: a file may include this once for each decoding side.
namespace lossy_gray::detail::CODING_SIDE {
// Decodes the ten header fields into the session.
void Read_Header_Fields(Coding_Session &s);
// Refuses a header enc3d cannot have written, or one declaring more than max_samples samples (0: no
// limit), then sets rate_mult.
void Check_Header(Coding_Session &s, uint64_t max_samples);
// Sizes the all-zero volume from the header, ready for Process_Image.
void Size_Volume(Coding_Session &s, int first_f, int last_f);
// After the header: the budget of `rate` and the sized all-zero volume of a group.
void Size_For_Rate(Coding_Session &s, float rate);
// Size_For_Rate, then the coefficients decoded into the volume. data_file stays open, as the caller
// may still read its counts.
void Decode_Volume(Coding_Session &s, float rate);
// The header fields as the public interface gives them.
lossy_gray::Header Header_Of(const Coding_Session &s);
} // namespace lossy_gray::detail::CODING_SIDE
#endif
