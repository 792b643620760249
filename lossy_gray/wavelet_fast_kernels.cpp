// The vector types of doubles (plain double, SSE2, AVX2 with FMA) and one copy of the fast kernels of
// wavelet_fast_kernels.inc per instruction set. The AVX2 copy is compiled for that set alone (a target
// region) and is only reached when the processor has it, so the program still runs on any x86-64.
#include "wavelet_fast_kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "wavelet_formulas.h"

#if defined(__SSE2__)
#include <immintrin.h>
#define LG_HAVE_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LG_HAVE_AVX2 1
#endif

namespace {

// round_checked(value, bound, out): stores value rounded to float in out[0..W) and returns the mask of
// lanes where value - bound and value + bound round to the same float (bit for bit) and bound is
// finite. By monotonic rounding every number in between, the long double sum included, then rounds
// to that float too. A NaN or infinite bound (non-finite inputs) fails the lane.
struct Vec1 {
  double v;
  static constexpr int W = 1;
  static constexpr unsigned All = 1;
  static Vec1 load(const double *p) { return {*p}; }
  static Vec1 set1(double x) { return {x}; }
  static Vec1 from_floats(const float *p) { return {static_cast<double>(*p)}; }
  void store(double *p) const { *p = v; }
  static Vec1 abs(Vec1 a) { return {std::fabs(a.v)}; }
  static Vec1 mul_add(Vec1 a, Vec1 b, Vec1 c) { return {a.v * b.v + c.v}; }
  Vec1 operator+(Vec1 b) const { return {v + b.v}; }
  Vec1 operator*(Vec1 b) const { return {v * b.v}; }
  static unsigned round_checked(Vec1 value, Vec1 bound, float *out) {
    const float low = static_cast<float>(value.v - bound.v), high = static_cast<float>(value.v + bound.v);
    *out = low;
    uint32_t low_bits, high_bits;
    std::memcpy(&low_bits, &low, sizeof low_bits);
    std::memcpy(&high_bits, &high, sizeof high_bits);
    return low_bits == high_bits && bound.v < HUGE_VAL ? 1u : 0u;
  }
};

namespace baseline {
#include "wavelet_fast_kernels.inc"
} // namespace baseline

#if LG_HAVE_SSE2
struct Vec2 {
  __m128d v;
  static constexpr int W = 2;
  static constexpr unsigned All = 3;
  static Vec2 load(const double *p) { return {_mm_loadu_pd(p)}; }
  static Vec2 set1(double x) { return {_mm_set1_pd(x)}; }
  static Vec2 from_floats(const float *p) {
    return {_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))))};
  }
  void store(double *p) const { _mm_storeu_pd(p, v); }
  static Vec2 abs(Vec2 a) { return {_mm_and_pd(a.v, _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX)))}; }
  static Vec2 mul_add(Vec2 a, Vec2 b, Vec2 c) { return {_mm_add_pd(_mm_mul_pd(a.v, b.v), c.v)}; }
  Vec2 operator+(Vec2 b) const { return {_mm_add_pd(v, b.v)}; }
  Vec2 operator*(Vec2 b) const { return {_mm_mul_pd(v, b.v)}; }
  static unsigned round_checked(Vec2 value, Vec2 bound, float *out) {
    const __m128 low = _mm_cvtpd_ps(_mm_sub_pd(value.v, bound.v));
    const __m128 high = _mm_cvtpd_ps(_mm_add_pd(value.v, bound.v));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_castps_si128(low));
    const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(low), _mm_castps_si128(high));
    const int finite = _mm_movemask_pd(_mm_cmplt_pd(bound.v, _mm_set1_pd(HUGE_VAL)));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same)) & finite);
  }
};

namespace sse2 {
#include "wavelet_fast_kernels.inc"
} // namespace sse2
#endif

#if LG_HAVE_AVX2
#pragma GCC push_options
#pragma GCC target("avx2,fma")
struct Vec4 {
  __m256d v;
  static constexpr int W = 4;
  static constexpr unsigned All = 15;
  static Vec4 load(const double *p) { return {_mm256_loadu_pd(p)}; }
  static Vec4 set1(double x) { return {_mm256_set1_pd(x)}; }
  static Vec4 from_floats(const float *p) { return {_mm256_cvtps_pd(_mm_loadu_ps(p))}; }
  void store(double *p) const { _mm256_storeu_pd(p, v); }
  static Vec4 abs(Vec4 a) { return {_mm256_and_pd(a.v, _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX)))}; }
  // Fused: one rounding fewer than the formula, which the error bound allows for.
  static Vec4 mul_add(Vec4 a, Vec4 b, Vec4 c) { return {_mm256_fmadd_pd(a.v, b.v, c.v)}; }
  Vec4 operator+(Vec4 b) const { return {_mm256_add_pd(v, b.v)}; }
  Vec4 operator*(Vec4 b) const { return {_mm256_mul_pd(v, b.v)}; }
  static unsigned round_checked(Vec4 value, Vec4 bound, float *out) {
    const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(value.v, bound.v));
    const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(value.v, bound.v));
    _mm_storeu_ps(out, low);
    const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(low), _mm_castps_si128(high));
    const int finite = _mm256_movemask_pd(_mm256_cmp_pd(bound.v, _mm256_set1_pd(HUGE_VAL), _CMP_LT_OQ));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same)) & finite);
  }
};

namespace avx2 {
#include "wavelet_fast_kernels.inc"
} // namespace avx2
#pragma GCC pop_options
#endif

} // namespace

// A set the processor lacks gives the next one below it.
const Kernel_Table &Kernels_For(Kernel_Set set) {
#if LG_HAVE_AVX2
  if (set == Kernel_Set::Avx2 && Kernel_Set_Available(set)) {
    static const Kernel_Table vector4 = avx2::Make_Table<Vec4>();
    return vector4;
  }
#endif
#if LG_HAVE_SSE2
  if (set != Kernel_Set::Scalar) {
    static const Kernel_Table vector2 = sse2::Make_Table<Vec2>();
    return vector2;
  }
#endif
  static const Kernel_Table scalar = baseline::Make_Table<Vec1>();
  return scalar;
}

bool Kernel_Set_Available(Kernel_Set set) {
  switch (set) {
  case Kernel_Set::Scalar:
    return true;
  case Kernel_Set::Sse2:
#if LG_HAVE_SSE2
    return true;
#else
    return false;
#endif
  case Kernel_Set::Avx2:
#if LG_HAVE_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
  }
  return false;
}
