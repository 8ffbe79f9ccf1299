/*
 * Second-order filter sections that filter blocks in place. Each section copies a block into
 * buffers that hold two history samples ahead of it, runs accel::deq22 over them, and copies the
 * result back. prepare loads the carried last two inputs and outputs with the block, and finish
 * carries the new history out, then applies optional level balance and a squash curve.
 * Coefficients come from cookbook formulas or from pole and zero positions and are stored divided
 * by a0 as b0, b1, b2, a1, a2. processGroup runs many sections at once, up to four per SSE vector
 * when their frame counts match. processMixed runs pairs of sections across up to eight lanes,
 * feeding a mix of each lane's signal and its first section's output into the second section.
 */
#include "dsp/IIRKernel.h"

#include "platform/accel/Accel.h"
#include "platform/accel/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Type codes for setFromCookbook, in the order its switch lists them; the public setters pass
// these.
enum CookbookType { kLowPass, kHighPass, kBandPass, kNotch, kAllPass, kPeak };

constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

}  // namespace

// Each buffer holds two history slots before the block, so it is frames + 2 long. A negative frame
// count acts as 0, and prepare then filters nothing. maxFrames_ counts the history slots too.
IIRKernel::IIRKernel(int64_t frames)
    : inBuf_(static_cast<std::size_t>(std::max<int64_t>(frames, 0) + 2), 0.0f),
      outBuf_(inBuf_.size(), 0.0f),
      maxFrames_(std::max<int64_t>(frames, 0) + 2) {}

// Clears only the carried history; coefficients, balance and squash settings stay.
void IIRKernel::clearState() noexcept {
  carryIn_ = {0.0f, 0.0f};
  carryOut_ = {0.0f, 0.0f};
}

void IIRKernel::setFromCookbook(double frequency, double q, int type, double gainDB) noexcept {
  // The frequency is capped at 0.45 of the sample rate, for example 19,845 Hz at 44.1 kHz, which
  // keeps w below pi.
  const double limit = 0.45 * sampleRate_;
  const double f = frequency > limit ? limit : frequency;
  const double w = f * kTwoPi / sampleRate_;
  const double s = std::sin(w);
  const double c = std::cos(w);
  const double alpha = s / (2.0 * q);
  // Denominator terms shared by every type except the peak, which replaces a0 and a2.
  double b0 = 0, b1 = 0, b2 = 0, a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
  switch (type) {
    case kLowPass:
      b0 = (1.0 - c) / 2.0;
      b1 = 1.0 - c;
      b2 = (1.0 - c) / 2.0;
      break;
    case kHighPass:
      b0 = (1.0 + c) / 2.0;
      b1 = -(1.0 + c);
      b2 = (1.0 + c) / 2.0;
      break;
    case kBandPass:
      b0 = q * alpha;
      b1 = 0.0;
      b2 = -q * alpha;
      break;
    case kNotch:
      b0 = 1.0;
      b1 = -2.0 * c;
      b2 = 1.0;
      break;
    case kAllPass:
      b0 = 1.0 - alpha;
      b1 = -2.0 * c;
      b2 = 1.0 + alpha;  // divided by a0 below: stored as exactly 1
      break;
    case kPeak: {
      // A is the square root of the linear gain: 6 dB gives A = 10^(6/40), about 1.41, so the
      // centre gain A squared is about 2.
      const double A = std::pow(10.0, gainDB / 40.0);
      b0 = 1.0 + alpha * A;
      b1 = -2.0 * c;
      b2 = 1.0 - alpha * A;
      a0 = 1.0 + alpha / A;
      a2 = 1.0 - alpha / A;
      break;
    }
    // An unknown type leaves b0, b1 and b2 at zero, so the section outputs only the decay of its
    // own past outputs.
    default:
      break;
  }
  // Everything is divided by a0, so a0 itself is not stored and the recursion reads y = b0 x + b1
  // x1 + b2 x2 − a1 y1 − a2 y2.
  coefficients_ = {static_cast<float>(b0 / a0), static_cast<float>(b1 / a0),
                   static_cast<float>(b2 / a0), static_cast<float>(a1 / a0),
                   static_cast<float>(a2 / a0)};
  if (type == kAllPass) coefficients_[2] = 1.0f;
}

