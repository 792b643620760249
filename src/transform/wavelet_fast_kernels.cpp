// The vector types of doubles (plain double, SSE2, AVX2 with FMA, AVX-512) and one copy of the fast
// kernels of wavelet_fast_kernels.inc per instruction set. The AVX2 and AVX-512 copies are compiled for
// their sets alone (target regions) and only reached when the processor has them, so the program
// still runs on any x86-64.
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

namespace lossy_gray::detail {

namespace {

// max_magnitude(m, x): the larger of m and |x| lane by lane, NaN once m or x is NaN, so that a running
// maximum shows any non-finite sample.
//
// round_same(value, bound, out): stores value rounded to float in out[0..W) and returns the mask of
// lanes where value - bound and value + bound round to the same float (bit for bit). By monotonic
// rounding every number in between, the long double sum included, then rounds to that float too.
// round_checked also fails a lane whose bound is NaN or infinite (non-finite inputs); round_same is
// for bounds known finite.
//
// Sets below AVX-512 have no whole-block temporal kernel: their blocks go through lines.
inline bool Temporal_Squares(const Volume_View &, int, bool, const Filter_Pair &, float *, int, Kernel_Tally &,
                             const Sample_Emit *) {
  return false;
}
struct Vec1 {
  double v;
  static constexpr int W = 1;
  static constexpr unsigned All = 1;
  static Vec1 load(const double *p) { return {*p}; }
  static Vec1 set1(double x) { return {x}; }
  static Vec1 from_floats(const float *p) { return {static_cast<double>(*p)}; }
  void store(double *p) const { *p = v; }
  static Vec1 abs(Vec1 a) { return {std::fabs(a.v)}; }
  static Vec1 max_magnitude(Vec1 m, Vec1 x) {
    return {std::isnan(m.v) || std::isnan(x.v) ? x.v + m.v : std::fmax(m.v, std::fabs(x.v))};
  }
  static Vec1 mul_add(Vec1 a, Vec1 b, Vec1 c) { return {a.v * b.v + c.v}; }
  Vec1 operator+(Vec1 b) const { return {v + b.v}; }
  Vec1 operator*(Vec1 b) const { return {v * b.v}; }
  static unsigned round_same(Vec1 value, Vec1 bound, float *out) {
    const float low = static_cast<float>(value.v - bound.v), high = static_cast<float>(value.v + bound.v);
    *out = low;
    uint32_t low_bits, high_bits;
    std::memcpy(&low_bits, &low, sizeof low_bits);
    std::memcpy(&high_bits, &high, sizeof high_bits);
    return low_bits == high_bits ? 1u : 0u;
  }
  static unsigned round_checked(Vec1 value, Vec1 bound, float *out) {
    return round_same(value, bound, out) & (bound.v < HUGE_VAL ? 1u : 0u);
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
  static Vec2 max_magnitude(Vec2 m, Vec2 x) {
    return {_mm_or_pd(_mm_max_pd(abs(x).v, m.v), _mm_cmpunord_pd(x.v, x.v))};
  }
  static Vec2 mul_add(Vec2 a, Vec2 b, Vec2 c) { return {_mm_add_pd(_mm_mul_pd(a.v, b.v), c.v)}; }
  Vec2 operator+(Vec2 b) const { return {_mm_add_pd(v, b.v)}; }
  Vec2 operator*(Vec2 b) const { return {_mm_mul_pd(v, b.v)}; }
  static unsigned round_same(Vec2 value, Vec2 bound, float *out) {
    const __m128 low = _mm_cvtpd_ps(_mm_sub_pd(value.v, bound.v));
    const __m128 high = _mm_cvtpd_ps(_mm_add_pd(value.v, bound.v));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_castps_si128(low));
    const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(low), _mm_castps_si128(high));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same)) & 3);
  }
  static unsigned round_checked(Vec2 value, Vec2 bound, float *out) {
    const int finite = _mm_movemask_pd(_mm_cmplt_pd(bound.v, _mm_set1_pd(HUGE_VAL)));
    return round_same(value, bound, out) & static_cast<unsigned>(finite);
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
  static Vec4 max_magnitude(Vec4 m, Vec4 x) {
    return {_mm256_or_pd(_mm256_max_pd(abs(x).v, m.v), _mm256_cmp_pd(x.v, x.v, _CMP_UNORD_Q))};
  }
  // Fused: one rounding fewer than the formula, which the error bound allows for.
  static Vec4 mul_add(Vec4 a, Vec4 b, Vec4 c) { return {_mm256_fmadd_pd(a.v, b.v, c.v)}; }
  Vec4 operator+(Vec4 b) const { return {_mm256_add_pd(v, b.v)}; }
  Vec4 operator*(Vec4 b) const { return {_mm256_mul_pd(v, b.v)}; }
  static unsigned round_same(Vec4 value, Vec4 bound, float *out) {
    const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(value.v, bound.v));
    const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(value.v, bound.v));
    _mm_storeu_ps(out, low);
    const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(low), _mm_castps_si128(high));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same)));
  }
  static unsigned round_checked(Vec4 value, Vec4 bound, float *out) {
    const int finite = _mm256_movemask_pd(_mm256_cmp_pd(bound.v, _mm256_set1_pd(HUGE_VAL), _CMP_LT_OQ));
    return round_same(value, bound, out) & static_cast<unsigned>(finite);
  }
};

