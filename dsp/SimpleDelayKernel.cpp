#include "dsp/SimpleDelayKernel.h"

#include "platform/accel/Dispatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Limit of the delay target, in seconds: what the ring holds, both ways. A
// target below minus that (or minus infinity) would drive the smoother to
// values no read position can be formed from.
double limitedTarget(float seconds, int64_t length, float rate) noexcept {
  const float limit = static_cast<float>(length - 1) / rate;
  float t = std::min(limit, seconds);  // a NaN request takes the limit
  if (limit > 0.0f && t < -limit) t = -limit;
  return static_cast<double>(t);
}

}  // namespace

void SimpleDelayKernel::setDelaySeconds(float seconds) noexcept {
  delaySeconds_ = seconds;
  targetDelay_ = limitedTarget(seconds, bufferLength_, sampleRate_);
}

void SimpleDelayKernel::configure(double sampleRate) {
  sampleRate_ = static_cast<float>(sampleRate);
  const double whole = std::ceil(sampleRate);
  // A rate that is not a positive finite number of a sane size gets a
  // one-sample ring rather than an undefined conversion.
  bufferLength_ = (whole >= 0.0 && whole < 1e9) ? static_cast<int64_t>(whole) + 1 : 1;
  buffer_.assign(static_cast<std::size_t>(bufferLength_), 0.0f);
  writePos_ = 0;
  // Starts at the requested time as given; only a time that is not finite is
  // limited, so the smoother never starts from infinity or NaN.
  const double start = std::isfinite(delaySeconds_)
                           ? static_cast<double>(delaySeconds_)
                           : limitedTarget(delaySeconds_, bufferLength_, sampleRate_);
  currentDelay_ = start;
  targetDelay_ = start;
}

void SimpleDelayKernel::reset() noexcept {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  writePos_ = 0;
  currentDelay_ = targetDelay_;
}

// One line's running state for a block, in locals the compiler can keep in
// registers while several lines advance side by side.
struct DelayRun {
  float* ring;
  float* block;
  int64_t length;
  int64_t write;
  double smoothing;
  double step;   // (1 - s) x target, in samples
  double delay;  // in samples
  float feedback;
  bool feeds;
};

