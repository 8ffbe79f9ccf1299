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

// cos and sin of 0, 1, 2 ... 255 increments, as the gains below rotate by.
struct LfoRotation {
  double increment = 0.0;
  int64_t length = 0;  // entries built
  uint64_t lastUse = 0;
  double C[256], S[256];
};

// Rotations kept from block to block, for LFOs whose increments stay as they
// were: up to eight, the least recently used one rebuilt for a new increment.
// Belongs to one caller at a time.
struct LfoRotations {
  LfoRotation kept[8];
  uint64_t uses = 0;
};

// The gains of several LFOs over the same block, within one unit in the last
// place of lfoGainsPlain and several times faster: exact sines at the start
// of every span of up to 256 samples, rotated forward in between, with the
// rotation shared by lanes of equal increment (and kept in `rotations` for
// later blocks, when given). Gains near 0, where the rounded result is most
// sensitive, and arguments outside the range the rotation was checked for,
// take the plain path. The results do not depend on what `rotations` held.
void lfoGainLanes(const LfoLane* lanes, int count, double h, int64_t frameCount,
                  LfoRotations* rotations = nullptr) noexcept;

// lfoGainLanes for one LFO.
void lfoGains(double phase, double increment, double offset, double h, float* gains,
              int64_t frameCount) noexcept;
