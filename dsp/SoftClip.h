#pragma once
// The output stage: each sample becomes tanh of itself in single precision;
// a sample that is infinite or not a number becomes 0.

#include <cstdint>

// One std::tanh per sample.
void softClipPlain(float* block, int64_t frameCount) noexcept;

// Bit for bit the results of softClipPlain with this system's C library,
// eight samples at a time. The hyperbolic tangent below 1 in magnitude is
// evaluated the way the library evaluates it, through expm1 with an argument
// reduction by ln 2 and the same single-precision operations; other inputs
// take the plain path.
void softClip(float* block, int64_t frameCount) noexcept;