namespace {

// Ring index and interpolation weight for a read position pos = write - d.
[[gnu::always_inline]] inline void locate(double pos, int64_t L, int64_t write, int32_t& j,
                                          float& frac) noexcept {
  const double Ld = static_cast<double>(L);
  if (pos >= -Ld && pos < Ld) {
    // The usual case: floor(pos) lies in -L ... L - 1, so one wrap suffices.
    // Truncation corrected by one for negative fractions is floor.
    int64_t i = static_cast<int64_t>(pos);
    i -= static_cast<double>(i) > pos ? 1 : 0;
    frac = static_cast<float>(pos - static_cast<double>(i));
    j = static_cast<int32_t>(i < 0 ? i + L : i);
  } else if (std::fabs(pos) < 9.0e18) {
    const double fl = std::floor(pos);
    const int64_t i = static_cast<int64_t>(fl);
    frac = static_cast<float>(pos - fl);
    j = static_cast<int32_t>(((i % L) + L) % L);
  } else {
    // No read position exists for a delay that is not finite or is beyond
    // the integer range; read the slot just written.
    j = static_cast<int32_t>(write);
    frac = 0.0f;
  }
}

// What is written back into the ring: the input, plus the delayed output
// times the feedback when there is feedback. Only finite values go back: one
// infinite or NaN sample would otherwise circulate for as long as the
// feedback lasts.
[[gnu::always_inline]] inline float writeBack(float x, float y, float feedback) noexcept {
  const float back = x + feedback * y;
  return std::fabs(back) <= std::numeric_limits<float>::max() ? back : 0.0f;
}

// One sample by the plain rule: write, smoother step, interpolated read,
// feedback.
[[gnu::always_inline]] inline float stepOne(DelayRun& r, float x) noexcept {
  const int64_t L = r.length;
  const int64_t w = r.write;
  r.ring[w] = x;
  r.delay = r.step + r.delay * r.smoothing;
  int32_t j;
  float frac;
  locate(static_cast<double>(w) - r.delay, L, w, j, frac);
  const int32_t j2 = j + 1 == L ? 0 : j + 1;
  const float y = (1.0f - frac) * r.ring[j] + r.ring[j2] * frac;
  if (r.feeds) r.ring[w] = writeBack(x, y, r.feedback);
  r.write = w + 1 == L ? 0 : w + 1;
  return y;
}

// Whether the smoother has reached its fixed point: the step then maps the
// delay onto itself exactly, and goes on doing so.
inline bool settled(const DelayRun& r) noexcept {
  return r.step + r.delay * r.smoothing == r.delay;
}

// For a settled delay d and a read position pos = write - d (rounded), how
// many consecutive samples, from this one on, have exact positions
// write - d in the same binade. Within one binade the rounding of
// write + t - d moves with t, so the rounded positions are pos + t exactly:
// the ring index steps by one and the fraction stays as it is.
inline int64_t sameBinade(int64_t write, double d, double pos) noexcept {
  const double w = static_cast<double>(write);
  if (!(std::fabs(pos) >= 1.0)) return 1;
  // The exponent of |pos| (a normal number here), from its bits.
  int e = static_cast<int>((std::bit_cast<uint64_t>(pos) >> 52) & 0x7ff) - 1023;
  if (pos > 0.0) {
    // pos may have been rounded up onto 2^e from just below it.
    if (w - static_cast<double>(int64_t{1} << e) < d) --e;  // w - 2^e is exact
    if (e < 0) return 1;
    // The last write position whose w - d stays below 2^(e+1).
    const int64_t last = static_cast<int64_t>(std::ceil(d)) + (int64_t{1} << (e + 1)) - 1;
    return last - write + 1;
  }
  if (!(w + static_cast<double>(int64_t{1} << e) <= d)) --e;  // pos rounded down onto -2^e
  if (e < 0) return 1;
  // The last write position whose w - d stays at or below -2^e.
  const int64_t last = static_cast<int64_t>(std::floor(d)) - (int64_t{1} << e);
  return last - write + 1;
}

constexpr int64_t kRun = 256;  // samples read per contiguous run

// A settled line over m samples: the read position moves by exactly one
// sample per sample, so the ring is read in contiguous runs with one
// interpolation weight, ahead of the writes of the same run. A run ends where
// the ring or the read index wraps, where the weight could change, and
// before its reads could reach a slot the run writes; what no run covers
// takes the plain rule. The same operations per sample as the plain rule.
[[gnu::always_inline]] inline void settledRunBody(DelayRun& r, const float* in, float* out,
                                                  int64_t m) noexcept {
  const int64_t L = r.length;
  const double Ld = static_cast<double>(L);
  const double d = r.delay;
  alignas(32) float scratch[kRun];
  for (int64_t n = 0; n < m;) {
    const int64_t w = r.write;
    const double pos = static_cast<double>(w) - d;
    int64_t len = 0, j = 0;
    float frac = 0.0f;
    if (pos >= -Ld && pos < Ld) {
      int64_t i = static_cast<int64_t>(pos);
      i -= static_cast<double>(i) > pos ? 1 : 0;
      frac = static_cast<float>(pos - static_cast<double>(i));
      j = i < 0 ? i + L : i;
      const int64_t behind = w - i;  // the read trails the write by this many slots
      if (behind >= 2 && behind <= L - 1) {
        len = std::min({m - n, L - w, L - 1 - j, behind - 1, kRun});
        if (len > 1) len = std::min(len, sameBinade(w, d, pos));
      }
    }
    if (len < 1) {
      out[n] = stepOne(r, in[n]);
      ++n;
      continue;
    }
    const float keep = 1.0f - frac;
    const float* a = r.ring + j;
    float* y = in == out ? scratch : out + n;
    for (int64_t t = 0; t < len; ++t) y[t] = keep * a[t] + a[t + 1] * frac;
    float* dst = r.ring + w;
    const float* x = in + n;
    if (r.feeds) {
      const float fb = r.feedback;
      for (int64_t t = 0; t < len; ++t) dst[t] = writeBack(x[t], y[t], fb);
    } else {
      std::memcpy(dst, x, static_cast<std::size_t>(len) * sizeof(float));
    }
    if (in == out) std::memcpy(out + n, scratch, static_cast<std::size_t>(len) * sizeof(float));
    r.write = w + len == L ? 0 : w + len;
    n += len;
  }
}

void settledRun(DelayRun& r, const float* in, float* out, int64_t m) noexcept {
  settledRunBody(r, in, out, m);
}

constexpr int64_t kChunk = 64;
constexpr int kLanes = 4;
constexpr int64_t kFewFrames = 8;

// Read positions of one chunk for up to four lines (lane l for line l; lanes
// past the last line repeat it): ring index, the index after it, weight.
struct Positions {
  alignas(32) int32_t j[kChunk][kLanes];
  alignas(32) int32_t j2[kChunk][kLanes];
  alignas(32) float frac[kChunk][kLanes];
};

// The smoother and the read positions, one sample at a time per line.
void locateChunk(DelayRun* const* runs, int lanes, int64_t m, Positions& p) noexcept {
  for (int l = 0; l < lanes; ++l) {
    DelayRun& r = *runs[l];
    int64_t w = r.write;
    double d = r.delay;
    for (int64_t n = 0; n < m; ++n) {
      d = r.step + d * r.smoothing;
      locate(static_cast<double>(w) - d, r.length, w, p.j[n][l], p.frac[n][l]);
      p.j2[n][l] = p.j[n][l] + 1 == r.length ? 0 : p.j[n][l] + 1;
      w = w + 1 == r.length ? 0 : w + 1;
    }
    r.delay = d;
  }
}

#if defined(__x86_64__)
// The same, four lines at once in AVX2 registers: the same double-precision
// operations per lane, so the same positions; a sample whose position lies
// outside -L ... L on some lane is located one lane at a time.
__attribute__((target("avx2"))) void locateChunkAvx2(DelayRun* const* runs, int lanes, int64_t m,
                                                     Positions& p) noexcept {
  double step[kLanes], smoothing[kLanes], delay[kLanes], write[kLanes], length[kLanes];
  int32_t length32[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    const DelayRun& r = *runs[l < lanes ? l : lanes - 1];
    step[l] = r.step;
    smoothing[l] = r.smoothing;
    delay[l] = r.delay;
    write[l] = static_cast<double>(r.write);
    length[l] = static_cast<double>(r.length);
    length32[l] = static_cast<int32_t>(r.length);
  }
  const __m256d k = _mm256_loadu_pd(step), s = _mm256_loadu_pd(smoothing);
  const __m256d L = _mm256_loadu_pd(length), minusL = _mm256_sub_pd(_mm256_setzero_pd(), L);
  const __m128i L32 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(length32));
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);
  const __m256d oneD = _mm256_set1_pd(1.0);
  __m256d d = _mm256_loadu_pd(delay), w = _mm256_loadu_pd(write);
  for (int64_t n = 0; n < m; ++n) {
    d = _mm256_add_pd(k, _mm256_mul_pd(d, s));
    const __m256d pos = _mm256_sub_pd(w, d);
    const __m256d inside =
        _mm256_and_pd(_mm256_cmp_pd(pos, minusL, _CMP_GE_OQ), _mm256_cmp_pd(pos, L, _CMP_LT_OQ));
    if (_mm256_movemask_pd(inside) == 0xF) {
      const __m256d fl = _mm256_floor_pd(pos);
      const __m128i i = _mm256_cvttpd_epi32(fl);
      const __m128 frac = _mm256_cvtpd_ps(_mm256_sub_pd(pos, fl));
      const __m128i j = _mm_add_epi32(i, _mm_and_si128(_mm_cmplt_epi32(i, zero), L32));
      const __m128i j1 = _mm_add_epi32(j, one);
      const __m128i j2 = _mm_andnot_si128(_mm_cmpeq_epi32(j1, L32), j1);
      _mm_store_si128(reinterpret_cast<__m128i*>(p.j[n]), j);
      _mm_store_si128(reinterpret_cast<__m128i*>(p.j2[n]), j2);
      _mm_store_ps(p.frac[n], frac);
    } else {
      double ds[kLanes], ps[kLanes], ws[kLanes];
      _mm256_storeu_pd(ds, d);
      _mm256_storeu_pd(ps, pos);
      _mm256_storeu_pd(ws, w);
      for (int l = 0; l < kLanes; ++l) {
        const DelayRun& r = *runs[l < lanes ? l : lanes - 1];
        locate(ps[l], r.length, static_cast<int64_t>(ws[l]), p.j[n][l], p.frac[n][l]);
        p.j2[n][l] = p.j[n][l] + 1 == r.length ? 0 : p.j[n][l] + 1;
      }
    }
    w = _mm256_add_pd(w, oneD);
    w = _mm256_andnot_pd(_mm256_cmp_pd(w, L, _CMP_EQ_OQ), w);
  }
  _mm256_storeu_pd(delay, d);
  for (int l = 0; l < lanes; ++l) runs[l]->delay = delay[l];
}

