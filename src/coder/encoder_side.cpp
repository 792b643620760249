// Encoder versions of the stream-touching steps in their fast form: decide significance from the
// coefficients and from max_image, and code the node, group and descendant symbols and the signs, with
// the members handled without branches on their states; and the hints that bring a group's cells toward
// the cache. The plain twins are in testing/encoder_side_plain.cpp.
#include <cmath>

#include "coding_engine.h"

namespace lossy_gray::detail::CODING_SIDE {

int Coding_Session::Node_Transition(int old_st, const Image_Coord &pc, int *signs) {
  const Context_Entry ctx = Context_Of(old_st);
  const Symbol_Slots slots(old_st, ctx.c0, 1);
  const Pel_Type *base = image.address(pc);
  const Pel_Type t = threshold;
  // Every member is read and tested; those already significant are masked off.
  unsigned symbol = 0;
  unsigned st_trans = 0;
  int nb = 0;
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const unsigned sig = slots.open[i] & (std::fabs(base[image_member_offset[i]]) >= t ? 1u : 0u);
    symbol |= sig << slots.bit[i];
    st_trans |= sig << (2 * i);
    nb += static_cast<int>(sig);
  }
  *signs = nb;
  data_file.code_symbol(static_cast<int>(symbol), node_model[ctx.model]);
  return static_cast<int>(st_trans);
}

int Coding_Session::Desc_Transition(int old_st, const Image_Coord &pc) {
  const Context_Entry ctx = Context_Of(old_st);
  const Symbol_Slots slots(old_st, ctx.c0, 2);
  const Pel_Type *base = max_image.address(pc);
  const Pel_Type t = threshold;
  unsigned symbol = 0;
  unsigned st_trans = 0;
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const unsigned sig = slots.open[i] & (base[max_member_offset[i]] >= t ? 1u : 0u);
    symbol |= sig << slots.bit[i];
    st_trans |= sig << (2 * i + 1);
  }
  if ((old_st & 0xAAAA) == 0) {
    data_file.code_symbol(st_trans == 0 ? 1 : 0, group_model[ctx.c0]);
    if (st_trans == 0) return 0;
  }
  data_file.code_symbol(static_cast<int>(symbol), desc_model[ctx.model]);
  return static_cast<int>(st_trans);
}

void Coding_Session::Output_Signs(int nb, int sd, const Image_Coord &pc) {
  Pel_Type *base = image.address(pc);
  const Pel_Type t = threshold;
  int b = 0;
  // Only the members that just became significant are visited, lowest first.
  unsigned left = static_cast<unsigned>(sd) & 0x5555u;
  Store_Cells cells;
  for (int k = 0; left != 0; ++k, left &= left - 1) {
    const int i = Lowest_Member(left);
    Pel_Type *c = base + image_member_offset[i];
    cells.add(static_cast<uint32_t>(c - store_origin), pc.x + SHF_x[i]);
    const Pel_Type x = *c;
    b |= (x < 0 ? 1 : 0) << k;
    *c = std::fabs(x) - t;
  }
  LSP.append_cells(cells.offset, cells.column, cells.count);
  data_file.code_bits(nb, b);
}

void Coding_Session::Prefetch_Node_Phase(const Tree_Node &e) {
  // Members 4 to 7 share the cache lines of members 0 to 3 (time is the fastest index).
  const Pel_Type *base = image.address(e.coord());
  for (int i = 0; i < 4; ++i) Prefetch(base + image_member_offset[i]);
}

void Coding_Session::Prefetch_Desc_Phase(const Tree_Node &e) {
  const Pel_Type *base = max_image.address(e.coord());
  for (int i = 0; i < 4; ++i) Prefetch(base + max_member_offset[i]);
}

} // namespace lossy_gray::detail::CODING_SIDE