void IIRKernel::setLowPass(double frequency, double q) noexcept {
  setFromCookbook(frequency, q, kLowPass, 0);
}
void IIRKernel::setHighPass(double frequency, double q) noexcept {
  setFromCookbook(frequency, q, kHighPass, 0);
}
void IIRKernel::setBandPass(double frequency, double q) noexcept {
  setFromCookbook(frequency, q, kBandPass, 0);
}
void IIRKernel::setNotch(double frequency, double q) noexcept {
  setFromCookbook(frequency, q, kNotch, 0);
}
void IIRKernel::setAllPass(double frequency, double q) noexcept {
  setFromCookbook(frequency, q, kAllPass, 0);
}
void IIRKernel::setPeak(double frequency, double q, double gainDB) noexcept {
  setFromCookbook(frequency, q, kPeak, gainDB);
}

void IIRKernel::setResonator(float gain, float poleRadius, float poleAngle) noexcept {
  // Zeros at +1 and −1 (b = gain, 0, −gain) block DC and the Nyquist frequency; the pole pair sits
  // at poleRadius and ±poleAngle.
  coefficients_ = {gain, 0.0f, -gain, -2.0f * poleRadius * std::cos(poleAngle),
                   poleRadius * poleRadius};
}

void IIRKernel::setPolesAndZeros(float gain, float poleRadius, float poleAngle, float zeroRadius,
                                 float zeroAngle) noexcept {
  // A conjugate zero pair at zeroRadius and ±zeroAngle, scaled by gain, over the same pole pair as
  // setResonator.
  coefficients_ = {gain, -2.0f * gain * zeroRadius * std::cos(zeroAngle),
                   gain * (zeroRadius * zeroRadius), -2.0f * poleRadius * std::cos(poleAngle),
                   poleRadius * poleRadius};
}

void IIRKernel::setRealZeros(float gain, float poleRadius, float poleAngle, float zero1,
                             float zero2) noexcept {
  // Two real zeros: gain · (1 − zero1 z⁻¹)(1 − zero2 z⁻¹) expands to b1 = −(zero1 + zero2) · gain
  // and b2 = zero1 · zero2 · gain.
  coefficients_ = {gain, -(zero1 + zero2) * gain, zero1 * zero2 * gain,
                   -2.0f * poleRadius * std::cos(poleAngle), poleRadius * poleRadius};
}

void IIRKernel::setSquash(float threshold, float level) noexcept {
  float t = std::fabs(threshold);
  if (!(t > 0.001f)) t = 0.001f;  // a NaN threshold acts as the smallest one too
  squashG_ = 5.0f;
  // finish reads the 11-point curve at index x · 5 / t + 5: input 0 lands on the middle point 0,
  // ±t on the ends ±level. With t = 0.5, x = 0.25 gives index 7.5, halfway between 0.8 and 0.88,
  // so 0.84 · level.
  squashF_ = 5.0f / t;
  static constexpr std::array<float, 11> curve = {-1.0f, -0.95f, -0.88f, -0.8f, -0.7f, 0.0f,
                                                  0.7f,  0.8f,   0.88f,  0.95f, 1.0f};
  const float l = std::fabs(level);
  // The level's sign is dropped like the threshold's, so the curve is never inverted.
  for (std::size_t i = 0; i < curve.size(); ++i) squashTable_[i] = curve[i] * l;
}

