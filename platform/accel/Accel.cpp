#include "platform/accel/Accel.h"

#include <cmath>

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

void vtabi(const float* x, float scale, float offset, const float* table, std::ptrdiff_t m,
           float* y, std::ptrdiff_t n) noexcept {
  const float last = static_cast<float>(m - 1);
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const float p = x[i] * scale + offset;
    if (p < 0.0f || std::isnan(p)) {
      y[i] = table[0];
    } else if (p >= last) {
      y[i] = table[m - 1];
    } else {
      const auto q = static_cast<std::ptrdiff_t>(p);
      const float r = p - static_cast<float>(q);
      y[i] = (1.0f - r) * table[q] + r * table[q + 1];
    }
  }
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
