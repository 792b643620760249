// Encoder versions of the stream-touching steps: decide significance from the coefficients and from
// max_image, code the node, group and descendant symbols, the signs and the refinement bits. Each step
// has a fast form and its plain twin (the _Plain functions and the pass without read-ahead).
#include <cmath>

#include "coding_engine.h"

namespace lossy_gray::detail::CODING_SIDE {

int Coding_Session::Node_Transition_Plain(int old_st, const Image_Coord &pc, int *signs) {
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

int Coding_Session::Desc_Transition_Plain(int old_st, const Image_Coord &pc) {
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

void Coding_Session::Output_Signs_Plain(int nb, int sd, const Image_Coord &pc) {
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

int Coding_Session::Node_Transition_Fast(int old_st, const Image_Coord &pc, int *signs) {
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
  data_file.code_symbol<Kernels::fast>(static_cast<int>(symbol), node_model[ctx.model]);
  return static_cast<int>(st_trans);
}

int Coding_Session::Desc_Transition_Fast(int old_st, const Image_Coord &pc) {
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
    data_file.code_symbol<Kernels::fast>(st_trans == 0 ? 1 : 0, group_model[ctx.c0]);
    if (st_trans == 0) return 0;
  }
  data_file.code_symbol<Kernels::fast>(static_cast<int>(symbol), desc_model[ctx.model]);
  return static_cast<int>(st_trans);
}

void Coding_Session::Output_Signs_Fast(int nb, int sd, const Image_Coord &pc) {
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
  data_file.code_bits<Kernels::fast>(nb, b);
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

template <Kernels K> int Coding_Session::Refinement_Pass_With() {
  const int n = LSP_plane;
  LSP_plane = n + 1;
  LSP_mark[n] = Store_Size();
  const Pel_Type t = threshold;
  constexpr bool fast = K == Kernels::fast;
  Store_Reader<K> reader(*this);
  // Plane groups 0 to n - 1 one after the other: the entries stored before sorting pass n.
  const long end = n > 0 ? LSP_mark[n - 1] : 0;
  for (long read = 0; read < end; ++read) {
    Pel_Type &r = *reader.next();
    const int bit = r >= t ? 1 : 0;
    if constexpr (fast) {
      // Without a branch: the bits are close to random. t times 1 is t, and subtracting t times 0
      // (t is a positive power of two) leaves every value as it is.
      r -= t * static_cast<Pel_Type>(bit);
    } else if (bit) {
      r -= t;
    }
    data_file.code_bit<K>(bit);
    if (Budget_Reached()) return 1;
  }
  return 0;
}

template int Coding_Session::Refinement_Pass_With<Kernels::fast>();
template int Coding_Session::Refinement_Pass_With<Kernels::plain>();

} // namespace lossy_gray::detail::CODING_SIDE
