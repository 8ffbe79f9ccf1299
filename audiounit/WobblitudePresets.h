#pragma once
// The factory presets: their names by number, and the shape of one row of
// their values (WobblitudeAudioUnit::factoryPresetValues).

#include <cstdint>

// One (address, value) pair of a factory preset.
struct WobblitudePresetValue {
  uint64_t address;
  float value;
};

inline constexpr int kWobblitudeFactoryPresetCount = 7;
extern const char* const kWobblitudeFactoryPresetNames[kWobblitudeFactoryPresetCount];
