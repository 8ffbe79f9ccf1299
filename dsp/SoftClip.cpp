#include "dsp/SoftClip.h"

#include "platform/accel/Dispatch.h"

#include <cmath>
#include <cstring>

// The helpers below pass eight-lane vectors; they are always inlined into
// each clone, so no call with a mismatched vector ABI remains.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

inline float plain(float x) noexcept {
  return std::isfinite(x) ? std::tanh(x) : 0.0f;
}

// Eight lanes in GCC vector types: one AVX2 register each where the machine
// has AVX2, two SSE registers otherwise.
typedef float v8f __attribute__((vector_size(32)));
typedef int32_t v8i __attribute__((vector_size(32)));

[[gnu::always_inline]] inline v8f splat(float x) noexcept {
  return v8f{} + x;
}
[[gnu::always_inline]] inline v8i splat(int32_t x) noexcept {
  return v8i{} + x;
}
[[gnu::always_inline]] inline v8f bitsToFloat(v8i x) noexcept {
  return reinterpret_cast<v8f>(x);
}
[[gnu::always_inline]] inline v8i floatToBits(v8f x) noexcept {
  return reinterpret_cast<v8i>(x);
}
[[gnu::always_inline]] inline v8f select(v8i mask, v8f a, v8f b) noexcept {
  return bitsToFloat((floatToBits(a) & mask) | (floatToBits(b) & ~mask));
}

// tanh of inputs with 2^-26 <= |x| < 1 or x = 0, as the library computes it:
// t = expm1(-2|x|) with the argument reduced by ln 2, tanh = -t / (t + 2),
// every operation in single precision and in the same order.
[[gnu::always_inline]] inline v8f tanh8(v8f x) noexcept {
  const v8i sign = floatToBits(x) & splat(static_cast<int32_t>(0x80000000u));
  const v8f a = bitsToFloat(floatToBits(x) & splat(0x7fffffff));
  const v8f y = splat(-2.0f) * a;
  const v8f m = a + a;  // |y|

  // y = k ln2 + r: k = 0 up to 0.5 ln2, -1 up to 1.5 ln2, else the integer
  // part of y / ln2 - 0.5.
  const v8i above0 = m > bitsToFloat(splat(0x3eb17218));
  const v8i above1 = m >= bitsToFloat(splat(0x3F851592));
  const v8i kGeneral = __builtin_convertvector(splat(1.4426950216e+00f) * y - splat(0.5f), v8i);
  const v8i k = ((kGeneral & above1) | (splat(-1) & ~above1)) & above0;
  const v8f t0 = __builtin_convertvector(k, v8f);
  const v8f hi = y - t0 * splat(6.9313812256e-01f);
  const v8f lo = t0 * splat(9.0580006145e-06f);
  const v8f r = hi - lo;
  const v8f c = (hi - r) - lo;

  const v8f one = splat(1.0f), half = splat(0.5f);
  const v8f hfx = half * r;
  const v8f hxs = r * hfx;
  v8f p = hxs * splat(-2.0109921195e-07f);
  p = hxs * (splat(4.0082177293e-06f) + p);
  p = hxs * (splat(-7.9365076090e-05f) + p);
  p = hxs * (splat(1.5873016091e-03f) + p);
  p = hxs * (splat(-3.3333335072e-02f) + p);
  const v8f r1 = one + p;
  const v8f t = splat(3.0f) - r1 * hfx;
  const v8f e = hxs * ((r1 - t) / (splat(6.0f) - r * t));

  const v8f res0 = r - (r * e - hxs);  // k = 0
  const v8f e2 = ((r * (e - c)) - c) - hxs;
  const v8f resM1 = half * (r - e2) - half;  // k = -1
  const v8f scaled = one - (e2 - r);
  const v8f resK = bitsToFloat(floatToBits(scaled) + (k << 23)) - one;  // k <= -2
  const v8f em1 = select(above0, select(above1, resK, resM1), res0);

  const v8f z = (v8f{} - em1) / (em1 + splat(2.0f));
  return bitsToFloat(floatToBits(z) | sign);
}

}  // namespace

