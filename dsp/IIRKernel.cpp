#include "dsp/IIRKernel.h"

#include "platform/accel/Accel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum CookbookType { kLowPass, kHighPass, kBandPass, kNotch, kAllPass, kPeak };

constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

float finiteOrZero(float x) noexcept {
  return std::isfinite(x) ? x : 0.0f;
}

}  // namespace

IIRKernel::IIRKernel(int64_t frames)
    : inBuf_(static_cast<std::size_t>(std::max<int64_t>(frames, 0) + 2), 0.0f),
      outBuf_(inBuf_.size(), 0.0f),
      maxFrames_(std::max<int64_t>(frames, 0) + 2) {}

void IIRKernel::clearState() noexcept {
  carryIn_ = {0.0f, 0.0f};
  carryOut_ = {0.0f, 0.0f};
}

void IIRKernel::setFromCookbook(double frequency, double q, int type, double gainDB) noexcept {
  const double limit = 0.45 * sampleRate_;
  const double f = frequency > limit ? limit : frequency;
  const double w = f * kTwoPi / sampleRate_;
  const double s = std::sin(w);
  const double c = std::cos(w);
  const double alpha = s / (2.0 * q);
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
      const double A = std::pow(10.0, gainDB / 40.0);
      b0 = 1.0 + alpha * A;
      b1 = -2.0 * c;
      b2 = 1.0 - alpha * A;
      a0 = 1.0 + alpha / A;
      a2 = 1.0 - alpha / A;
      break;
    }
    default:
      break;
  }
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
  coefficients_ = {gain, 0.0f, -gain, -2.0f * poleRadius * std::cos(poleAngle),
                   poleRadius * poleRadius};
}

void IIRKernel::setPolesAndZeros(float gain, float poleRadius, float poleAngle, float zeroRadius,
                                 float zeroAngle) noexcept {
  coefficients_ = {gain, -2.0f * gain * zeroRadius * std::cos(zeroAngle),
                   gain * (zeroRadius * zeroRadius), -2.0f * poleRadius * std::cos(poleAngle),
                   poleRadius * poleRadius};
}

void IIRKernel::setRealZeros(float gain, float poleRadius, float poleAngle, float zero1,
                             float zero2) noexcept {
  coefficients_ = {gain, -(zero1 + zero2) * gain, zero1 * zero2 * gain,
                   -2.0f * poleRadius * std::cos(poleAngle), poleRadius * poleRadius};
}

void IIRKernel::setCoefficients(float b0, float b1, float b2, float a1, float a2) noexcept {
  coefficients_ = {b0, b1, b2, a1, a2};
}

void IIRKernel::setSquash(float threshold, float level) noexcept {
  float t = std::fabs(threshold);
  if (!(t > 0.001f)) t = 0.001f;  // a NaN threshold acts as the smallest one too
  squashG_ = 5.0f;
  squashF_ = 5.0f / t;
  static constexpr std::array<float, 11> curve = {-1.0f, -0.95f, -0.88f, -0.8f, -0.7f, 0.0f,
                                                  0.7f,  0.8f,   0.88f,  0.95f, 1.0f};
  const float l = std::fabs(level);
  for (std::size_t i = 0; i < curve.size(); ++i) squashTable_[i] = curve[i] * l;
}

int64_t IIRKernel::prepare(const float* block, int64_t frameCount, float& inputLevel) noexcept {
  const int64_t m = std::min(maxFrames_ - 2, frameCount);
  if (m < 1) return 0;
  inBuf_[0] = carryIn_[0];
  inBuf_[1] = carryIn_[1];
  std::memcpy(inBuf_.data() + 2, block, static_cast<std::size_t>(m) * sizeof(float));
  outBuf_[0] = carryOut_[0];
  outBuf_[1] = carryOut_[1];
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
    if (outputLevel > 0.0f) accel::vsmul(out, inputLevel / outputLevel, out, m);
  }
  if (squeeze_) accel::vtabi(out, squashF_, squashG_, squashTable_.data(), 11, out, m);
  std::memcpy(block, out, static_cast<std::size_t>(m) * sizeof(float));
}

void IIRKernel::process(float* block, int64_t frameCount) noexcept {
  float inputLevel = 0.0f;
  const int64_t m = prepare(block, frameCount, inputLevel);
  if (m < 1) return;
  accel::deq22(inBuf_.data(), coefficients_.data(), outBuf_.data(), m);
  finish(block, m, inputLevel);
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
  float* in[4] = {inputs[0], inputs[1], inputs[2], inputs[N == 4 ? 3 : 0]};
  float* out[4] = {outputs[0], outputs[1], outputs[2], outputs[N == 4 ? 3 : 0]};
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
  const std::size_t count = std::min({sections.size(), blocks.size(), kMaxGroup});
  float levels[kMaxGroup] = {};
  int64_t frames[kMaxGroup] = {};
  for (std::size_t s = 0; s < count; ++s)
    frames[s] = sections[s]->prepare(blocks[s], frameCount, levels[s]);
  std::size_t s = 0;
#if defined(__SSE2__)
  while (s + 3 <= count) {
    const std::size_t width = count - s >= 4 ? 4 : 3;
    const int64_t m = frames[s];
    bool same = m >= 1;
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
    if (frames[s] < 1) continue;
    IIRKernel& k = *sections[s];
    accel::deq22(k.inBuf_.data(), k.coefficients_.data(), k.outBuf_.data(), frames[s]);
  }
  for (std::size_t t = 0; t < count; ++t)
    if (frames[t] >= 1) sections[t]->finish(blocks[t], frames[t], levels[t]);
}
