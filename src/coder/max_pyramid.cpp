// Encoder only: the table of largest descendant magnitudes (max_image), which lets a descendant test
// decide with one comparison, and the exponent of the first threshold from the volume's largest magnitude.
// The plain form recurses down each tree from its root group; the fast form fills the levels from the
// finest up, each in one sweep through memory, and the root groups then read the level below them.
// Every maximum is "larger replaces" from 0, so NaN never wins and the order of the cells does not
// matter: both forms give the same bits.
#include <cmath>
#include <cstddef>

#include "coding_engine.h"

namespace lossy_gray::detail::CODING_SIDE {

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

namespace {

inline Pel_Type Larger(Pel_Type a, Pel_Type m) { return a > m ? a : m; }

// The largest |p[offset[i]]| of a group's 8 members, and with `below` the largest of their own maxima
// below[below_offset[i]] too.
inline Pel_Type Group_Max(const Pel_Type *p, const std::ptrdiff_t *offset) {
  Pel_Type m = 0;
  for (int i = 0; i < 8; ++i) m = Larger(std::fabs(p[offset[i]]), m);
  return m;
}
inline Pel_Type Group_Max(const Pel_Type *p, const std::ptrdiff_t *offset, const Pel_Type *below,
                          const std::ptrdiff_t *below_offset) {
  Pel_Type m = 0;
  for (int i = 0; i < 8; ++i) {
    m = Larger(std::fabs(p[offset[i]]), m);
    m = Larger(below[below_offset[i]], m);
  }
  return m;
}

} // namespace

bool Coding_Session::Fill_Max_Levels_Sweeping() {
  const Image_Coord tc = image.pyramid_dim();
  const Image_Coord lm = {tc.x >> 3, tc.y >> 3, tc.z >> 3};
  // The root groups' bands: even and exactly an eighth of the volume on each side (always so for the
  // 16-frame groups, whose sides pad to multiples of 16; a guard, not a case that occurs).
  for (const int n : {lm.x, lm.y, lm.z})
    if (n < 2 || n % 2 != 0) return false;
  if (tc.x != 8 * lm.x || tc.y != 8 * lm.y || tc.z != 8 * lm.z) return false;
  std::ptrdiff_t in_image[8], in_max[8];
  Member_Offsets(image, in_image);
  Member_Offsets(max_image, in_max);
  // Level by level from the finest: the cells of box `half` outside box `half / 2`, each the largest of
  // its offspring's magnitudes (and, above the finest level, of their own maxima).
  for (int level = 1; level <= 2; ++level) {
    const Image_Coord half = {tc.x >> level, tc.y >> level, tc.z >> level};
    const Image_Coord inner = {half.x >> 1, half.y >> 1, half.z >> 1};
    for (int u = 0; u < half.x; ++u)
      for (int v = 0; v < half.y; ++v) {
        const int w0 = u < inner.x && v < inner.y ? inner.z : 0;
        Pel_Type *out = max_image.address({u, v, 0});
        for (int w = w0; w < half.z; ++w) {
          const Pel_Type *p = image.address({2 * u, 2 * v, 2 * w});
          out[w] = level == 1 ? Group_Max(p, in_image)
                              : Group_Max(p, in_image, max_image.address({2 * u, 2 * v, 2 * w}), in_max);
        }
      }
  }
  return true;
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
  const bool swept = Side_Kernels == Kernels::fast && Fill_Max_Levels_Sweeping();
  std::ptrdiff_t in_image[8], in_max[8];
  if (swept) {
    Member_Offsets(image, in_image);
    Member_Offsets(max_image, in_max);
  }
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
          const Image_Coord b = {x + SHF_x[i] * lm.x, y + SHF_y[i] * lm.y, z + SHF_z[i] * lm.z};
          const Pel_Type r = swept ? Group_Max(image.address(b), in_image, max_image.address(b), in_max)
                                   : Max_Desc_Val(3, b.x, b.y, b.z);
          max_image(u, v, w) = r;
          if (r > max) max = r;
        }
      }
  return Top_Bit_Plane(max);
}

} // namespace lossy_gray::detail::CODING_SIDE
