// Decoder versions of the stream-touching steps: decode the node, group and descendant symbols and the
// signs, place newly significant coefficients, and move reconstructions with each refinement bit. Each
// step has a fast form and its plain twin (the _Plain functions and the pass without read-ahead).
#include "coding_engine.h"

namespace lossy_gray::detail::CODING_SIDE {

int Coding_Session::Node_Transition_Plain(int old_st, const Image_Coord &, int *signs) {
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

int Coding_Session::Desc_Transition_Plain(int old_st, const Image_Coord &) {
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

void Coding_Session::Output_Signs_Plain(int nb, int sd, const Image_Coord &pc) {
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

int Coding_Session::Node_Transition_Fast(int old_st, const Image_Coord &, int *signs) {
  const Context_Entry ctx = Context_Of(old_st);
  const unsigned symbol = static_cast<unsigned>(data_file.decode_symbol<Kernels::fast>(node_model[ctx.model]));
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

int Coding_Session::Desc_Transition_Fast(int old_st, const Image_Coord &) {
  const Context_Entry ctx = Context_Of(old_st);
  if ((old_st & 0xAAAA) == 0 && data_file.decode_symbol<Kernels::fast>(group_model[ctx.c0]) != 0) return 0;
  const unsigned symbol = static_cast<unsigned>(data_file.decode_symbol<Kernels::fast>(desc_model[ctx.model]));
  const Symbol_Slots slots(old_st, ctx.c0, 2);
  unsigned st_trans = 0;
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) st_trans |= (slots.open[i] & (symbol >> slots.bit[i])) << (2 * i + 1);
  return static_cast<int>(st_trans);
}

void Coding_Session::Output_Signs_Fast(int nb, int sd, const Image_Coord &pc) {
  const int b = data_file.decode_bits<Kernels::fast>(nb);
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

template <Kernels K> int Coding_Session::Refinement_Pass_With() {
  const int n = LSP_plane;
  LSP_plane = n + 1;
  LSP_mark[n] = Store_Size();
  const Extended t = threshold;
  Store_Reader<K> reader(*this);
  long read = 0;
  for (int p = 0; p < n; ++p) {
    // The offset of every plane group moves with each pass, empty groups included.
    const Extended k = n + 1 - p;
    const float offset = static_cast<float>(t * (0.5 - static_cast<Extended>(bias_const_2) / (k * k)));
    const Extended ht2 = static_cast<Extended>(offset) - static_cast<Extended>(bias[p]);
    bias[p] = offset;
    const Extended ht1 = t + ht2;

    // Plane group p: the entries after group p - 1, up to LSP_mark[p].
    for (; read < LSP_mark[p]; ++read) {
      Pel_Type &v = *reader.next();
      const Extended c = data_file.decode_bit<K>() != 0 ? ht1 : ht2;
      // The magnitude grows by c; the sign stays.
      v = static_cast<Pel_Type>(v > 0 ? v + c : v - c);
      if (Budget_Reached()) return 1;
    }
  }
  return 0;
}

template int Coding_Session::Refinement_Pass_With<Kernels::fast>();
template int Coding_Session::Refinement_Pass_With<Kernels::plain>();

} // namespace lossy_gray::detail::CODING_SIDE
