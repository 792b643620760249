// The depth rule shared by the single-picture readers.
#include "gray_image.h"

namespace clip3d {

int Depth_For_Max(unsigned max_value) {
  int bits = 8;
  while (bits < 16 && (1u << bits) - 1u < max_value) ++bits;
  if (bits == 11) return 12;
  if (bits == 13 || bits == 15) return bits + 1;
  return bits;
}

} // namespace clip3d
