#pragma once
// The role in which an extension's principal class makes audio units.

#include <memory>

#include "platform/audio/ComponentDescription.h"

namespace au {

class AudioUnit;

class Factory {
 public:
  virtual ~Factory();
  // Makes a unit for `description`; throws au::Error when it cannot.
  virtual std::shared_ptr<AudioUnit> createAudioUnit(const ComponentDescription& description) = 0;
};

}  // namespace au
