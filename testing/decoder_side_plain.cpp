// Decoder versions of the stream-touching steps in their plain form, the twins of
// src/coder/decoder_side.cpp: every member visited in turn, with a branch on its state. Compiled only into
// the plain sides of lg_testing (dec_plain, with PLAIN_KERNELS defined).
#include "coding_engine.h"

#ifndef PLAIN_KERNELS
#error "the plain steps belong to the plain sides (PLAIN_KERNELS) only"
#endif

namespace lossy_gray::detail::CODING_SIDE {

int Coding_Session::Node_Transition(int old_st, const Image_Coord &, int *signs) {
  const Context_Entry ctx = Context_Of(old_st);
  int msk[3] = {1, 1, 1 << ctx.c0};
  const int symbol = data_file.decode_symbol<Kernels::plain>(node_model[ctx.model]);
  int st_trans = 0;
  int nb = 0;
  for (int i = 0; i < 8; ++i) {
    const int s = (old_st >> (2 * i)) & 3;
    if (s & 1) continue;
    if (symbol & msk[s]) {
      st_trans |= 1 << (2 * i);
      ++nb;
    }
    msk[s] <<= 1;
  }
  *signs = nb;
  return st_trans;
}

int Coding_Session::Desc_Transition(int old_st, const Image_Coord &) {
  const Context_Entry ctx = Context_Of(old_st);
  if ((old_st & 0xAAAA) == 0 && data_file.decode_symbol<Kernels::plain>(group_model[ctx.c0]) != 0) return 0;
  int msk[3] = {1, 1 << ctx.c0, 1 << ctx.c0};
  const int symbol = data_file.decode_symbol<Kernels::plain>(desc_model[ctx.model]);
  int st_trans = 0;
  for (int i = 0; i < 8; ++i) {
    const int s = (old_st >> (2 * i)) & 3;
    if (s & 2) continue;
    if (symbol & msk[s]) st_trans |= 2 << (2 * i);
    msk[s] <<= 1;
  }
  return st_trans;
}

void Coding_Session::Output_Signs(int nb, int sd, const Image_Coord &pc) {
  const int b = data_file.decode_bits<Kernels::plain>(nb);
  Pel_Type *base = image.address(pc);
  const Pel_Type v = act_value;
  int m = 1;
  for (int i = 0; i < 8; ++i) {
    if (((sd >> (2 * i)) & 1) == 0) continue;
    Pel_Type *c = base + image_member_offset[i];
    Store_Append(c, pc, i);
    *c = (b & m) != 0 ? -v : v;
    m <<= 1;
  }
}

} // namespace lossy_gray::detail::CODING_SIDE