__attribute__((target("avx2"))) void settledRunAvx2(DelayRun& r, const float* in, float* out,
                                                    int64_t m) noexcept {
  settledRunBody(r, in, out, m);
}
#endif

void locateFast(DelayRun* const* runs, int lanes, int64_t m, Positions& p) noexcept {
#if defined(__x86_64__)
  accel::pick(locateChunkAvx2, locateChunk)(runs, lanes, m, p);
#else
  locateChunk(runs, lanes, m, p);
#endif
}

void settledFast(DelayRun& r, const float* in, float* out, int64_t m) noexcept {
#if defined(__x86_64__)
  accel::pick(settledRunAvx2, settledRun)(r, in, out, m);
#else
  settledRun(r, in, out, m);
#endif
}

// Advances up to four gliding lines over their blocks (in place) in chunks:
// first the smoother and the read positions of a chunk for all lines, then
// each line's ring reads and writes. Same operations, in the same order per
// line, as one sample at a time. A line whose glide has ended takes the
// settled path for the rest of its block.
void advanceAll(DelayRun* const* lines, int count, int64_t frameCount) noexcept {
  DelayRun* runs[kLanes];
  int lanes = 0;
  for (int l = 0; l < count; ++l) runs[lanes++] = lines[l];
  Positions p;
  for (int64_t base = 0; base < frameCount && lanes > 0;) {
    const int64_t m = std::min(kChunk, frameCount - base);
    locateFast(runs, lanes, m, p);
    for (int l = 0; l < lanes; ++l) {
      DelayRun& r = *runs[l];
      const int64_t L = r.length;
      float* const ring = r.ring;
      float* const block = r.block + base;
      const float fb = r.feedback;
      int64_t w = r.write;
      if (r.feeds) {
        for (int64_t n = 0; n < m; ++n) {
          const float x = block[n];
          ring[w] = x;
          const float frac = p.frac[n][l];
          const float y = (1.0f - frac) * ring[p.j[n][l]] + ring[p.j2[n][l]] * frac;
          ring[w] = writeBack(x, y, fb);
          block[n] = y;
          w = w + 1 == L ? 0 : w + 1;
        }
      } else {
        for (int64_t n = 0; n < m; ++n) {
          ring[w] = block[n];
          const float frac = p.frac[n][l];
          block[n] = (1.0f - frac) * ring[p.j[n][l]] + ring[p.j2[n][l]] * frac;
          w = w + 1 == L ? 0 : w + 1;
        }
      }
      r.write = w;
    }
    base += m;
    for (int l = 0; l < lanes;) {
      DelayRun& r = *runs[l];
      if (settled(r)) {
        float* rest = r.block + base;
        settledFast(r, rest, rest, frameCount - base);
        runs[l] = runs[--lanes];
      } else {
        ++l;
      }
    }
  }
}

}  // namespace

