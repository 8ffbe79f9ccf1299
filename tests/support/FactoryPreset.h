#pragma once
// Puts one of the unit's factory presets into a kernel the way the unit does
// (through its parameter tree, each write followed by parametersChanged), so
// tests and benchmarks of the kernel take preset values from the unit's own
// table rather than from copies of it.

#include "audiounit/WobblitudeAudioUnit.h"
#include "dsp/WobblitudeDSPKernel.h"
#include "platform/audio/ComponentDescription.h"

#include <cstddef>
#include <memory>

inline void applyFactoryPreset(WobblitudeDSPKernel& kernel, std::size_t index) {
  const au::ComponentDescription description{au::kTypeEffect, au::fourCC("wobl"),
                                             au::fourCC("Wobb"), 0, 0};
  // The unit borrows the kernel for the moment it takes to set the preset.
  const std::shared_ptr<WobblitudeDSPKernel> borrowed(std::shared_ptr<void>(), &kernel);
  const auto unit =
      WobblitudeAudioUnit::create(description, au::InstantiationOptions::none, borrowed);
  unit->setCurrentPreset(unit->factoryPresets().at(index));
}
