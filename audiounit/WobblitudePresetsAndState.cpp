// Factory presets and saved state. Every value they set goes through the
// parameter tree, so the kernel and every parameter observer hear of it.

#include <algorithm>
#include <cmath>

#include "audiounit/WobblitudeAudioUnit.h"

// Holds the seven factory presets as names and rows of values, and moves parameter values into and
// out of the unit. Preset rows and restored states are applied with setValue on the tree's
// parameters, whose observer passes each value through setKernelParameter to the kernel. fullState
// saves every parameter under its identifier inside kParamsKey. fullStateForDocument wraps that
// and adds the user tempo, and the setters read the same keys back in the same order: parameters
// first, then the tempo.
const char* const kWobblitudeFactoryPresetNames[kWobblitudeFactoryPresetCount] = {
    "Default",        "Captain Tremolo",
    "Broken Leslie",  "Delayed Gratification",
    "London Orbital", "The Lost Art of Forgetting",
    "Death Spiral",
};

// Expands fourteen values into (address, value) pairs with addresses 0 to 13 in table order, so
// each row names every parameter once.
#define WOB_PRESET_ROW(bite, curve, haze, heft, scrub, tilt, volume, bypass, harsh, numb, tangy,  \
                       cheap, dizzy, sync)                                                        \
  {                                                                                               \
    {0, bite}, {1, curve}, {2, haze}, {3, heft}, {4, scrub}, {5, tilt}, {6, volume}, {7, bypass}, \
        {8, harsh}, {9, numb}, {10, tangy}, {11, cheap}, {12, dizzy}, {                           \
      13, sync                                                                                    \
    }                                                                                             \
  }

const WobblitudePresetValue WobblitudeAudioUnit::factoryPresetValues[7][14] = {
    WOB_PRESET_ROW(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.7f, 0, 0, 0, 0, 0, 0, 0),
    WOB_PRESET_ROW(1, 0.8613f, 0, 0.5f, 0.5f, 0.5f, 0.7f, 0, 1, 0, 0, 0, 0, 0),
    WOB_PRESET_ROW(1, 0.539f, 0.226f, 0.1152f, 0.205f, 0.8438f, 0.7f, 0, 1, 0, 1, 1, 1, 0),
    WOB_PRESET_ROW(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.7f, 0, 1, 1, 0, 1, 0, 0),
    WOB_PRESET_ROW(1, 0.3103f, 0.2537f, 0.3531f, 0.6375f, 0.8421f, 0.7f, 0, 1, 0, 1, 0, 1, 0),
    WOB_PRESET_ROW(0.6999f, 0.2115f, 0.7885f, 0.3278f, 0.7185f, 0.5f, 0.7f, 0, 0, 0, 0, 0, 0, 0),
    WOB_PRESET_ROW(0.5f, 0.8929f, 0.9172f, 0.0792f, 0.2387f, 0.8737f, 0.7f, 0, 0, 0, 1, 0, 1, 0),
};
#undef WOB_PRESET_ROW

// ---- presets --------------------------------------------------------------

std::vector<std::shared_ptr<au::Preset>> WobblitudeAudioUnit::factoryPresets() {
  // Each preset's number is its row index in factoryPresetValues, and that is the number
  // setCurrentPreset passes on.
  std::vector<std::shared_ptr<au::Preset>> presets;
  for (int i = 0; i < kWobblitudeFactoryPresetCount; ++i)
    presets.push_back(au::makePreset(i, kWobblitudeFactoryPresetNames[i]));
  return presets;
}

void WobblitudeAudioUnit::setCurrentPreset(std::shared_ptr<au::Preset> preset) {
  // A null preset leaves the current one alone. A host user preset (negative number) is remembered
  // but changes no parameter.
  if (!preset) return;
  _currentPreset = preset;
  if (preset->number >= 0) applyFactoryPreset(preset->number);
}

void WobblitudeAudioUnit::applyFactoryPreset(int64_t number) {
  // Negative numbers are host user presets and have no row.
  if (!_parameterTree || number < 0 || number >= kWobblitudeFactoryPresetCount) return;
  // Addresses with no tree parameter are skipped. Each setValue reaches the kernel through the
  // tree's observer.
  for (const auto& [address, value] : factoryPresetValues[number])
    if (auto p = _parameterTree->parameterWithAddress(address)) p->setValue(value);
}

std::optional<plist::Dictionary> WobblitudeAudioUnit::fullState() {
  auto base = au::AudioUnit::fullState();
  plist::Dictionary state = base ? std::move(*base) : plist::Dictionary{};
  // Without a tree, only the base state is saved and there is no kParamsKey entry.
  if (!_parameterTree) return state;
  plist::Dictionary params;
  for (const auto& p : _parameterTree->allParameters())
    params.insert_or_assign(p->identifier(), plist::Value(p->value()));
  state.insert_or_assign(kParamsKey, plist::Value(std::move(params)));
  return state;
}

void WobblitudeAudioUnit::setFullState(const std::optional<plist::Dictionary>& state) {
  if (!state) {
    au::AudioUnit::setFullState(std::nullopt);
    return;
  }
  au::AudioUnit::setFullState(state);
  // An empty state or a missing tree leaves every parameter as it is. Below, identifiers that
  // match no parameter are ignored, and parameters missing from the state keep their values.
  if (!_parameterTree || state->empty()) return;
  const auto entry = state->find(kParamsKey);
  if (entry == state->end()) return;
  const auto values = plist::asFloat32Dictionary(entry->second);
  if (!values) return;  // wrongly typed: nothing changes
  const auto& all = _parameterTree->allParameters();
  for (const auto& [identifier, value] : *values) {
    for (const auto& p : all) {
      if (p->identifier() == identifier) {
        // A state comes from outside: a value beyond the range would reach
        // the output (an infinite gain from volume 39), and a NaN has no
        // place in it at all. States the unit writes are always in range.
        if (!std::isnan(value)) p->setValue(std::clamp(value, p->minValue(), p->maxValue()));
        break;
      }
    }
  }
}

std::optional<plist::Dictionary> WobblitudeAudioUnit::fullStateForDocument() {
  auto full = fullState();
  plist::Dictionary state = full ? std::move(*full) : plist::Dictionary{};
  // The tempo is saved only while the user has set it. A host tempo taken by the render cycle
  // clears the flag, so a document saved while the host supplies tempo holds no kUserTempoKey.
  if (tempoSourceHolder->isUserSet.load(std::memory_order_relaxed))
    state.insert_or_assign(kUserTempoKey, plist::Value(dspKernel->hostTempo()));
  return state;
}

void WobblitudeAudioUnit::setFullStateForDocument(const std::optional<plist::Dictionary>& state) {
  if (!state) {
    setFullState(std::nullopt);
    return;
  }
  // The tempo is applied after the parameters. A missing or wrongly typed kUserTempoKey leaves the
  // tempo and its source untouched, and setUserTempo clamps what it gets, e.g. 500 becomes 300.
  setFullState(state);
  if (state->empty()) return;
  const auto entry = state->find(kUserTempoKey);
  if (entry == state->end()) return;
  if (const auto bpm = plist::asFloat64(entry->second)) setUserTempo(*bpm);
}