// Inlined: a frame at a time, setting up and ending a run is most of the work.
[[gnu::always_inline]] inline bool SimpleDelayKernel::begin(DelayRun& r, float* block,
                                                            int64_t frameCount) noexcept {
  if (bufferLength_ < 1 || frameCount < 1) return false;
  r.ring = buffer_.data();
  r.block = block;
  r.length = bufferLength_;
  r.write = writePos_;
  r.smoothing = smoothing_;
  const double R = sampleRate_;
  r.step = (1.0 - r.smoothing) * (targetDelay_ * R);
  r.delay = currentDelay_ * R;
  r.feedback = feedback_;
  r.feeds = feedback_ > 0.0f;
  return true;
}

[[gnu::always_inline]] inline void SimpleDelayKernel::end(const DelayRun& r) noexcept {
  writePos_ = r.write;
  currentDelay_ = r.delay / static_cast<double>(sampleRate_);
}

void SimpleDelayKernel::process(float* block, int64_t frameCount) noexcept {
  process(block, block, frameCount);
}

void SimpleDelayKernel::process(const float* input, float* output, int64_t frameCount) noexcept {
  DelayRun r;
  if (frameCount < kFewFrames && begin(r, output, frameCount)) {
    // A few samples: the plain rule, without setting up runs.
    for (int64_t n = 0; n < frameCount; ++n) output[n] = stepOne(r, input[n]);
    end(r);
    return;
  }
  SimpleDelayKernel* self = this;
  processGroup({&self, 1}, {&input, 1}, {&output, 1}, frameCount);
}