namespace avx2 {
#include "wavelet_fast_kernels.inc"
} // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx2,fma")
// GCC 12's own AVX-512 headers start some results from deliberately undefined registers, which its
// flow analysis then reports as (maybe) uninitialized: silenced for this region only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
struct Vec8 {
  __m512d v;
  static constexpr int W = 8;
  static constexpr unsigned All = 255;
  static Vec8 load(const double *p) { return {_mm512_loadu_pd(p)}; }
  static Vec8 set1(double x) { return {_mm512_set1_pd(x)}; }
  static Vec8 from_floats(const float *p) { return {_mm512_cvtps_pd(_mm256_loadu_ps(p))}; }
  void store(double *p) const { _mm512_storeu_pd(p, v); }
  static Vec8 abs(Vec8 a) { return {_mm512_abs_pd(a.v)}; }
  // As unsigned integers the magnitudes keep their order, with every NaN above infinity.
  static Vec8 max_magnitude(Vec8 m, Vec8 x) {
    return {_mm512_castsi512_pd(_mm512_max_epu64(_mm512_castpd_si512(m.v), _mm512_castpd_si512(abs(x).v)))};
  }
  static Vec8 mul_add(Vec8 a, Vec8 b, Vec8 c) { return {_mm512_fmadd_pd(a.v, b.v, c.v)}; }
  Vec8 operator+(Vec8 b) const { return {_mm512_add_pd(v, b.v)}; }
  Vec8 operator*(Vec8 b) const { return {_mm512_mul_pd(v, b.v)}; }
  static unsigned round_same(Vec8 value, Vec8 bound, float *out) {
    const __m256 low = _mm512_cvtpd_ps(_mm512_sub_pd(value.v, bound.v));
    const __m256 high = _mm512_cvtpd_ps(_mm512_add_pd(value.v, bound.v));
    _mm256_storeu_ps(out, low);
    return _mm256_cmpeq_epi32_mask(_mm256_castps_si256(low), _mm256_castps_si256(high));
  }
  static unsigned round_checked(Vec8 value, Vec8 bound, float *out) {
    const unsigned finite = _mm512_cmp_pd_mask(bound.v, _mm512_set1_pd(HUGE_VAL), _CMP_LT_OQ);
    return round_same(value, bound, out) & finite;
  }
};

