#include "dsp/LfoGain.h"

#include "platform/accel/Dispatch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kSpan = 256;             // samples between exact sines
constexpr int64_t kFewest = 2;             // below this many samples, plain sines
constexpr int kMaxLanes = 8;               // lanes per call of lfoGainLanes
constexpr double kSmallGain = 1.0 / 4096;  // below this, a gain is recomputed exactly
constexpr double kMaxArgument = 64.0;
constexpr double kMaxDepth = 4.0;

double plainGain(double phase, double increment, double offset, double h, int64_t i) noexcept {
  return 1.0 - h * (1.0 - std::sin(phase + increment * static_cast<double>(i) + offset));
}

// cos and sin of j increments, j = 0 ... count - 1, from exact values of one
// increment: the first sixteen by rotating one increment at a time, every
// sixteenth likewise by sixteen increments at a time, the rest as products
// of the two (independent of each other, so they run wide). The error stays
// within a few dozen double ulps, far below a single-precision ulp of any
// gain the rotation is used for.
constexpr int64_t kFine = 16;
static_assert(kSpan == kFine * kFine);

using Rotation = LfoRotation;
static_assert(sizeof(Rotation::C) == kSpan * sizeof(double));

[[gnu::always_inline]] inline void buildRotation(Rotation& r, double increment,
                                                 int64_t count) noexcept {
  r.increment = increment;
  r.length = count;
  double fc[kFine], fs[kFine], cc[kFine], cs[kFine];
  const double c1 = std::cos(increment), s1 = std::sin(increment);
  fc[0] = 1.0;
  fs[0] = 0.0;
  for (int64_t j = 1; j < kFine; ++j) {
    fc[j] = fc[j - 1] * c1 - fs[j - 1] * s1;
    fs[j] = fs[j - 1] * c1 + fc[j - 1] * s1;
  }
  const int64_t coarse = (count + kFine - 1) / kFine;
  const double c16 = fc[kFine - 1] * c1 - fs[kFine - 1] * s1;
  const double s16 = fs[kFine - 1] * c1 + fc[kFine - 1] * s1;
  cc[0] = 1.0;
  cs[0] = 0.0;
  for (int64_t a = 1; a < coarse; ++a) {
    cc[a] = cc[a - 1] * c16 - cs[a - 1] * s16;
    cs[a] = cs[a - 1] * c16 + cc[a - 1] * s16;
  }
  for (int64_t a = 0; a < coarse; ++a) {
    double* C = r.C + a * kFine;
    double* S = r.S + a * kFine;
    for (int64_t b = 0; b < kFine; ++b) {
      C[b] = cc[a] * fc[b] - cs[a] * fs[b];
      S[b] = cs[a] * fc[b] + cc[a] * fs[b];
    }
  }
}

[[gnu::always_inline]] inline void rotatedLane(const LfoLane& lane, const Rotation& r, double h,
                                               int64_t frameCount) noexcept {
  const double phase = lane.phase, increment = lane.increment, offset = lane.offset;
  float* const gains = lane.gains;
  for (int64_t start = 0; start < frameCount; start += kSpan) {
    const int64_t m = std::min(kSpan, frameCount - start);
    const double x = phase + increment * static_cast<double>(start) + offset;
    const double sa = std::sin(x), ca = std::cos(x);
    float* g = gains + start;
    double exact[kSpan];
    for (int64_t j = 0; j < m; ++j) exact[j] = 1.0 - h * (1.0 - (sa * r.C[j] + ca * r.S[j]));
    int smallCount = 0;
    for (int64_t j = 0; j < m; ++j) {
      g[j] = static_cast<float>(exact[j]);
      smallCount += std::fabs(exact[j]) < kSmallGain ? 1 : 0;
    }
    if (smallCount != 0) {
      for (int64_t j = 0; j < m; ++j)
        if (std::fabs(g[j]) < static_cast<float>(2 * kSmallGain))
          g[j] = static_cast<float>(plainGain(phase, increment, offset, h, start + j));
    }
  }
}

[[gnu::always_inline]] inline void gainLanes(const LfoLane* lanes, int count, double h,
                                             int64_t frameCount, LfoRotations& rotations) noexcept {
  if (frameCount < 1) return;
  const int64_t tableLength = std::min(kSpan, frameCount);
  const uint64_t use = ++rotations.uses;
  for (int l = 0; l < count; ++l) {
    const LfoLane& lane = lanes[l];
    const double reach = std::fabs(lane.phase) +
                         std::fabs(lane.increment) * static_cast<double>(frameCount) +
                         std::fabs(lane.offset);
    // The rotation's error grows with the argument and the depth; outside the
    // checked range (NaN included), and for a handful of samples, every
    // sample takes the exact path.
    if (!(reach <= kMaxArgument) || !(std::fabs(h) <= kMaxDepth) || frameCount < kFewest) {
      lfoGainsPlain(lane.phase, lane.increment, lane.offset, h, lane.gains, frameCount);
      continue;
    }
    Rotation* r = nullptr;
    for (Rotation& k : rotations.kept)
      if (k.length >= tableLength && k.increment == lane.increment) r = &k;
    if (!r) {
      // The least recently used table; one used in this call is never the
      // least recent, as at most eight lanes share a call.
      r = &rotations.kept[0];
      for (Rotation& k : rotations.kept)
        if (k.lastUse < r->lastUse) r = &k;
      buildRotation(*r, lane.increment, tableLength);
    }
    r->lastUse = use;
    rotatedLane(lane, *r, h, frameCount);
  }
}

void gainLanesBaseline(const LfoLane* lanes, int count, double h, int64_t frameCount,
                       LfoRotations& rotations) noexcept {
  gainLanes(lanes, count, h, frameCount, rotations);
}

#if defined(__x86_64__)
// Wider registers, the same operations: AVX2 without fused multiply-adds
// rounds exactly as the baseline does.
__attribute__((target("avx2"))) void gainLanesAvx2(const LfoLane* lanes, int count, double h,
                                                   int64_t frameCount,
                                                   LfoRotations& rotations) noexcept {
  gainLanes(lanes, count, h, frameCount, rotations);
}
#endif

}  // namespace

void lfoGainsPlain(double phase, double increment, double offset, double h, float* gains,
                   int64_t frameCount) noexcept {
  for (int64_t i = 0; i < frameCount; ++i)
    gains[i] = static_cast<float>(plainGain(phase, increment, offset, h, i));
}

void lfoGainLanes(const LfoLane* lanes, int count, double h, int64_t frameCount,
                  LfoRotations* rotations) noexcept {
  if (!rotations) {
    LfoRotations local;
    lfoGainLanes(lanes, count, h, frameCount, &local);
    return;
  }
  for (int done = 0; done < count; done += kMaxLanes) {
    const int n = std::min(kMaxLanes, count - done);
#if defined(__x86_64__)
    accel::pick(gainLanesAvx2, gainLanesBaseline)(lanes + done, n, h, frameCount, *rotations);
#else
    gainLanesBaseline(lanes + done, n, h, frameCount, *rotations);
#endif
  }
}

void lfoGains(double phase, double increment, double offset, double h, float* gains,
              int64_t frameCount) noexcept {
  const LfoLane lane{phase, increment, offset, gains};
  lfoGainLanes(&lane, 1, h, frameCount);
}