int64_t IIRKernel::prepare(const float* block, int64_t frameCount, float& inputLevel) noexcept {
  // At most the frames the buffers hold are filtered; the rest of a longer block is left as it
  // was, since finish copies back only m frames.
  const int64_t m = std::min(maxFrames_ - 2, frameCount);
  if (m < 1) return 0;
  // Slots 0 and 1 carry the previous block's last two inputs and outputs, so the recursion
  // continues across blocks; the block fills slots 2 to m + 1.
  inBuf_[0] = carryIn_[0];
  inBuf_[1] = carryIn_[1];
  std::memcpy(inBuf_.data() + 2, block, static_cast<std::size_t>(m) * sizeof(float));
  outBuf_[0] = carryOut_[0];
  outBuf_[1] = carryOut_[1];
  // With balance on, the input's level is measured before filtering, for finish to scale the
  // output back to it.
  if (balance_) inputLevel = accel::meamgv(inBuf_.data() + 2, m);
  return m;
}

void IIRKernel::finish(float* block, int64_t m, float inputLevel) noexcept {
  // A section that blew up starts the next block from silence.
  carryIn_ = {finiteOrZero(inBuf_[m]), finiteOrZero(inBuf_[m + 1])};
  carryOut_ = {finiteOrZero(outBuf_[m]), finiteOrZero(outBuf_[m + 1])};
  float* out = outBuf_.data() + 2;
  if (balance_) {
    const float outputLevel = accel::meamgv(out, m);
    // Scaling by input level over output level gives the output the input's mean level; a silent
    // output is left unscaled.
    if (outputLevel > 0.0f) accel::vsmul(out, inputLevel / outputLevel, out, m);
  }
  // Squash comes after balance, so the curve sees the level-matched signal.
  if (squeeze_) accel::vtabi(out, squashF_, squashG_, squashTable_.data(), 11, out, m);
  std::memcpy(block, out, static_cast<std::size_t>(m) * sizeof(float));
}

void IIRKernel::process(float* block, int64_t frameCount) noexcept {
  float inputLevel = 0.0f;
  const int64_t m = prepare(block, frameCount, inputLevel);
  // With nothing to filter, neither the block nor the carried history changes.
  if (m < 1) return;
  accel::deq22(inBuf_.data(), coefficients_.data(), outBuf_.data(), m);
  finish(block, m, inputLevel);
}

float IIRKernel::processSampleStaged(float x) noexcept {
  // One sample goes through the same buffered path as a block, balance and squash included.
  process(&x, 1);
  return x;
}

namespace {

#if defined(__SSE2__)
// Three or four recursions side by side, lane s computing exactly what deq22
// computes for section s: same operations in the same order, single
// precision. With three, the fourth lane repeats the first and is not stored.
template <int N>
void deq22x4(IIRKernel* const* sections, float* const* inputs, float* const* outputs,
             int64_t m) noexcept {
  static_assert(N == 3 || N == 4);
  // With three sections, the fourth lane reads section 0's buffers, so every load stays in bounds;
  // its result is computed but not stored.
  float* in[4] = {inputs[0], inputs[1], inputs[2], inputs[N == 4 ? 3 : 0]};
  float* out[4] = {outputs[0], outputs[1], outputs[2], outputs[N == 4 ? 3 : 0]};
  // c is laid out coefficient by coefficient, so c[k] loads coefficient k of all four sections
  // into one vector.
  float c[5][4];
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 5; ++k)
      c[k][s] = sections[s < N ? s : 0]->coefficients()[static_cast<std::size_t>(k)];
  const __m128 b0 = _mm_loadu_ps(c[0]), b1 = _mm_loadu_ps(c[1]), b2 = _mm_loadu_ps(c[2]);
  const __m128 a1 = _mm_loadu_ps(c[3]), a2 = _mm_loadu_ps(c[4]);
  const float *i0 = in[0], *i1 = in[1], *i2 = in[2], *i3 = in[3];
  float *o0 = out[0], *o1 = out[1], *o2 = out[2], *o3 = out[3];
  __m128 x2 = _mm_setr_ps(i0[0], i1[0], i2[0], i3[0]);
  __m128 x1 = _mm_setr_ps(i0[1], i1[1], i2[1], i3[1]);
  __m128 y2 = _mm_setr_ps(o0[0], o1[0], o2[0], o3[0]);
  __m128 y1 = _mm_setr_ps(o0[1], o1[1], o2[1], o3[1]);
  // Slots 0 and 1 hold the carried history, so the loop starts at slot 2 and covers m frames.
  for (int64_t j = 2; j < m + 2; ++j) {
    const __m128 x0 = _mm_setr_ps(i0[j], i1[j], i2[j], i3[j]);
    __m128 y = _mm_add_ps(_mm_mul_ps(b0, x0), _mm_mul_ps(b1, x1));
    y = _mm_add_ps(y, _mm_mul_ps(b2, x2));
    y = _mm_sub_ps(y, _mm_mul_ps(a1, y1));
    y = _mm_sub_ps(y, _mm_mul_ps(a2, y2));
    o0[j] = _mm_cvtss_f32(y);
    o1[j] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 1));
    o2[j] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 2));
    if constexpr (N == 4) o3[j] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 3));
    x2 = x1;
    x1 = x0;
    y2 = y1;
    y1 = y;
  }
}
#endif

}  // namespace

