// Sorting pass, shared by both sides: node tests over the node list, then descendant tests that split
// trees into offspring groups and drop finished groups. The stream-touching steps are the side's
// Node_Transition, Desc_Transition and Output_Signs, in the form of its kernel set (Side_Kernels), for
// which alone the pass is instantiated.
#include "coding_engine.h"

namespace lossy_gray::detail::CODING_SIDE {

template <Kernels K> int Coding_Session::Sorting_Pass_With() {
  const Extended t = threshold;
  bias[LSP_plane] = static_cast<float>(t * bias_const_1);
  act_value = static_cast<Pel_Type>(t + t * bias_const_1);

  constexpr bool fast = K == Kernels::fast;
  // Node phase: no entry is added or removed here. The fast form hints the coefficients of the group a
  // few entries ahead, so that the tests meet them in the cache.
  const size_t listed = LISP.size();
  for (size_t k = 0; k < listed; ++k) {
    if constexpr (fast) {
      if (k + Node_Lookahead < listed) Prefetch_Node_Phase(LISP[k + Node_Lookahead]);
    }
    Tree_Node &e = LISP[k];
    if ((e.state & 0x5555) == 0x5555) continue;
    Node_Test<K>(e);
    if (Budget_Reached()) return 1;
  }

  // Descendant phase: entries appended by Desc_Test are reached later in this same loop. Groups still
  // open move forward over the finished ones, so the list stays in order without gaps.
  size_t kept = 0;
  for (size_t r = 0; r < LISP.size(); ++r) {
    if constexpr (fast) {
      if (r + Node_Lookahead < LISP.size()) Prefetch_Desc_Phase(LISP[r + Node_Lookahead]);
    }
    Tree_Node e = LISP[r]; // a copy: the offspring appended may move the list
    if ((e.state & 0xAAAA) != 0xAAAA) {
      Desc_Test<K>(e);
      if (Budget_Reached()) {
        Close_Sweep(kept, r, e);
        return 1;
      }
    }
    if ((e.state & 0xFFFF) != 0xFFFF) LISP[kept++] = e; // finished groups leave the list
  }
  LISP.truncate(kept);
  return 0;
}

void Coding_Session::Close_Sweep(size_t w, size_t r, const Tree_Node &e) {
  // The entry where the budget stopped stays, finished or not, and so does every entry after it.
  LISP[w] = e;
  const size_t rest = LISP.size() - (r + 1);
  if (w != r && rest > 0) std::memmove(&LISP[w + 1], &LISP[r + 1], rest * sizeof(Tree_Node));
  LISP.truncate(w + 1 + rest);
}

template <Kernels K> void Coding_Session::Node_Test(Tree_Node &act_node) {
  int signs;
  const int old_st = static_cast<int>(act_node.state & 0xFFFF);
  const Image_Coord pc = act_node.coord();
  const int st_trans = Node_Transition(old_st, pc, &signs);
  if (st_trans != 0) {
    act_node.state |= st_trans;
    Output_Signs(signs, st_trans, pc);
  }
}

template <Kernels K> void Coding_Session::Desc_Test(Tree_Node &act_node) {
  const Image_Coord pc = act_node.coord();
  const int old_st = static_cast<int>(act_node.state & 0xFFFF);
  const int st_trans = Desc_Transition(old_st, pc);
  if (st_trans == 0) return;
  const long ns = act_node.state | st_trans;
  act_node.state = static_cast<uint32_t>(ns);
  if constexpr (K == Kernels::fast) {
    // All offspring groups first, with their coefficients hinted toward the cache, then their node
    // tests in the same order: the misses on the finer level's cells overlap instead of queueing.
    const size_t first = LISP.size();
    for (int i = 0; i < 8; ++i) {
      if ((st_trans >> (2 * i + 1)) & 1) Prefetch_Node_Phase(Append_Offspring(ns, pc, i));
    }
    for (size_t k = first; k < LISP.size(); ++k) Node_Test<K>(LISP[k]);
  } else {
    for (int i = 0; i < 8; ++i) {
      if ((st_trans >> (2 * i + 1)) & 1) Node_Test<K>(Append_Offspring(ns, pc, i));
    }
  }
}

template int Coding_Session::Sorting_Pass_With<Side_Kernels>();

} // namespace lossy_gray::detail::CODING_SIDE
