// The encoder's refinement pass: the next bit of every coefficient found significant in an earlier pass,
// taken off its magnitude as it is coded. Compiled for the side's kernel set (Side_Kernels): the fast
// form reads the store ahead and subtracts without a branch, the plain twin does neither.
#include "coding_engine.h"

namespace lossy_gray::detail::CODING_SIDE {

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

template int Coding_Session::Refinement_Pass_With<Side_Kernels>();

} // namespace lossy_gray::detail::CODING_SIDE