void SimpleDelayKernel::processSamples(std::span<SimpleDelayKernel> lines, const float* inputs,
                                       float* outputs) noexcept {
  for (std::size_t l = 0; l < lines.size(); ++l) {
    SimpleDelayKernel& line = lines[l];
    DelayRun r;
    if (line.begin(r, nullptr, 1)) {
      outputs[l] = stepOne(r, inputs[l]);
      line.end(r);
    } else {
      outputs[l] = inputs[l];  // without a ring the sample stays as it is
    }
  }
}

void SimpleDelayKernel::processGroup(std::span<SimpleDelayKernel* const> lines,
                                     std::span<const float* const> inputs,
                                     std::span<float* const> outputs, int64_t frameCount) noexcept {
  const std::size_t count = std::min({lines.size(), inputs.size(), outputs.size()});
  DelayRun runs[kLanes];
  DelayRun* gliding[kLanes];
  SimpleDelayKernel* used[kLanes];
  for (std::size_t l = 0; l < count;) {
    int active = 0, glides = 0;
    for (; l < count && active < kLanes; ++l) {
      DelayRun& r = runs[active];
      if (!lines[l]->begin(r, outputs[l], frameCount)) {
        // Without a ring the block keeps its input.
        if (frameCount > 0 && inputs[l] != outputs[l])
          std::memcpy(outputs[l], inputs[l], static_cast<std::size_t>(frameCount) * sizeof(float));
        continue;
      }
      used[active++] = lines[l];
      if (frameCount < kFewFrames) {
        // A few samples: the plain rule costs less than setting up runs.
        const float* in = inputs[l];
        float* out = outputs[l];
        for (int64_t n = 0; n < frameCount; ++n) out[n] = stepOne(r, in[n]);
      } else if (settled(r)) {
        settledFast(r, inputs[l], outputs[l], frameCount);
      } else {
        if (inputs[l] != outputs[l])
          std::memcpy(outputs[l], inputs[l], static_cast<std::size_t>(frameCount) * sizeof(float));
        gliding[glides++] = &r;
      }
    }
    if (glides > 0) advanceAll(gliding, glides, frameCount);
    for (int a = 0; a < active; ++a) used[a]->end(runs[a]);
  }
}