void softClipPlain(float* block, int64_t frameCount) noexcept {
  for (int64_t i = 0; i < frameCount; ++i) block[i] = plain(block[i]);
}

namespace {

// Whether x lies where the vector path is exact: 2^-26 <= |x| < 1, or a zero
// (common in silence; it comes out as itself). Other lanes take the plain path.
[[gnu::always_inline]] inline v8i inside8(v8f x) noexcept {
  const v8f a = bitsToFloat(floatToBits(x) & splat(0x7fffffff));
  return ((a >= splat(0x1p-26f)) & (a < splat(1.0f))) | (a == splat(0.0f));
}

// Eight samples, with the plain path for lanes outside.
[[gnu::always_inline]] inline v8f clip8(v8f x) noexcept {
  const v8i inside = inside8(x);
  v8f y = tanh8(x);
  for (int j = 0; j < 8; ++j)
    if (!inside[j]) y[j] = plain(x[j]);
  return y;
}

constexpr int64_t kClipRun = 64;  // samples clipped in one branch-free run

[[gnu::always_inline]] inline void softClipBlocks(float* block, int64_t frameCount) noexcept {
  int64_t i = 0;
  // Runs of eight vectors without a branch, so their long chains overlap;
  // a run with any lane outside the vector path is done again with clip8.
  for (; i + kClipRun <= frameCount; i += kClipRun) {
    alignas(32) float out[kClipRun];
    v8i outside{};
    for (int64_t v = 0; v < kClipRun; v += 8) {
      v8f x;
      std::memcpy(&x, block + i + v, sizeof x);
      outside |= ~inside8(x);
      const v8f y = tanh8(x);
      std::memcpy(out + v, &y, sizeof y);
    }
    v8i any = outside | __builtin_shufflevector(outside, outside, 4, 5, 6, 7, 0, 1, 2, 3);
    any |= __builtin_shufflevector(any, any, 2, 3, 0, 1, 6, 7, 4, 5);
    any |= __builtin_shufflevector(any, any, 1, 0, 3, 2, 5, 4, 7, 6);
    if (any[0] == 0) {
      std::memcpy(block + i, out, sizeof out);
      continue;
    }
    for (int64_t v = 0; v < kClipRun; v += 8) {
      v8f x;
      std::memcpy(&x, block + i + v, sizeof x);
      const v8f y = clip8(x);
      std::memcpy(block + i + v, &y, sizeof y);
    }
  }
  for (; i + 8 <= frameCount; i += 8) {
    v8f x;
    std::memcpy(&x, block + i, sizeof x);
    const v8f y = clip8(x);
    std::memcpy(block + i, &y, sizeof y);
  }
  if (frameCount - i < 4) {
    for (; i < frameCount; ++i) block[i] = plain(block[i]);
  } else if (i < frameCount) {
    // The last few samples as lanes of one more vector, padded with zeros.
    const auto rest = static_cast<std::size_t>(frameCount - i);
    float tail[8] = {};
    std::memcpy(tail, block + i, rest * sizeof(float));
    v8f x;
    std::memcpy(&x, tail, sizeof x);
    const v8f y = clip8(x);
    std::memcpy(tail, &y, sizeof y);
    std::memcpy(block + i, tail, rest * sizeof(float));
  }
}

void softClipBaseline(float* block, int64_t frameCount) noexcept {
  softClipBlocks(block, frameCount);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void softClipAvx2(float* block, int64_t frameCount) noexcept {
  softClipBlocks(block, frameCount);
}
#endif

}  // namespace

void softClip(float* block, int64_t frameCount) noexcept {
#if defined(__x86_64__)
  accel::pick(softClipAvx2, softClipBaseline)(block, frameCount);
#else
  softClipBaseline(block, frameCount);
#endif
}
