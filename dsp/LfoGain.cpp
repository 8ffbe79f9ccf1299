#include "dsp/LfoGain.h"

#include "platform/accel/Dispatch.h"

#include <cmath>

namespace {

constexpr int64_t kSpan = 64;              // samples between exact sines
constexpr double kSmallGain = 1.0 / 4096;  // below this, a gain is recomputed exactly
constexpr double kMaxArgument = 64.0;
constexpr double kMaxDepth = 4.0;

double plainGain(double phase, double increment, double offset, double h, int64_t i) noexcept {
  return 1.0 - h * (1.0 - std::sin(phase + increment * static_cast<double>(i) + offset));
}

}  // namespace

void lfoGainsPlain(double phase, double increment, double offset, double h, float* gains,
                   int64_t frameCount) noexcept {
  for (int64_t i = 0; i < frameCount; ++i)
    gains[i] = static_cast<float>(plainGain(phase, increment, offset, h, i));
}

namespace {

[[gnu::always_inline]] inline void rotatedGains(double phase, double increment, double offset,
                                                double h, float* gains,
                                                int64_t frameCount) noexcept {
  if (frameCount < 1) return;
  const double reach =
      std::fabs(phase) + std::fabs(increment) * static_cast<double>(frameCount) + std::fabs(offset);
  // The rotation's error grows with the argument and the depth; outside the
  // checked range (NaN included) every sample takes the exact path.
  if (!(reach <= kMaxArgument) || !(std::fabs(h) <= kMaxDepth) || frameCount < kSpan) {
    lfoGainsPlain(phase, increment, offset, h, gains, frameCount);
    return;
  }
  // cos and sin of j increments, j = 0 ... kSpan - 1, by rotation from exact
  // values of one increment; the error stays within a few dozen double ulps.
  double C[kSpan], S[kSpan];
  const double c1 = std::cos(increment), s1 = std::sin(increment);
  C[0] = 1.0;
  S[0] = 0.0;
  for (int64_t j = 1; j < kSpan; ++j) {
    C[j] = C[j - 1] * c1 - S[j - 1] * s1;
    S[j] = S[j - 1] * c1 + C[j - 1] * s1;
  }
  int64_t start = 0;
  for (; start + kSpan <= frameCount; start += kSpan) {
    const double x = phase + increment * static_cast<double>(start) + offset;
    const double sa = std::sin(x), ca = std::cos(x);
    float* g = gains + start;
    double exact[kSpan];
    for (int64_t j = 0; j < kSpan; ++j) exact[j] = 1.0 - h * (1.0 - (sa * C[j] + ca * S[j]));
    int smallCount = 0;
    for (int64_t j = 0; j < kSpan; ++j) {
      g[j] = static_cast<float>(exact[j]);
      smallCount += std::fabs(exact[j]) < kSmallGain ? 1 : 0;
    }
    const bool small = smallCount != 0;
    if (small) {
      for (int64_t j = 0; j < kSpan; ++j)
        if (std::fabs(g[j]) < static_cast<float>(2 * kSmallGain))
          g[j] = static_cast<float>(plainGain(phase, increment, offset, h, start + j));
    }
  }
  for (int64_t i = start; i < frameCount; ++i)
    gains[i] = static_cast<float>(plainGain(phase, increment, offset, h, i));
}

}  // namespace

namespace {

#if defined(__x86_64__)
// Wider registers, the same operations: AVX2 without fused multiply-adds
// rounds exactly as the baseline does.
__attribute__((target("avx2"))) void gainsAvx2(double phase, double increment, double offset,
                                               double h, float* gains,
                                               int64_t frameCount) noexcept {
  rotatedGains(phase, increment, offset, h, gains, frameCount);
}
#endif

}  // namespace

void lfoGains(double phase, double increment, double offset, double h, float* gains,
              int64_t frameCount) noexcept {
#if defined(__x86_64__)
  accel::pick(gainsAvx2, lfoGainsBaseline)(phase, increment, offset, h, gains, frameCount);
#else
  lfoGainsBaseline(phase, increment, offset, h, gains, frameCount);
#endif
}

void lfoGainsBaseline(double phase, double increment, double offset, double h, float* gains,
                      int64_t frameCount) noexcept {
  rotatedGains(phase, increment, offset, h, gains, frameCount);
}
