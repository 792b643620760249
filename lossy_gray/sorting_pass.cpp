// Sorting pass, shared by both sides: node tests over the node list, then descendant tests that split
// trees into offspring groups and drop finished groups. The stream-touching steps are the side's
// Node_Transition, Desc_Transition and Output_Signs.
#include "coding_engine.h"

namespace CODING_SIDE {

int Coding_Session::Sorting_Pass() {
  const Extended t = threshold;
  bias[LSP_plane] = static_cast<float>(t * bias_const_1);
  act_value = static_cast<Pel_Type>(t + t * bias_const_1);

  const bool fast = kernels == Kernels::fast;
  // Node phase: no entry is added or removed here. The fast form runs a second cursor a few groups
  // ahead and hints their coefficients, so that the tests meet them in the cache.
  Tree_Node *ahead = LISP_head->next;
  for (int k = 0; fast && k < Node_Lookahead && ahead != nullptr; ++k) ahead = ahead->next;
  for (Tree_Node *e = LISP_head->next; e != nullptr; e = e->next) {
    if (ahead != nullptr && fast) {
      Prefetch_Node_Phase(ahead);
      ahead = ahead->next;
    }
    if ((e->state & 0x5555) == 0x5555) continue;
    Node_Test(e);
    if (Budget_Reached()) return 1;
  }

  // Descendant phase: entries appended by Desc_Test are reached later in this same loop.
  Tree_Node *p = LISP_head;
  Tree_Node *e = p->next;
  ahead = e;
  for (int k = 0; fast && k < Node_Lookahead && ahead != nullptr; ++k) ahead = ahead->next;
  while (e != nullptr) {
    if (fast) {
      // The cursor waits at the end of the list for the groups appended behind it.
      if (ahead == nullptr) ahead = e->next;
      if (ahead != nullptr) {
        Prefetch_Desc_Phase(ahead);
        ahead = ahead->next;
      }
    }
    if ((e->state & 0xAAAA) != 0xAAAA) {
      Desc_Test(e);
      if (Budget_Reached()) return 1;
    }
    if ((e->state & 0xFFFF) == 0xFFFF) {
      // Finished: unlink, and give the entry back for the groups appended from here on.
      p->next = e->next;
      if (e == LISP_end) LISP_end = p;
      node_pool.release(e);
    } else {
      p = e;
    }
    e = p->next;
  }
  return 0;
}

void Coding_Session::Node_Test(Tree_Node *act_node) {
  int signs;
  const int st_trans = Node_Transition(static_cast<int>(act_node->state & 0xFFFF), act_node->coord(), &signs);
  if (st_trans != 0) {
    act_node->state |= st_trans;
    Output_Signs(signs, st_trans, act_node->coord());
  }
}

void Coding_Session::Desc_Test(Tree_Node *act_node) {
  const Image_Coord pc = act_node->coord();
  const int st_trans = Desc_Transition(static_cast<int>(act_node->state & 0xFFFF), pc);
  if (st_trans == 0) return;
  const long ns = act_node->state | st_trans;
  act_node->state = ns;
  for (int i = 0; i < 8; ++i) {
    if ((st_trans >> (2 * i + 1)) & 1) Node_Test(Append_Offspring(ns, pc, i));
  }
}

} // namespace CODING_SIDE
