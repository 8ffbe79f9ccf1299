#pragma once
// The effect's fourteen parameters, in address (and tree) order: identifier,
// display name, unit and start value. Every one ranges from 0 to 1.

#include "dsp/ParameterAddress.h"
#include "platform/audio/Parameter.h"

struct WobblitudeParameterInfo {
  ParameterAddress address;
  const char* identifier;
  const char* name;
  au::ParameterUnit unit;
  float startValue;
};

extern const WobblitudeParameterInfo kWobblitudeParameters[14];
