// The decoder's refinement pass: each bit decoded moves the reconstruction of its coefficient, by
// offsets that follow every plane group. Compiled for the side's kernel set (Side_Kernels): the fast
// form reads the store ahead, the plain twin reads each entry as it is taken.
#include "coding_engine.h"

namespace lossy_gray::detail::CODING_SIDE {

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

template int Coding_Session::Refinement_Pass_With<Side_Kernels>();

} // namespace lossy_gray::detail::CODING_SIDE
