// Encoder only: the table of largest descendant magnitudes (max_image), which lets a descendant test
// decide with one comparison, and the exponent of the first threshold from the volume's largest magnitude.
#include <cmath>

#include "coding_engine.h"

namespace CODING_SIDE {

Pel_Type Coding_Session::Max_Desc_Val(int l, int x, int y, int z) {
  Pel_Type m = 0;
  for (int d = 0; d < 8; ++d) {
    const int u = x + SHF_x[d];
    const int v = y + SHF_y[d];
    const int w = z + SHF_z[d];
    const Pel_Type a = std::fabs(image(u, v, w));
    if (a > m) m = a;
    if (l > 1) {
      const Pel_Type r = Max_Desc_Val(l - 1, 2 * u, 2 * v, 2 * w);
      max_image(u, v, w) = r;
      if (r > m) m = r;
    }
  }
  return m;
}

int Top_Bit_Plane(Pel_Type max) {
  // Below 1 the first plane would have a negative exponent, which the header cannot carry; an all-zero
  // volume has no logarithm at all. Both are coded from plane 0.
  if (!(max >= 1)) return 0;
  // ln(max) is rounded to double before the division: at most exact powers of two this puts the
  // quotient just below the exponent, and the result is one less.
  return Log2_Quotient(max);
}

int Coding_Session::Calc_Max_Image() {
  const Image_Coord tc = image.pyramid_dim();
  max_image.reset({tc.x >> 1, tc.y >> 1, tc.z >> 1});
  const Image_Coord lm = {tc.x >> 3, tc.y >> 3, tc.z >> 3};
  Pel_Type max = 0;
  for (int z = 0; z < lm.z; z += 2)
    for (int x = 0; x < lm.x; x += 2)
      for (int y = 0; y < lm.y; y += 2) {
        const Pel_Type a = std::fabs(image(x, y, z));
        max_image(x, y, z) = a; // member 0 of a root group has no descendants; its cell is never read
        if (a > max) max = a;
        for (int i = 1; i < 8; ++i) {
          const int u = x + SHF_x[i];
          const int v = y + SHF_y[i];
          const int w = z + SHF_z[i];
          const Pel_Type c = std::fabs(image(u, v, w));
          if (c > max) max = c;
          const Pel_Type r = Max_Desc_Val(3, x + SHF_x[i] * lm.x, y + SHF_y[i] * lm.y, z + SHF_z[i] * lm.z);
          max_image(u, v, w) = r;
          if (r > max) max = r;
        }
      }
  return Top_Bit_Plane(max);
}

} // namespace CODING_SIDE