void IIRKernel::processGroup(std::span<IIRKernel* const> sections, std::span<float* const> blocks,
                             int64_t frameCount) noexcept {
  constexpr std::size_t kMaxGroup = 16;
  // At most 16 sections are handled; sections or blocks beyond the shorter span are ignored.
  const std::size_t count = std::min({sections.size(), blocks.size(), kMaxGroup});
  float levels[kMaxGroup] = {};
  int64_t frames[kMaxGroup] = {};
  for (std::size_t s = 0; s < count; ++s)
    frames[s] = sections[s]->prepare(blocks[s], frameCount, levels[s]);
  std::size_t s = 0;
#if defined(__SSE2__)
  while (s + 3 <= count) {
    // Groups of four while at least four remain, then one of three if exactly three are left:
    // seven sections go as four and three, six as four and then two one at a time.
    const std::size_t width = count - s >= 4 ? 4 : 3;
    const int64_t m = frames[s];
    bool same = m >= 1;
    // Lanes of a vector share one frame count, so the first group whose sections differ in m, or
    // have nothing to filter, ends vector processing and the rest go one by one.
    for (std::size_t k = 1; k < width; ++k) same = same && frames[s + k] == m;
    if (!same) break;
    float* in[4];
    float* out[4];
    for (std::size_t k = 0; k < width; ++k) {
      in[k] = sections[s + k]->inBuf_.data();
      out[k] = sections[s + k]->outBuf_.data();
    }
    if (width == 4)
      deq22x4<4>(sections.data() + s, in, out, m);
    else
      deq22x4<3>(sections.data() + s, in, out, m);
    s += width;
  }
#endif
  for (; s < count; ++s) {
    // Sections with nothing to filter are skipped here and in finish below, so their block and
    // history stay untouched.
    if (frames[s] < 1) continue;
    IIRKernel& k = *sections[s];
    accel::deq22(k.inBuf_.data(), k.coefficients_.data(), k.outBuf_.data(), frames[s]);
  }
  for (std::size_t t = 0; t < count; ++t)
    if (frames[t] >= 1) sections[t]->finish(blocks[t], frames[t], levels[t]);
}

// The lanes below pass eight-lane vectors between always-inlined helpers, so
// no call with a mismatched vector ABI remains.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// A GCC vector of eight floats, 32 bytes; arithmetic on it works lane by lane.
typedef float v8f __attribute__((vector_size(32)));
constexpr int kBankLanes = 8;
constexpr int64_t kFewFrames = 8;  // shorter blocks go lane by lane

