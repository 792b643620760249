// The coding engine's plain twins: the engine and its pipeline stages compiled again with the plain
// kernels into sides of their own, enc_plain and dec_plain (lg_testing), beside the library's enc_side
// and dec_side, which the tests hold to them bit for bit. A plain side is used as the fast one is: its
// Coding_Session, Encode_Group, Decode_Volume and the rest. Includes both kinds of side.
#ifndef LG_PLAIN_SIDES_H
#define LG_PLAIN_SIDES_H

#include "coding_both_sides.h"

#define PLAIN_KERNELS 1
#define CODING_SIDE enc_plain
#define ENCODER_SIDE 1
#include "coding_pipeline.h"
#undef CODING_SIDE
#undef ENCODER_SIDE
#define CODING_SIDE dec_plain
#include "coding_pipeline.h"
#undef CODING_SIDE
#undef PLAIN_KERNELS

namespace lossy_gray::detail {

// The plain twin of the context lookup (Context_Of): count[s] = number of members of the group whose
// field (low 16 bits of old_st) holds s, and the row of the table Init_Model fills (model_count) that
// equals count, found by search (-1 when none does).
void Count_Fields(int old_st, int count[4]);
int Find_Model(const int (&model_count)[Context_Count][5], const int count[4]);

} // namespace lossy_gray::detail

#endif
