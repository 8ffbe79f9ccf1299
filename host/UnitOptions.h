#pragma once
// The options every auhost command that drives a unit shares: a factory
// preset, parameter values and a host tempo, read from the command line and
// applied to the unit.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/Commands.h"
#include "platform/audio/AudioUnit.h"

namespace auhost {

// A finite number written as the whole text, in the C locale's form; nothing
// for anything else.
std::optional<double> parseNumber(const std::string& text);

struct UnitOptions {
  std::optional<std::string> preset;
  std::vector<std::pair<std::string, float>> params;
  std::optional<double> tempo;

  // Takes args[i] (and its value, advancing i) when it is --preset, --param
  // or --tempo; answers whether it did. Throws UsageError for a bad value.
  bool take(const Args& args, std::size_t& i);
  // Chooses the preset, then writes the parameters; every identifier is
  // checked before any is written. Throws UsageError for an unknown name.
  void applyTo(au::AudioUnit& unit) const;
};

// Reports `tempo` (beats per minute, in 4/4) to the unit as its host's
// musical context, or no context when there is none.
void setHostTempo(au::AudioUnit& unit, std::optional<double> tempo);

// The value after args[i], advancing i; throws UsageError when there is none.
const std::string& optionValue(const Args& args, std::size_t& i);

}  // namespace auhost
