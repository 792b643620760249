// Encoder versions of the stream-touching steps in their plain form, the twins of
// src/coder/encoder_side.cpp: every member visited in turn, with a branch on its state. Compiled only into
// the plain sides of lg_testing (enc_plain, with PLAIN_KERNELS defined).
#include <cmath>

#include "coding_engine.h"

#ifndef PLAIN_KERNELS
#error "the plain steps belong to the plain sides (PLAIN_KERNELS) only"
#endif

namespace lossy_gray::detail::CODING_SIDE {

int Coding_Session::Node_Transition(int old_st, const Image_Coord &pc, int *signs) {
  const Context_Entry ctx = Context_Of(old_st);
  // Next free symbol bit for members in field state 0 and 2 (state 1 and 3 members take none).
  int msk[3] = {1, 1, 1 << ctx.c0};
  int symbol = 0;
  int st_trans = 0;
  int nb = 0;
  const Pel_Type *base = image.address(pc);
  const Pel_Type t = threshold;
  for (int i = 0; i < 8; ++i) {
    const int s = (old_st >> (2 * i)) & 3;
    if (s & 1) continue;
    if (std::fabs(base[image_member_offset[i]]) >= t) {
      symbol |= msk[s];
      st_trans |= 1 << (2 * i);
      ++nb;
    }
    msk[s] <<= 1;
  }
  *signs = nb;
  data_file.code_symbol<Kernels::plain>(symbol, node_model[ctx.model]);
  return st_trans;
}

int Coding_Session::Desc_Transition(int old_st, const Image_Coord &pc) {
  const Context_Entry ctx = Context_Of(old_st);
  // Next free symbol bit for members in field state 0 and 1 (state 2 and 3 members take none).
  int msk[3] = {1, 1 << ctx.c0, 1 << ctx.c0};
  int symbol = 0;
  int st_trans = 0;
  const Pel_Type *base = max_image.address(pc);
  const Pel_Type t = threshold;
  for (int i = 0; i < 8; ++i) {
    const int s = (old_st >> (2 * i)) & 3;
    if (s & 2) continue;
    if (base[max_member_offset[i]] >= t) {
      symbol |= msk[s];
      st_trans |= 2 << (2 * i);
    }
    msk[s] <<= 1;
  }
  if ((old_st & 0xAAAA) == 0) {
    data_file.code_symbol<Kernels::plain>(st_trans == 0 ? 1 : 0, group_model[ctx.c0]);
    if (st_trans == 0) return 0;
  }
  data_file.code_symbol<Kernels::plain>(symbol, desc_model[ctx.model]);
  return st_trans;
}

void Coding_Session::Output_Signs(int nb, int sd, const Image_Coord &pc) {
  Pel_Type *base = image.address(pc);
  int b = 0;
  int m = 1;
  for (int i = 0; i < 8; ++i) {
    if (((sd >> (2 * i)) & 1) == 0) continue;
    Pel_Type *c = base + image_member_offset[i];
    Store_Append(c, pc, i);
    const Pel_Type x = *c;
    if (x < 0) b |= m;
    // From here on the cell holds the magnitude not yet coded.
    *c = std::fabs(x) - threshold;
    m <<= 1;
  }
  data_file.code_bits<Kernels::plain>(nb, b);
}

} // namespace lossy_gray::detail::CODING_SIDE