namespace avx512 {

// 16 rows of 16 floats, `from_stride` apart, into 16 columns `to_stride` apart: pairs, then quads,
// then 128-bit and 256-bit blocks are interleaved in turn.
inline void Transpose_Square(const float *from, ptrdiff_t from_stride, float *to, ptrdiff_t to_stride) {
  __m512 r[16], t[16];
  for (int i = 0; i < 16; ++i) r[i] = _mm512_loadu_ps(from + i * from_stride);
  for (int i = 0; i < 8; ++i) {
    t[2 * i] = _mm512_unpacklo_ps(r[2 * i], r[2 * i + 1]);
    t[2 * i + 1] = _mm512_unpackhi_ps(r[2 * i], r[2 * i + 1]);
  }
  for (int i = 0; i < 4; ++i) {
    const __m512d a = _mm512_castps_pd(t[4 * i]), b = _mm512_castps_pd(t[4 * i + 1]);
    const __m512d c = _mm512_castps_pd(t[4 * i + 2]), d = _mm512_castps_pd(t[4 * i + 3]);
    r[4 * i] = _mm512_castpd_ps(_mm512_unpacklo_pd(a, c));
    r[4 * i + 1] = _mm512_castpd_ps(_mm512_unpackhi_pd(a, c));
    r[4 * i + 2] = _mm512_castpd_ps(_mm512_unpacklo_pd(b, d));
    r[4 * i + 3] = _mm512_castpd_ps(_mm512_unpackhi_pd(b, d));
  }
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 4; ++j) {
      t[8 * i + j] = _mm512_shuffle_f32x4(r[8 * i + j], r[8 * i + j + 4], 0x88);
      t[8 * i + j + 4] = _mm512_shuffle_f32x4(r[8 * i + j], r[8 * i + j + 4], 0xdd);
    }
  for (int j = 0; j < 8; ++j) {
    r[j] = _mm512_shuffle_f32x4(t[j], t[j + 8], 0x88);
    r[j + 8] = _mm512_shuffle_f32x4(t[j], t[j + 8], 0xdd);
  }
  for (int i = 0; i < 16; ++i) _mm512_storeu_ps(to + i * to_stride, r[i]);
}

bool Temporal_Squares(const Volume_View &v, int levels, bool forward, const Filter_Pair &f, float *block, int lanes,
                      Kernel_Tally &tally, const Sample_Emit *emit);

#include "wavelet_fast_kernels.inc"

// Where sample i (-4 <= i < n + 4) of an n-sample line comes from after the symmetric extension, in
// the running order of Reflect_Interleaved.
struct Extension {
  int at[24];
  constexpr int operator[](int i) const { return at[i + 4]; }
};
constexpr Extension Make_Extension(int n) {
  Extension e{};
  for (int j = 0; j < n + 8; ++j) e.at[j] = j - 4;
  for (int k = 1; k <= 4; ++k) {
    e.at[4 - k] = e.at[4 + k];
    e.at[3 + n + k] = e.at[3 + n - k];
  }
  return e;
}

template <int N>
struct Extension_Of {
  static constexpr Extension value = Make_Extension(N);
};

// Always inlined: only then are the reflected indices constants and the samples stay in registers.
template <int Count, int N>
__attribute__((always_inline)) inline __m512d Tap_Value(const __m512d *x, int c, const Filter_Side &f) {
  constexpr const Extension &e = Extension_Of<N>::value;
  __m512d value = _mm512_mul_pd(_mm512_set1_pd(f.scaled[0]), x[e[c]]);
#pragma GCC unroll 4
  for (int k = 1; k < Count; ++k)
    value = _mm512_fmadd_pd(_mm512_set1_pd(f.scaled[k]), _mm512_add_pd(x[e[c - k]], x[e[c + k]]), value);
  return value;
}

// Output c of a level again, with its own bound: its taps laid out as a line of 8 lanes.
template <int Count, int N>
inline void Tap_Checked(const __m512d *x, int c, const Filter_Side &f, float *out, Kernel_Tally &tally) {
  constexpr const Extension &e = Extension_Of<N>::value;
  alignas(64) double window[9 * 8];
  for (int k = -4; k <= 4; ++k) _mm512_store_pd(window + (k + 4) * 8, x[e[c + k]]);
  tally.fallbacks += Filter_Checked<Vec8, Count>(window + 4 * 8, 8, f, out);
  tally.rechecks += 8;
}

// Integer samples below this bound give exact sums in double and in long double alike (see
// Square_Level).
constexpr double Exact_Integer_Limit = 1048576.0; // 2^20

