#include "dsp/SimpleDelayKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>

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

namespace {

// One line's running state for a block, in locals the compiler can keep in
// registers while several lines advance side by side.
struct Run {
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

// Ring index and interpolation weight for a read position pos = write - d.
inline void locate(double pos, int64_t L, int64_t write, int32_t& j, float& frac) noexcept {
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

constexpr int64_t kChunk = 64;
constexpr int kLanes = 4;

// Read positions of one chunk for up to four lines (lane l for line l; lanes
// past the last line repeat it): ring index, the index after it, weight.
struct Positions {
  alignas(32) int32_t j[kChunk][kLanes];
  alignas(32) int32_t j2[kChunk][kLanes];
  alignas(32) float frac[kChunk][kLanes];
};

// The smoother and the read positions, one sample at a time per line.
void locateChunk(Run* runs, int lanes, int64_t m, Positions& p) noexcept {
  for (int l = 0; l < lanes; ++l) {
    Run& r = runs[l];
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
__attribute__((target("avx2"))) void locateChunkAvx2(Run* runs, int lanes, int64_t m,
                                                     Positions& p) noexcept {
  double step[kLanes], smoothing[kLanes], delay[kLanes], write[kLanes], length[kLanes];
  int32_t length32[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    const Run& r = runs[l < lanes ? l : lanes - 1];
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
  // Once a glide has ended, the smoother maps the delay onto itself exactly
  // and will go on doing so; then the step need not be repeated per sample.
  const bool settled = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_add_pd(k, _mm256_mul_pd(d, s)), d,
                                                        _CMP_EQ_OQ)) == 0xF;
  for (int64_t n = 0; n < m; ++n) {
    if (!settled) d = _mm256_add_pd(k, _mm256_mul_pd(d, s));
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
        const Run& r = runs[l < lanes ? l : lanes - 1];
        locate(ps[l], r.length, static_cast<int64_t>(ws[l]), p.j[n][l], p.frac[n][l]);
        p.j2[n][l] = p.j[n][l] + 1 == r.length ? 0 : p.j[n][l] + 1;
      }
    }
    w = _mm256_add_pd(w, oneD);
    w = _mm256_andnot_pd(_mm256_cmp_pd(w, L, _CMP_EQ_OQ), w);
  }
  _mm256_storeu_pd(delay, d);
  for (int l = 0; l < lanes; ++l) runs[l].delay = delay[l];
}

#endif

using LocateFn = void (*)(Run*, int, int64_t, Positions&) noexcept;

LocateFn pickLocate() noexcept {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return locateChunkAvx2;
#endif
  return locateChunk;
}

// Chosen while the program loads, for the machine it runs on; written again
// only by useWideInstructions (relaxed: any of the two is correct).
std::atomic<LocateFn> locateChosen{pickLocate()};

void locateFast(Run* runs, int lanes, int64_t m, Positions& p) noexcept {
  locateChosen.load(std::memory_order_relaxed)(runs, lanes, m, p);
}

// Advances up to four lines over their blocks in chunks: first the smoother
// and the read positions of a chunk for all lines, then each line's ring
// reads and writes. Same operations, in the same order per line, as one
// sample at a time.
void advanceAll(Run* runs, int lanes, int64_t frameCount) noexcept {
  Positions p;
  for (int64_t base = 0; base < frameCount; base += kChunk) {
    const int64_t m = std::min(kChunk, frameCount - base);
    locateFast(runs, lanes, m, p);
    for (int l = 0; l < lanes; ++l) {
      Run& r = runs[l];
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
          // Only finite values go back into the ring: one infinite or NaN
          // sample would otherwise circulate for as long as the feedback lasts.
          const float back = x + fb * y;
          ring[w] = std::isfinite(back) ? back : 0.0f;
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
  }
}

}  // namespace

bool SimpleDelayKernel::begin(void* runState, float* block, int64_t frameCount) noexcept {
  if (bufferLength_ < 1 || frameCount < 1) return false;
  Run& r = *static_cast<Run*>(runState);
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

void SimpleDelayKernel::end(const void* runState) noexcept {
  const Run& r = *static_cast<const Run*>(runState);
  writePos_ = r.write;
  currentDelay_ = r.delay / static_cast<double>(sampleRate_);
}

void SimpleDelayKernel::process(float* block, int64_t frameCount) noexcept {
  Run r;
  if (!begin(&r, block, frameCount)) return;
  advanceAll(&r, 1, frameCount);
  end(&r);
}

void SimpleDelayKernel::processGroup(std::span<SimpleDelayKernel* const> lines,
                                     std::span<float* const> blocks, int64_t frameCount) noexcept {
  const std::size_t count = std::min(lines.size(), blocks.size());
  std::size_t l = 0;
  while (l < count) {
    Run runs[kLanes];
    int active = 0;
    SimpleDelayKernel* used[kLanes];
    for (; l < count && active < kLanes; ++l)
      if (lines[l]->begin(&runs[active], blocks[l], frameCount)) used[active++] = lines[l];
    if (active > 0) advanceAll(runs, active, frameCount);
    for (int a = 0; a < active; ++a) used[a]->end(&runs[a]);
  }
}

void SimpleDelayKernel::useWideInstructions(bool enabled) noexcept {
  locateChosen.store(enabled ? pickLocate() : locateChunk, std::memory_order_relaxed);
}
