// Context models: the table of context tuples and the set-up of the three model banks (group, node and
// descendant symbols) at the start of every run.
#include "coding_engine.h"

namespace lossy_gray::detail::CODING_SIDE {

void Coding_Session::Init_Model() {
  int k = -1;
  for (int c0 = 0; c0 <= 8; ++c0)
    for (int c1 = 0; c1 <= 8; ++c1)
      for (int c2 = 0; c2 <= 8; ++c2)
        for (int c3 = 0; c3 <= 8; ++c3) {
          if (c0 + c1 + c2 + c3 != 8) continue;
          // The first tuple, (0, 0, 0, 8), is a finished group and gets no row.
          if (k >= 0) {
            model_count[k][0] = c0;
            model_count[k][1] = c1;
            model_count[k][2] = c2;
            model_count[k][3] = c3;
            model_count[k][4] = 0;
          }
          ++k;
        }
}

void Coding_Session::Set_Up_Models() {
  int n = -1;
  for (int i = 0; i <= 8; ++i) {
    group_model[i].set_symbols(2);
    for (int j = 0; j <= 8 - i; ++j)
      for (int k = 0; k <= 8 - i - j; ++k) {
        // (i, j, k) = (c0, c1, c2) in row order; the node symbol has a bit per member in state 0 or 2,
        // the descendant symbol one per member in state 0 or 1.
        if (n >= 0) {
          if (i + k != 0) node_model[n].set_symbols(1 << (i + k));
          if (i + j != 0) desc_model[n].set_symbols(1 << (i + j));
        }
        ++n;
      }
  }
}

} // namespace lossy_gray::detail::CODING_SIDE
