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
// Eight lookups at a time with gathers; the same single-precision operations
// per sample, so the same results.
__attribute__((target("avx2"))) void vtabiAvx2(const float* x, float scale, float offset,
                                               const float* table, std::ptrdiff_t m, float* y,
                                               std::ptrdiff_t n) noexcept {
  const float last = static_cast<float>(m - 1);
  std::ptrdiff_t i = 0;
  if (m >= 2 && m <= (1 << 24)) {
    const __m256 vs = _mm256_set1_ps(scale), vo = _mm256_set1_ps(offset);
    const __m256 vlast = _mm256_set1_ps(last), zero = _mm256_setzero_ps(),
                 one = _mm256_set1_ps(1.0f);
    const __m256 first = _mm256_set1_ps(table[0]), end = _mm256_set1_ps(table[m - 1]);
    for (; i + 8 <= n; i += 8) {
      const __m256 p = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(x + i), vs), vo);
      const __m256 low = _mm256_cmp_ps(p, zero, _CMP_NGE_UQ);  // below 0, or NaN
      const __m256 high = _mm256_cmp_ps(p, vlast, _CMP_GE_OQ);
      const __m256 pc = _mm256_andnot_ps(_mm256_or_ps(low, high), p);
      const __m256i q = _mm256_cvttps_epi32(pc);
      const __m256 r = _mm256_sub_ps(pc, _mm256_cvtepi32_ps(q));
      const __m256 t0 = _mm256_i32gather_ps(table, q, 4);
      const __m256 t1 = _mm256_i32gather_ps(table + 1, q, 4);
      const __m256 mid =
          _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, r), t0), _mm256_mul_ps(r, t1));
      _mm256_storeu_ps(y + i, _mm256_blendv_ps(_mm256_blendv_ps(mid, end, high), first, low));
    }
  }
  // The rest inline rather than through a call: a tail call into code built
  // without AVX would skip clearing the upper register halves, and the SSE
  // code after it would pay for the dirty state.
  vtabiLoop(x + i, scale, offset, table, m, y + i, n - i);
}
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
