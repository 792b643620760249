// Decoder versions of the stream-touching steps in their fast form: decode the node, group and
// descendant symbols and the signs, and place newly significant coefficients, with the members handled
// without branches on their states; and the hints that bring a group's cells toward the cache. The
// plain twins are in testing/decoder_side_plain.cpp.
#include "coding_engine.h"

namespace lossy_gray::detail::CODING_SIDE {

int Coding_Session::Node_Transition(int old_st, const Image_Coord &, int *signs) {
  const Context_Entry ctx = Context_Of(old_st);
  const unsigned symbol = static_cast<unsigned>(data_file.decode_symbol(node_model[ctx.model]));
  const Symbol_Slots slots(old_st, ctx.c0, 1);
  unsigned st_trans = 0;
  int nb = 0;
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const unsigned sig = slots.open[i] & (symbol >> slots.bit[i]);
    st_trans |= sig << (2 * i);
    nb += static_cast<int>(sig);
  }
  *signs = nb;
  return static_cast<int>(st_trans);
}

int Coding_Session::Desc_Transition(int old_st, const Image_Coord &) {
  const Context_Entry ctx = Context_Of(old_st);
  if ((old_st & 0xAAAA) == 0 && data_file.decode_symbol(group_model[ctx.c0]) != 0) return 0;
  const unsigned symbol = static_cast<unsigned>(data_file.decode_symbol(desc_model[ctx.model]));
  const Symbol_Slots slots(old_st, ctx.c0, 2);
  unsigned st_trans = 0;
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) st_trans |= (slots.open[i] & (symbol >> slots.bit[i])) << (2 * i + 1);
  return static_cast<int>(st_trans);
}

void Coding_Session::Output_Signs(int nb, int sd, const Image_Coord &pc) {
  const int b = data_file.decode_bits(nb);
  Pel_Type *base = image.address(pc);
  const Pel_Type v = act_value;
  // Only the members that just became significant are visited, lowest first.
  unsigned left = static_cast<unsigned>(sd) & 0x5555u;
  Store_Cells cells;
  for (int k = 0; left != 0; ++k, left &= left - 1) {
    const int i = Lowest_Member(left);
    Pel_Type *c = base + image_member_offset[i];
    cells.add(static_cast<uint32_t>(c - store_origin), pc.x + SHF_x[i]);
    *c = ((b >> k) & 1) != 0 ? -v : v;
  }
  LSP.append_cells(cells.offset, cells.column, cells.count);
}

void Coding_Session::Prefetch_Node_Phase(const Tree_Node &e) {
  // The cells a node test may write: members 4 to 7 share the lines of members 0 to 3.
  if ((e.state & 0x5555) == 0x5555) return;
  Pel_Type *base = image.address(e.coord());
  for (int i = 0; i < 4; ++i) Prefetch(base + image_member_offset[i], true);
}

// A descendant test reads only the stream.
void Coding_Session::Prefetch_Desc_Phase(const Tree_Node &) {}

} // namespace lossy_gray::detail::CODING_SIDE
