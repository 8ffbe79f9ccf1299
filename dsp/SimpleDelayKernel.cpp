#include "dsp/SimpleDelayKernel.h"

#include <algorithm>
#include <cmath>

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
  double step;  // (1 - s) x target, in samples
  double delay; // in samples
  float feedback;
  bool feeds;
};

// Ring index and interpolation weight for a read position pos = write - d.
inline void locate(double pos, int64_t L, int64_t write, int64_t& j, float& frac) noexcept {
  const double Ld = static_cast<double>(L);
  if (pos >= -Ld && pos < Ld) {
    // The usual case: floor(pos) lies in -L ... L - 1, so one wrap suffices.
    // Truncation corrected by one for negative fractions is floor.
    int64_t i = static_cast<int64_t>(pos);
    i -= static_cast<double>(i) > pos ? 1 : 0;
    frac = static_cast<float>(pos - static_cast<double>(i));
    j = i < 0 ? i + L : i;
  } else if (std::fabs(pos) < 9.0e18) {
    const double fl = std::floor(pos);
    const int64_t i = static_cast<int64_t>(fl);
    frac = static_cast<float>(pos - fl);
    j = ((i % L) + L) % L;
  } else {
    // No read position exists for a delay that is not finite or is beyond
    // the integer range; read the slot just written.
    j = write;
    frac = 0.0f;
  }
}

constexpr int64_t kChunk = 64;

// Advances N lines over their blocks in chunks: first the smoother and the
// read positions of a chunk (the lines side by side, hiding the smoother's
// latency), then each line's ring reads and writes. Same operations, in the
// same order per line, as one sample at a time.
template <int N>
void advanceAll(Run* runs, int64_t frameCount) noexcept {
  int64_t J[N][kChunk];
  float F[N][kChunk];
  for (int64_t base = 0; base < frameCount; base += kChunk) {
    const int64_t m = std::min(kChunk, frameCount - base);
    int64_t w[N];
    double d[N];
    for (int l = 0; l < N; ++l) {
      w[l] = runs[l].write;
      d[l] = runs[l].delay;
    }
    for (int64_t n = 0; n < m; ++n) {
      for (int l = 0; l < N; ++l) {
        const Run& r = runs[l];
        d[l] = r.step + d[l] * r.smoothing;
        locate(static_cast<double>(w[l]) - d[l], r.length, w[l], J[l][n], F[l][n]);
        w[l] = w[l] + 1 == r.length ? 0 : w[l] + 1;
      }
    }
    for (int l = 0; l < N; ++l) runs[l].delay = d[l];
    for (int l = 0; l < N; ++l) {
      Run& r = runs[l];
      const int64_t L = r.length;
      float* const ring = r.ring;
      float* const block = r.block + base;
      const float fb = r.feedback;
      int64_t w = r.write;
      for (int64_t n = 0; n < m; ++n) {
        const float x = block[n];
        ring[w] = x;
        const int64_t j = J[l][n];
        const int64_t j2 = j + 1 == L ? 0 : j + 1;
        const float frac = F[l][n];
        const float y = (1.0f - frac) * ring[j] + ring[j2] * frac;
        if (r.feeds) {
          // Only finite values go back into the ring: one infinite or NaN
          // sample would otherwise circulate for as long as the feedback lasts.
          const float back = x + fb * y;
          ring[w] = std::isfinite(back) ? back : 0.0f;
        }
        block[n] = y;
        w = w + 1 == L ? 0 : w + 1;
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
  advanceAll<1>(&r, frameCount);
  end(&r);
}

void SimpleDelayKernel::processGroup(std::span<SimpleDelayKernel* const> lines,
                                     std::span<float* const> blocks, int64_t frameCount) noexcept {
  const std::size_t count = std::min(lines.size(), blocks.size());
  std::size_t l = 0;
  while (l < count) {
    Run runs[3];
    int active = 0;
    SimpleDelayKernel* used[3];
    for (; l < count && active < 3; ++l)
      if (lines[l]->begin(&runs[active], blocks[l], frameCount)) used[active++] = lines[l];
    switch (active) {
      case 3: advanceAll<3>(runs, frameCount); break;
      case 2: advanceAll<2>(runs, frameCount); break;
      case 1: advanceAll<1>(runs, frameCount); break;
      default: break;
    }
    for (int a = 0; a < active; ++a) used[a]->end(&runs[a]);
  }
}
