#pragma once
// auhost's side of the plug-in contract: load the extension module, ask its
// principal class for a unit, and drive the unit's render block.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/Commands.h"
#include "host/OutputFile.h"
#include "platform/audio/AudioUnit.h"
#include "platform/audio/Extension.h"

namespace auhost {

// The component the module registers for.
extern const au::ComponentDescription kWobblitudeDescription;

// The module built beside this executable.
std::string defaultModulePath();

struct Session {
  std::shared_ptr<au::ExtensionModule> module;
  au::ExtensionObjects objects;
  std::shared_ptr<au::AudioUnit> unit() const { return objects.audioUnit; }
};

// Loads the module and makes a unit; throws au::Error with the module's reason.
Session openSession(const std::string& modulePath);

struct RenderSettings {
  uint32_t blockFrames = 512;
  std::optional<double> tempo;  // no musical context without one
};

// [main thread] Renders the whole source through the unit into `output`, block
// by block, through the unit's render block with a pull-input block that
// hands it each block of input where the output goes. `progress` (optional)
// gets the fraction done after each block. The output is complete on return;
// commit it to keep it.
void renderThrough(au::AudioUnit& unit, Source& source, OutputFile& output,
                   const RenderSettings& settings,
                   const std::function<void(double)>& progress = {});

}  // namespace auhost