// One level over the 8 positions of x[0..N) (N samples of each): the even-centred outputs go to rows s
// (forward) or 2s (inverse) of the tile, rows 16 floats apart, the odd-centred ones to rows N/2 + s or
// 2s + 1. The line-wide bound comes from the largest |sample| of each position; an output vector that
// fails it is done again with its own bound.
//
// With gain one and integer samples below 2^20 no test is needed: every tap is a float of at least
// 2^-6, so a multiple of 2^-29; every product and partial sum is then a multiple of 2^-29 below 2^22,
// which both double (53 bits) and long double hold exactly, fused or not, signed zeros following the
// same sequence of operations. Pixels meet this at the first forward level.
template <int Even_Count, int Odd_Count, int N>
void Square_Level(const __m512d *x, const Filter_Pair &f, bool gain_one, bool forward, float *tile,
                  Kernel_Tally &tally) {
  Vec8 m = Vec8::abs(Vec8{x[0]});
#pragma GCC unroll 16
  for (int i = 1; i < N; ++i) m = Vec8::max_magnitude(m, Vec8{x[i]});
  if (_mm512_cmp_pd_mask(m.v, _mm512_set1_pd(HUGE_VAL), _CMP_LT_OQ) != 0xff) {
    // A non-finite sample: the line-wide bound means nothing, each output's own bound catches it.
    for (int s = 0; s < N / 2; ++s) {
      Tap_Checked<Even_Count, N>(x, 2 * s, f.even, tile + (forward ? s : 2 * s) * 16, tally);
      Tap_Checked<Odd_Count, N>(x, 2 * s + 1, f.odd, tile + (forward ? N / 2 + s : 2 * s + 1) * 16, tally);
    }
    return;
  }
  if (gain_one && _mm512_cmp_pd_mask(m.v, _mm512_set1_pd(Exact_Integer_Limit), _CMP_LT_OQ) == 0xff) {
    __mmask8 integers = 0xff;
#pragma GCC unroll 16
    for (int i = 0; i < N; ++i)
      integers &= _mm512_cmp_pd_mask(x[i], _mm512_roundscale_pd(x[i], _MM_FROUND_TO_ZERO), _CMP_EQ_OQ);
    if (integers == 0xff) {
#pragma GCC unroll 8
      for (int s = 0; s < N / 2; ++s) {
        float *even_to = tile + (forward ? s : 2 * s) * 16, *odd_to = tile + (forward ? N / 2 + s : 2 * s + 1) * 16;
        _mm256_store_ps(even_to, _mm512_cvtpd_ps(Tap_Value<Even_Count, N>(x, 2 * s, f.even)));
        _mm256_store_ps(odd_to, _mm512_cvtpd_ps(Tap_Value<Odd_Count, N>(x, 2 * s + 1, f.odd)));
      }
      return;
    }
  }
  const Vec8 even_bound = Vec8::set1(f.even.line_weight) * m, odd_bound = Vec8::set1(f.odd.line_weight) * m;
#pragma GCC unroll 8
  for (int s = 0; s < N / 2; ++s) {
    float *even_to = tile + (forward ? s : 2 * s) * 16, *odd_to = tile + (forward ? N / 2 + s : 2 * s + 1) * 16;
    if (Vec8::round_same(Vec8{Tap_Value<Even_Count, N>(x, 2 * s, f.even)}, even_bound, even_to) != 0xff)
      Tap_Checked<Even_Count, N>(x, 2 * s, f.even, even_to, tally);
    if (Vec8::round_same(Vec8{Tap_Value<Odd_Count, N>(x, 2 * s + 1, f.odd)}, odd_bound, odd_to) != 0xff)
      Tap_Checked<Odd_Count, N>(x, 2 * s + 1, f.odd, odd_to, tally);
  }
}

inline __m512d Row_Of(const float *tile, int row) { return _mm512_cvtps_pd(_mm256_load_ps(tile + row * 16)); }

template <int N>
void Square_Forward_Level(float *tile, const Filter_Pair &f, bool gain_one, Kernel_Tally &tally) {
  __m512d x[N];
  for (int i = 0; i < N; ++i) x[i] = Row_Of(tile, i);
  Square_Level<5, 4, N>(x, f, gain_one, true, tile, tally);
}

