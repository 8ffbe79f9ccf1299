#pragma once
// Block vector operations used by the filters and waveshapers. Each is the
// plain arithmetic of the operation, single precision, in index order.

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace accel {

// Second-order recursion over n new outputs:
// c[j] = b[0]a[j] + b[1]a[j-1] + b[2]a[j-2] - b[3]c[j-1] - b[4]c[j-2], j = 2 .. n+1.
// a and c hold n + 2 samples; c[0] and c[1] are the carried outputs.
void deq22(const float* a, const float* b, float* c, std::ptrdiff_t n) noexcept;

// Table lookup with linear interpolation: position p = x * scale + offset;
// p < 0 gives table[0], p >= m - 1 gives table[m - 1], otherwise
// (1 - r) table[q] + r table[q + 1] with q = int(p), r = p - q. x and y may alias.
void vtabi(const float* x, float scale, float offset, const float* table, std::ptrdiff_t m,
           float* y, std::ptrdiff_t n) noexcept;

// vtabi for one sample.
[[gnu::always_inline]] inline float tabi(float x, float scale, float offset, const float* table,
                                         std::ptrdiff_t m) noexcept {
  const float p = x * scale + offset;
  if (p < 0.0f || std::isnan(p)) return table[0];
  if (p >= static_cast<float>(m - 1)) return table[m - 1];
  const auto q = static_cast<std::ptrdiff_t>(p);
  const float r = p - static_cast<float>(q);
  return (1.0f - r) * table[q] + r * table[q + 1];
}

// Mean of absolute values; 0 for n < 1.
float meamgv(const float* x, std::ptrdiff_t n) noexcept;

// y[i] = x[i] * s; x and y may alias.
void vsmul(const float* x, float s, float* y, std::ptrdiff_t n) noexcept;

}  // namespace accel
