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

void SimpleDelayKernel::process(float* block, int64_t frameCount) noexcept {
  const int64_t L = bufferLength_;
  if (L < 1 || frameCount < 1) return;
  const double s = smoothing_;
  const double R = sampleRate_;
  const double T = targetDelay_ * R;
  double d = currentDelay_ * R;
  const double k = (1.0 - s) * T;
  const float fb = feedback_;
  const bool feeds = fb > 0.0f;
  float* const ring = buffer_.data();
  int64_t w = writePos_;
  const double Ld = static_cast<double>(L);
  for (int64_t n = 0; n < frameCount; ++n) {
    const float x = block[n];
    ring[w] = x;
    d = k + d * s;
    const double r = static_cast<double>(w) - d;
    int64_t j;
    float frac;
    if (r >= -Ld && r < Ld) {
      // The usual case: floor(r) lies in -L ... L - 1, so one wrap suffices.
      const double fl = std::floor(r);
      const int64_t i = static_cast<int64_t>(fl);
      frac = static_cast<float>(r - fl);
      j = i < 0 ? i + L : i;
    } else if (std::fabs(r) < 9.0e18) {
      const double fl = std::floor(r);
      const int64_t i = static_cast<int64_t>(fl);
      frac = static_cast<float>(r - fl);
      j = ((i % L) + L) % L;
    } else {
      // No read position exists for a delay that is not finite or is beyond
      // the integer range; read the slot just written.
      j = w;
      frac = 0.0f;
    }
    const int64_t j2 = j + 1 == L ? 0 : j + 1;
    const float y = (1.0f - frac) * ring[j] + ring[j2] * frac;
    if (feeds) {
      // Only finite values go back into the ring: one infinite or NaN sample
      // would otherwise circulate for as long as the feedback lasts.
      const float back = x + fb * y;
      ring[w] = std::isfinite(back) ? back : 0.0f;
    }
    block[n] = y;
    w = w + 1 == L ? 0 : w + 1;
  }
  writePos_ = w;
  currentDelay_ = d / R;
}
