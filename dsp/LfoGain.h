#pragma once
// Tremolo gains: gain[i] = 1 - h (1 - sin(phase + increment i + offset)),
// computed in double precision and rounded to single.

#include <cstdint>

// One std::sin per sample.
void lfoGainsPlain(double phase, double increment, double offset, double h, float* gains,
                   int64_t frameCount) noexcept;

// The same gains within one unit in the last place, several times faster:
// exact sines every 64 samples, rotated forward in between. Gains near 0,
// where the rounded result is most sensitive, and arguments outside the range
// the rotation was checked for, take the plain path.
void lfoGains(double phase, double increment, double offset, double h, float* gains,
              int64_t frameCount) noexcept;

// lfoGains without the wider instruction sets it picks where the machine has
// them; for checking that both agree.
void lfoGainsBaseline(double phase, double increment, double offset, double h, float* gains,
                      int64_t frameCount) noexcept;
