#include "platform/accel/Accel.h"

#include "platform/accel/Dispatch.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace accel {

void deq22(const float* a, const float* b, float* c, std::ptrdiff_t n) noexcept {
  const float b0 = b[0], b1 = b[1], b2 = b[2], a1 = b[3], a2 = b[4];
  float y1 = c[1], y2 = c[0];
  for (std::ptrdiff_t j = 2; j < n + 2; ++j) {
    const float y = b0 * a[j] + b1 * a[j - 1] + b2 * a[j - 2] - a1 * y1 - a2 * y2;
    c[j] = y;
    y2 = y1;
    y1 = y;
  }
}

namespace {

[[gnu::always_inline]] inline void vtabiLoop(const float* x, float scale, float offset,
                                             const float* table, std::ptrdiff_t m, float* y,
                                             std::ptrdiff_t n) noexcept {
  for (std::ptrdiff_t i = 0; i < n; ++i) y[i] = tabi(x[i], scale, offset, table, m);
}

void vtabiBaseline(const float* x, float scale, float offset, const float* table, std::ptrdiff_t m,
                   float* y, std::ptrdiff_t n) noexcept {
  vtabiLoop(x, scale, offset, table, m, y, n);
}

#if defined(__x86_64__)
#define WOB_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Position, index and weight of eight samples. A position outside the table
// reads entry 0, and the lookup replaces it by the first or the last entry.
struct Lookup8 {
  __m256 low, high, r;
  __m256i q;
};

WOB_AVX2_INLINE Lookup8 locate8(const float* x, __m256 scale, __m256 offset, __m256 last) noexcept {
  Lookup8 k;
  const __m256 p = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(x), scale), offset);
  k.low = _mm256_cmp_ps(p, _mm256_setzero_ps(), _CMP_NGE_UQ);  // below 0, or NaN
  k.high = _mm256_cmp_ps(p, last, _CMP_GE_OQ);
  const __m256 pc = _mm256_andnot_ps(_mm256_or_ps(k.low, k.high), p);
  k.q = _mm256_cvttps_epi32(pc);
  k.r = _mm256_sub_ps(pc, _mm256_cvtepi32_ps(k.q));
  return k;
}

WOB_AVX2_INLINE void store8(float* y, const Lookup8& k, __m256 t0, __m256 t1, __m256 first,
                            __m256 end) noexcept {
  const __m256 mid = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), k.r), t0),
                                   _mm256_mul_ps(k.r, t1));
  _mm256_storeu_ps(y, _mm256_blendv_ps(_mm256_blendv_ps(mid, end, k.high), first, k.low));
}

// The entries at indices 0 ... 31 held in four registers, eight each: the
// permute takes an index's low three bits, the blends its register.
WOB_AVX2_INLINE __m256 pick8(const __m256 (&R)[4], __m256i q) noexcept {
  const __m256 in1 = _mm256_castsi256_ps(_mm256_cmpgt_epi32(q, _mm256_set1_epi32(7)));
  const __m256 in2 = _mm256_castsi256_ps(_mm256_cmpgt_epi32(q, _mm256_set1_epi32(15)));
  const __m256 in3 = _mm256_castsi256_ps(_mm256_cmpgt_epi32(q, _mm256_set1_epi32(23)));
  __m256 v = _mm256_permutevar8x32_ps(R[0], q);
  v = _mm256_blendv_ps(v, _mm256_permutevar8x32_ps(R[1], q), in1);
  v = _mm256_blendv_ps(v, _mm256_permutevar8x32_ps(R[2], q), in2);
  return _mm256_blendv_ps(v, _mm256_permutevar8x32_ps(R[3], q), in3);
}

// Eight lookups at a time; the same single-precision operations per sample,
// so the same results. A table of up to 33 entries sits in registers and is
// read with permutes, which cost far less than gathers; a longer one is
// gathered.
__attribute__((target("avx2"))) void vtabiAvx2(const float* x, float scale, float offset,
                                               const float* table, std::ptrdiff_t m, float* y,
                                               std::ptrdiff_t n) noexcept {
  std::ptrdiff_t i = 0;
  if (m >= 2 && m <= (1 << 24)) {
    const __m256 vs = _mm256_set1_ps(scale), vo = _mm256_set1_ps(offset);
    const __m256 last = _mm256_set1_ps(static_cast<float>(m - 1));
    const __m256 first = _mm256_set1_ps(table[0]), end = _mm256_set1_ps(table[m - 1]);
    if (m <= 33) {
      // Entries 0 ... 31 and 1 ... 32, zeros past the table's end.
      alignas(32) float lo[32] = {}, hi[32] = {};
      for (std::ptrdiff_t e = 0; e < m; ++e) {
        if (e < 32) lo[e] = table[e];
        if (e >= 1) hi[e - 1] = table[e];
      }
      __m256 L[4], H[4];
      for (int b = 0; b < 4; ++b) {
        L[b] = _mm256_load_ps(lo + 8 * b);
        H[b] = _mm256_load_ps(hi + 8 * b);
      }
      for (; i + 8 <= n; i += 8) {
        const Lookup8 k = locate8(x + i, vs, vo, last);
        store8(y + i, k, pick8(L, k.q), pick8(H, k.q), first, end);
      }
    } else {
      for (; i + 8 <= n; i += 8) {
        const Lookup8 k = locate8(x + i, vs, vo, last);
        store8(y + i, k, _mm256_i32gather_ps(table, k.q, 4), _mm256_i32gather_ps(table + 1, k.q, 4),
               first, end);
      }
    }
  }
  // The rest inline rather than through a call: a tail call into code built
  // without AVX would skip clearing the upper register halves, and the SSE
  // code after it would pay for the dirty state.
  vtabiLoop(x + i, scale, offset, table, m, y + i, n - i);
}
#undef WOB_AVX2_INLINE
#endif

}  // namespace

void vtabi(const float* x, float scale, float offset, const float* table, std::ptrdiff_t m,
           float* y, std::ptrdiff_t n) noexcept {
#if defined(__x86_64__)
  pick(vtabiAvx2, vtabiBaseline)(x, scale, offset, table, m, y, n);
#else
  vtabiBaseline(x, scale, offset, table, m, y, n);
#endif
}

float meamgv(const float* x, std::ptrdiff_t n) noexcept {
  if (n < 1) return 0.0f;
  float sum = 0.0f;
  for (std::ptrdiff_t i = 0; i < n; ++i) sum += std::fabs(x[i]);
  return sum / static_cast<float>(n);
}

void vsmul(const float* x, float s, float* y, std::ptrdiff_t n) noexcept {
  for (std::ptrdiff_t i = 0; i < n; ++i) y[i] = x[i] * s;
}

}  // namespace accel
