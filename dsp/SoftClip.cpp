#include "dsp/SoftClip.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline float plain(float x) noexcept { return std::isfinite(x) ? std::tanh(x) : 0.0f; }

}  // namespace

void softClipPlain(float* block, int64_t frameCount) noexcept {
  for (int64_t i = 0; i < frameCount; ++i) block[i] = plain(block[i]);
}

#if defined(__SSE2__)

namespace {

// tanh of four inputs with 2^-26 <= |x| < 1: t = expm1(-2|x|), tanh = -t / (t + 2).
inline __m128 tanh4(__m128 x) noexcept {
  const __m128 signMask = _mm_set1_ps(-0.0f);
  const __m128 a = _mm_andnot_ps(signMask, x);
  const __m128 y = _mm_mul_ps(_mm_set1_ps(-2.0f), a);
  const __m128 m = _mm_add_ps(a, a);  // |y|

  // Argument reduction y = k ln2 + r: k = 0 up to 0.5 ln2, -1 up to 1.5 ln2,
  // else the integer part of y / ln2 - 0.5.
  __m128i bitsK1 = _mm_set1_epi32(-1);
  const __m128 above0 = _mm_cmpgt_ps(m, _mm_castsi128_ps(_mm_set1_epi32(0x3eb17218)));
  const __m128 above1 = _mm_cmpge_ps(m, _mm_castsi128_ps(_mm_set1_epi32(0x3F851592)));
  const __m128i kGeneral =
      _mm_cvttps_epi32(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(1.4426950216e+00f), y), _mm_set1_ps(0.5f)));
  __m128i k = _mm_or_si128(_mm_and_si128(_mm_castps_si128(above1), kGeneral),
                           _mm_andnot_si128(_mm_castps_si128(above1), bitsK1));
  k = _mm_and_si128(k, _mm_castps_si128(above0));
  const __m128 t0 = _mm_cvtepi32_ps(k);
  const __m128 hi = _mm_sub_ps(y, _mm_mul_ps(t0, _mm_set1_ps(6.9313812256e-01f)));
  const __m128 lo = _mm_mul_ps(t0, _mm_set1_ps(9.0580006145e-06f));
  const __m128 r = _mm_sub_ps(hi, lo);
  const __m128 c = _mm_sub_ps(_mm_sub_ps(hi, r), lo);

  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 hfx = _mm_mul_ps(half, r);
  const __m128 hxs = _mm_mul_ps(r, hfx);
  __m128 p = _mm_mul_ps(hxs, _mm_set1_ps(-2.0109921195e-07f));
  p = _mm_mul_ps(hxs, _mm_add_ps(_mm_set1_ps(4.0082177293e-06f), p));
  p = _mm_mul_ps(hxs, _mm_add_ps(_mm_set1_ps(-7.9365076090e-05f), p));
  p = _mm_mul_ps(hxs, _mm_add_ps(_mm_set1_ps(1.5873016091e-03f), p));
  p = _mm_mul_ps(hxs, _mm_add_ps(_mm_set1_ps(-3.3333335072e-02f), p));
  const __m128 r1 = _mm_add_ps(one, p);
  const __m128 t = _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(r1, hfx));
  const __m128 e = _mm_mul_ps(
      hxs, _mm_div_ps(_mm_sub_ps(r1, t), _mm_sub_ps(_mm_set1_ps(6.0f), _mm_mul_ps(r, t))));

  // k = 0
  const __m128 res0 = _mm_sub_ps(r, _mm_sub_ps(_mm_mul_ps(r, e), hxs));
  // k != 0
  const __m128 e2 = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(r, _mm_sub_ps(e, c)), c), hxs);
  const __m128 resM1 = _mm_sub_ps(_mm_mul_ps(half, _mm_sub_ps(r, e2)), half);
  const __m128 scaled = _mm_sub_ps(one, _mm_sub_ps(e2, r));
  const __m128 resK =
      _mm_sub_ps(_mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(scaled), _mm_slli_epi32(k, 23))), one);
  __m128 em1 = _mm_or_ps(_mm_and_ps(above1, resK), _mm_andnot_ps(above1, resM1));
  em1 = _mm_or_ps(_mm_and_ps(above0, em1), _mm_andnot_ps(above0, res0));

  const __m128 z = _mm_div_ps(_mm_sub_ps(_mm_setzero_ps(), em1), _mm_add_ps(em1, _mm_set1_ps(2.0f)));
  return _mm_or_ps(z, _mm_and_ps(signMask, x));
}

}  // namespace

void softClip(float* block, int64_t frameCount) noexcept {
  const __m128 signMask = _mm_set1_ps(-0.0f);
  const __m128 low = _mm_set1_ps(0x1p-26f);
  const __m128 high = _mm_set1_ps(1.0f);
  int64_t i = 0;
  for (; i + 4 <= frameCount; i += 4) {
    const __m128 x = _mm_loadu_ps(block + i);
    const __m128 a = _mm_andnot_ps(signMask, x);
    const __m128 inside = _mm_and_ps(_mm_cmpge_ps(a, low), _mm_cmplt_ps(a, high));
    if (_mm_movemask_ps(inside) == 0xF) {
      _mm_storeu_ps(block + i, tanh4(x));
    } else {
      for (int64_t j = i; j < i + 4; ++j) block[j] = plain(block[j]);
    }
  }
  for (; i < frameCount; ++i) block[i] = plain(block[i]);
}

#else

void softClip(float* block, int64_t frameCount) noexcept { softClipPlain(block, frameCount); }

#endif