// Rows (one per lane, eight frames each) to columns (one per frame, eight
// lanes each), and back: the transpose is its own inverse.
[[gnu::always_inline]] inline void transpose8(v8f (&r)[8]) noexcept {
  typedef int32_t v8i __attribute__((vector_size(32)));
  const v8i lo = {0, 8, 1, 9, 4, 12, 5, 13}, hi = {2, 10, 3, 11, 6, 14, 7, 15};
  const v8i pairLo = {0, 1, 8, 9, 4, 5, 12, 13}, pairHi = {2, 3, 10, 11, 6, 7, 14, 15};
  const v8i halfLo = {0, 1, 2, 3, 8, 9, 10, 11}, halfHi = {4, 5, 6, 7, 12, 13, 14, 15};
  // Three rounds of two-input shuffles, indices 0 to 7 taking from the first vector and 8 to 15
  // from the second, move element j of row i to element i of row j.
  const v8f t0 = __builtin_shuffle(r[0], r[1], lo), t1 = __builtin_shuffle(r[0], r[1], hi);
  const v8f t2 = __builtin_shuffle(r[2], r[3], lo), t3 = __builtin_shuffle(r[2], r[3], hi);
  const v8f t4 = __builtin_shuffle(r[4], r[5], lo), t5 = __builtin_shuffle(r[4], r[5], hi);
  const v8f t6 = __builtin_shuffle(r[6], r[7], lo), t7 = __builtin_shuffle(r[6], r[7], hi);
  const v8f u0 = __builtin_shuffle(t0, t2, pairLo), u1 = __builtin_shuffle(t0, t2, pairHi);
  const v8f u2 = __builtin_shuffle(t1, t3, pairLo), u3 = __builtin_shuffle(t1, t3, pairHi);
  const v8f u4 = __builtin_shuffle(t4, t6, pairLo), u5 = __builtin_shuffle(t4, t6, pairHi);
  const v8f u6 = __builtin_shuffle(t5, t7, pairLo), u7 = __builtin_shuffle(t5, t7, pairHi);
  r[0] = __builtin_shuffle(u0, u4, halfLo);
  r[1] = __builtin_shuffle(u1, u5, halfLo);
  r[2] = __builtin_shuffle(u2, u6, halfLo);
  r[3] = __builtin_shuffle(u3, u7, halfLo);
  r[4] = __builtin_shuffle(u0, u4, halfHi);
  r[5] = __builtin_shuffle(u1, u5, halfHi);
  r[6] = __builtin_shuffle(u2, u6, halfHi);
  r[7] = __builtin_shuffle(u3, u7, halfHi);
}

// Coefficients and memory of the two sections of every lane, lane by lane:
// [section][b0, b1, b2, a1, a2, x1, x2, y1, y2][lane], x1 and y1 the last
// input and output, x2 and y2 the ones before.
struct MixedBank {
  // Columns of unused lanes hold zero coefficients and history, so those lanes compute zeros that
  // are never stored.
  alignas(32) float state[2][9][kBankLanes];
  // keep scales each lane's own signal and mix scales the first section's output before their sum
  // enters the second section.
  float keep, mix;
  const float* tap[kBankLanes];  // read only here
  float* signal[kBankLanes];
  int lanes;
};

// One section across the lanes.
struct LaneSection {
  v8f b0, b1, b2, a1, a2;
  v8f x1, x2, y1, y2;

