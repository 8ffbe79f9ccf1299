#pragma once
// The two rules that turn parameter values into what the kernel uses, shared
// by the kernel, the audio unit and the editor.

#include <cmath>

// Volume law: parameter v <-> linear gain (10^v - 1) / 9, in single precision.
inline float volumeGain(float v) {
  return (::exp10f(v) + (-1.0f)) / 9.0f;
}
inline float volumeValue(float gain) {
  const float scaled = gain * 9.0f;  // the product first, then the sum: no fused multiply-add
  return ::log10f(scaled + 1.0f);
}

// A switch is on above one half; a NaN is off.
inline bool switchOn(float v) {
  return v > 0.5f;
}