template <int N>
void Square_Inverse_Level(float *tile, const Filter_Pair &f, bool gain_one, Kernel_Tally &tally) {
  __m512d x[N];
  for (int s = 0; s < N / 2; ++s) {
    x[2 * s] = Row_Of(tile, s);
    x[2 * s + 1] = Row_Of(tile, N / 2 + s);
  }
  Square_Level<4, 5, N>(x, f, gain_one, false, tile, tally);
}

// Written_Pixel_Fast of 16 values with the same operations in double, lane by lane: r = v + 0.499; 0
// unless r >= 1 (NaN included), top from top + 1 on, else r truncated (below 2^16: its low 16 bits).
inline void Written_Pixels_16(const float *from, int bytes, uint16_t *to) {
  const double top = bytes == 2 ? 65535.0 : 255.0;
  __m256i part[2];
  for (int h = 0; h < 2; ++h) {
    const __m512d r = _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(from + 8 * h)), _mm512_set1_pd(0.499));
    const __mmask8 positive = _mm512_cmp_pd_mask(r, _mm512_set1_pd(1.0), _CMP_GE_OQ);
    const __mmask8 high = _mm512_cmp_pd_mask(r, _mm512_set1_pd(top + 1.0), _CMP_GE_OQ);
    part[h] = _mm512_maskz_cvttpd_epi32(positive, _mm512_mask_mov_pd(r, high, _mm512_set1_pd(top)));
  }
  const __m512i both = _mm512_inserti64x4(_mm512_castsi256_si512(part[0]), part[1], 1);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), _mm512_cvtepi32_epi16(both));
}

// Whole 16 x 16 squares of positions and frames: transposed in registers, then every level on 8
// positions at a time with all samples in registers, then transposed back. Time lines of 16 samples
// and up to 3 levels only.
bool Temporal_Squares(const Volume_View &v, int levels, bool forward, const Filter_Pair &f, float *block, int lanes,
                      Kernel_Tally &tally, const Sample_Emit *emit) {
  if (v.pz != 16 || lanes % 16 != 0 || levels < 1 || levels > 3) return false;
  const bool gain_one = f.even.gain == Extended(1) && f.odd.gain == Extended(1);
  alignas(64) float tile[16 * 16];
  for (int p = 0; p < lanes; p += 16) {
    float *square = block + p * 16;
    Transpose_Square(square, 16, tile, 16);
    for (int half = 0; half < 16; half += 8) {
      float *t = tile + half;
      if (forward) {
        Square_Forward_Level<16>(t, f, gain_one, tally);
        if (levels > 1) Square_Forward_Level<8>(t, f, gain_one, tally);
        if (levels > 2) Square_Forward_Level<4>(t, f, gain_one, tally);
      } else {
        if (levels > 2) Square_Inverse_Level<4>(t, f, gain_one, tally);
        if (levels > 1) Square_Inverse_Level<8>(t, f, gain_one, tally);
        Square_Inverse_Level<16>(t, f, gain_one, tally);
      }
    }
    if (emit != nullptr)
      Emit_Samples_With(tile, 16, v.frames, 16, emit->x, emit->y0 + p, *emit->out,
                        [&](const float *from, int, uint16_t *to) { Written_Pixels_16(from, emit->out->bytes, to); });
    else
      Transpose_Square(tile, 16, square, 16);
  }
  return true;
}

} // namespace avx512
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

} // namespace

// A set the processor lacks gives the next one below it.
const Kernel_Table &Kernels_For(Kernel_Set set) {
#if LG_HAVE_AVX2
  if (set == Kernel_Set::Avx512 && Kernel_Set_Available(set)) {
    static const Kernel_Table vector8 = avx512::Make_Table<Vec8>();
    return vector8;
  }
  if (set >= Kernel_Set::Avx2 && Kernel_Set_Available(Kernel_Set::Avx2)) {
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
  static_cast<void>(set); // without vector sets every choice is the plain one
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
  case Kernel_Set::Avx512:
#if LG_HAVE_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
  }
  return false;
}

} // namespace lossy_gray::detail