  // load reads coefficients and history; store writes back only the four history fields, since the
  // coefficients do not change.
  [[gnu::always_inline]] inline void load(const float (&s)[9][kBankLanes]) noexcept {
    v8f* fields[9] = {&b0, &b1, &b2, &a1, &a2, &x1, &x2, &y1, &y2};
    for (int q = 0; q < 9; ++q) std::memcpy(fields[q], s[q], sizeof(v8f));
  }
  [[gnu::always_inline]] inline void store(float (&s)[9][kBankLanes]) const noexcept {
    const v8f* fields[4] = {&x1, &x2, &y1, &y2};
    for (int q = 0; q < 4; ++q) std::memcpy(s[5 + q], fields[q], sizeof(v8f));
  }
  // deq22's step: the same operations in the same order, per lane.
  [[gnu::always_inline]] inline v8f step(v8f x) noexcept {
    // Each y depends on the previous one, so frames within a lane run in order; only the eight
    // lanes run side by side.
    const v8f y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

[[gnu::always_inline]] inline void runMixed(MixedBank& k, int64_t n) noexcept {
  LaneSection first, second;
  first.load(k.state[0]);
  second.load(k.state[1]);
  // Adding a scalar to a zero vector broadcasts it to all eight lanes.
  const v8f keep = v8f{} + k.keep, mix = v8f{} + k.mix;
  const int lanes = k.lanes;
  v8f tapRows[8], sigRows[8];
  int64_t i = 0;
  // Eight frames at a time: each lane's samples load as a row, the transpose makes row f hold
  // frame f of every lane, the sections filter frame by frame, and a second transpose restores
  // rows for storing. Missing lanes load zero rows and are not stored.
  for (; i + 8 <= n; i += 8) {
    for (int l = 0; l < kBankLanes; ++l) {
      if (l < lanes) {
        std::memcpy(&tapRows[l], k.tap[l] + i, sizeof(v8f));
        std::memcpy(&sigRows[l], k.signal[l] + i, sizeof(v8f));
      } else {
        tapRows[l] = v8f{};
        sigRows[l] = v8f{};
      }
    }
    transpose8(tapRows);
    transpose8(sigRows);
    for (int f = 0; f < 8; ++f) {
      const v8f filtered = first.step(tapRows[f]);
      // The second section filters signal · keep + filtered · mix, and its output replaces the
      // signal row.
      sigRows[f] = second.step(sigRows[f] * keep + filtered * mix);
    }
    transpose8(sigRows);
    for (int l = 0; l < lanes; ++l) std::memcpy(k.signal[l] + i, &sigRows[l], sizeof(v8f));
  }
  // The last few frames one at a time, lanes gathered and scattered.
  for (; i < n; ++i) {
    v8f x{}, s{};
    for (int l = 0; l < lanes; ++l) {
      x[l] = k.tap[l][i];
      s[l] = k.signal[l][i];
    }
    const v8f filtered = first.step(x);
    const v8f y = second.step(s * keep + filtered * mix);
    for (int l = 0; l < lanes; ++l) k.signal[l][i] = y[l];
  }
  first.store(k.state[0]);
  second.store(k.state[1]);
}

void runMixedBaseline(MixedBank& k, int64_t n) noexcept {
  runMixed(k, n);
}

#if defined(__x86_64__)
// The same loop built for AVX2, so an eight-lane vector fits one 256-bit register; accel::pick
// chooses between this build and the baseline one.
__attribute__((target("avx2"))) void runMixedAvx2(MixedBank& k, int64_t n) noexcept {
  runMixed(k, n);
}
#endif

}  // namespace

void IIRKernel::processMixed(std::span<IIRKernel* const> first, std::span<IIRKernel* const> second,
                             std::span<float* const> tap, std::span<float* const> signal,
                             float keep, float mix, int64_t frameCount) noexcept {
  // Up to eight lanes, one per pair of sections; the shortest span sets the count.
  const std::size_t count =
      std::min({first.size(), second.size(), tap.size(), signal.size(), std::size_t{8}});
  if (frameCount < 1 || count == 0) return;
  bool lanesFit = true;
  for (std::size_t l = 0; l < count; ++l)
    for (const IIRKernel* s : {first[l], second[l]})
      lanesFit = lanesFit && s->maxFrames_ - 2 >= frameCount && !s->balance_ && !s->squeeze_;
  if (!lanesFit) {
    // Sections that filter only part of the block, or have stages after the
    // recursion, go one at a time.
    for (std::size_t l = 0; l < count; ++l) {
      // On this path the first section filters tap[l] in place, and the mix below reads the
      // filtered samples back from it.
      first[l]->process(tap[l], frameCount);
      for (int64_t i = 0; i < frameCount; ++i) {
        // Samples the first section leaves unfiltered mix in as they are.
        const float filtered = tap[l][i];
        signal[l][i] = signal[l][i] * keep + filtered * mix;
      }
      second[l]->process(signal[l], frameCount);
    }
    return;
  }
  if (frameCount < kFewFrames) {
    // A few frames: lane by lane in scalar code costs less than gathering
    // the lanes into vectors. The same operations as deq22 and the mix.
    for (std::size_t l = 0; l < count; ++l) {
      IIRKernel& p = *first[l];
      IIRKernel& q = *second[l];
      const auto& pc = p.coefficients_;
      const auto& qc = q.coefficients_;
      // Locals start from the carried pairs, slot 0 the older sample and slot 1 the newer,
      // matching the buffer layout prepare builds.
      float px2 = p.carryIn_[0], px1 = p.carryIn_[1], py2 = p.carryOut_[0], py1 = p.carryOut_[1];
      float qx2 = q.carryIn_[0], qx1 = q.carryIn_[1], qy2 = q.carryOut_[0], qy1 = q.carryOut_[1];
      const float* x = tap[l];
      float* sig = signal[l];
      for (int64_t i = 0; i < frameCount; ++i) {
        const float filtered = pc[0] * x[i] + pc[1] * px1 + pc[2] * px2 - pc[3] * py1 - pc[4] * py2;
        px2 = px1;
        px1 = x[i];
        py2 = py1;
        py1 = filtered;
        const float u = sig[i] * keep + filtered * mix;
        const float y = qc[0] * u + qc[1] * qx1 + qc[2] * qx2 - qc[3] * qy1 - qc[4] * qy2;
        qx2 = qx1;
        qx1 = u;
        qy2 = qy1;
        qy1 = y;
        sig[i] = y;
      }
      // A section that blew up starts the next block from silence.
      p.carryIn_ = {finiteOrZero(px2), finiteOrZero(px1)};
      p.carryOut_ = {finiteOrZero(py2), finiteOrZero(py1)};
      q.carryIn_ = {finiteOrZero(qx2), finiteOrZero(qx1)};
      q.carryOut_ = {finiteOrZero(qy2), finiteOrZero(qy1)};
    }
    return;
  }
  // Both sections of every lane are gathered into one aligned block that the lane loop loads as
  // vectors.
  MixedBank k;
  k.lanes = static_cast<int>(count);
  k.keep = keep;
  k.mix = mix;
  for (int t = 0; t < 2; ++t) {
    float(&st)[9][kBankLanes] = k.state[t];
    for (std::size_t l = 0; l < count; ++l) {
      const IIRKernel& s = t == 0 ? *first[l] : *second[l];
      for (int q = 0; q < 5; ++q) st[q][l] = s.coefficients_[static_cast<std::size_t>(q)];
      // carryIn_[1] is the newer input, so it becomes x1 and carryIn_[0] becomes x2; the outputs
      // follow the same order.
      st[5][l] = s.carryIn_[1];
      st[6][l] = s.carryIn_[0];
      st[7][l] = s.carryOut_[1];
      st[8][l] = s.carryOut_[0];
    }
    // Unused lanes get zero coefficients and history.
    for (std::size_t l = count; l < kBankLanes; ++l)
      for (int q = 0; q < 9; ++q) st[q][l] = 0.0f;
  }
  for (std::size_t l = 0; l < count; ++l) {
    k.tap[l] = tap[l];
    k.signal[l] = signal[l];
  }
#if defined(__x86_64__)
  // Both builds run the same runMixed, so either choice gives the same operations in the same
  // order.
  accel::pick(runMixedAvx2, runMixedBaseline)(k, frameCount);
#else
  runMixedBaseline(k, frameCount);
#endif
  // The updated history goes back in carry order, older sample first.
  for (int t = 0; t < 2; ++t) {
    const float(&st)[9][kBankLanes] = k.state[t];
    for (std::size_t l = 0; l < count; ++l) {
      IIRKernel& s = t == 0 ? *first[l] : *second[l];
      // A section that blew up starts the next block from silence.
      s.carryIn_ = {finiteOrZero(st[6][l]), finiteOrZero(st[5][l])};
      s.carryOut_ = {finiteOrZero(st[8][l]), finiteOrZero(st[7][l])};
    }
  }
}
