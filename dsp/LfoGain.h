#pragma once
// Tremolo gains: gain[i] = 1 - h (1 - sin(phase + increment i + offset)),
// computed in double precision and rounded to single.

#include <cstdint>

// One std::sin per sample.
void lfoGainsPlain(double phase, double increment, double offset, double h, float* gains,
                   int64_t frameCount) noexcept;

// One LFO's gains for a block: where its gains go, and its phase, increment
// (radians per sample) and phase offset.
struct LfoLane {
  double phase;
  double increment;
  double offset;
  float* gains;
};

// The gains of several LFOs over the same block, within one unit in the last
// place of lfoGainsPlain and several times faster: exact sines at the start
// of every span of up to 256 samples, rotated forward in between, with the
// rotation shared by lanes of equal increment. Gains near 0, where the
// rounded result is most sensitive, and arguments outside the range the
// rotation was checked for, take the plain path.
void lfoGainLanes(const LfoLane* lanes, int count, double h, int64_t frameCount) noexcept;

// lfoGainLanes for one LFO.
void lfoGains(double phase, double increment, double offset, double h, float* gains,
              int64_t frameCount) noexcept;
