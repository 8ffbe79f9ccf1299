// Saved-state restore: arbitrary dictionaries of every property-list kind
// written to fullState or fullStateForDocument, then a render cycle and a
// save. After each input: no sanitizer report, every output sample finite,
// every parameter readable, finite and within its range, a saved tempo within
// 20 to 300, and the saved state restoring the same values into a new unit.

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audiounit/WobblitudeAudioUnit.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/RenderBuffers.h"

namespace {

const au::ComponentDescription kDescription{au::kTypeEffect, au::fourCC("wobl"), au::fourCC("Wobb"),
                                            0, 0};

// Keys the unit and its base read, and near misses of them.
const std::array<const char*, 24> kKeys = {"wobblitude_params",
                                           "wobblitude_user_tempo",
                                           "type",
                                           "subtype",
                                           "manufacturer",
                                           "bite",
                                           "curve",
                                           "haze",
                                           "heft",
                                           "scrub",
                                           "tilt",
                                           "volume",
                                           "bypass",
                                           "harsh",
                                           "numb",
                                           "tangy",
                                           "cheap",
                                           "dizzy",
                                           "sync",
                                           "Bite",
                                           "volume ",
                                           "",
                                           "wobblitude",
                                           "params"};

std::string key(FuzzInput& in) {
  return in.below(4) != 0 ? std::string(kKeys[in.below(kKeys.size())]) : in.text(12);
}

plist::Value value(FuzzInput& in, int depth);

plist::Dictionary dictionary(FuzzInput& in, int depth) {
  plist::Dictionary d;
  const uint32_t entries = in.below(depth == 0 ? 6 : 16);
  for (uint32_t i = 0; i < entries; ++i) d.insert_or_assign(key(in), value(in, depth + 1));
  return d;
}

plist::Value value(FuzzInput& in, int depth) {
  switch (in.below(10)) {
    case 0:
      return plist::Value(in.text(8));
    case 1:
      return plist::Value(in.raw<float>());
    case 2:
      return plist::Value(in.raw<double>());
    case 3:
      return plist::Value(in.raw<int64_t>());
    case 4:
      return plist::Value(in.flag());
    case 5: {
      plist::Data data(in.below(8));
      for (auto& b : data) b = in.byte();
      return plist::Value(std::move(data));
    }
    case 6:
    case 7:
      if (depth < 3) return plist::Value(dictionary(in, depth));
      [[fallthrough]];
    case 8:
      return plist::Value(in.unit());  // what a saved state holds
    default:
      return plist::Value(static_cast<double>(in.raw<int16_t>()));  // a tempo, or any number
  }
}

std::vector<float> parameterValues(WobblitudeAudioUnit& unit) {
  std::vector<float> values;
  for (const auto& p : unit.parameterTree()->allParameters()) {
    const float v = p->value();
    require(std::isfinite(v), "a parameter reads a value that is not finite");
    require(v >= p->minValue() && v <= p->maxValue(), "a parameter reads a value out of range");
    values.push_back(v);
  }
  return values;
}

// One render cycle of a steady tone; every output sample must be finite. At
// a low rate, since allocation fills delay rings of a second.
void renderOnce(WobblitudeAudioUnit& unit) {
  constexpr uint32_t kFrames = 64;
  unit.inputBusses()->at(0)->setFormat(*au::Format::standard(4000, 2));
  unit.setMaximumFramesToRender(kFrames);
  unit.allocateRenderResources();
  StereoRenderBuffers buffers(kFrames);
  au::BufferList list = buffers.list(false);
  const au::PullInputBlock pull = [](au::RenderActionFlags*, const au::TimeStamp*, uint32_t frames,
                                     int64_t, au::BufferList* io) {
    for (uint32_t b = 0; b < 2; ++b) {
      auto* d = static_cast<float*>(io->mBuffers[b].mData);
      for (uint32_t i = 0; i < frames; ++i) d[i] = 0.9f * std::sin(0.2f * float(i + b));
    }
    return au::status::ok;
  };
  au::RenderActionFlags flags = 0;
  au::TimeStamp ts;
  require(unit.renderBlock()(&flags, &ts, kFrames, 0, &list, nullptr, &pull) == au::status::ok,
          "a render cycle failed");
  for (uint32_t i = 0; i < kFrames; ++i)
    require(std::isfinite(buffers.left[i]) && std::isfinite(buffers.right[i]),
            "an output sample is not finite");
  unit.deallocateRenderResources();
}

// Alike within single precision: syncing the kernel reads the volume back
// through the volume law.
bool alike(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(std::fabs(a[i] - b[i]) <= 1e-6f)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  auto unit = WobblitudeAudioUnit::create(kDescription);
  // What the unit held before the state arrived.
  if (in.flag()) unit->setCurrentPreset(unit->factoryPresets()[in.below(7)]);
  if (in.flag()) unit->setUserTempo(in.raw<double>());

  const bool document = in.flag();
  std::optional<plist::Dictionary> state;
  if (in.below(8) != 0) state = dictionary(in, 0);
  if (document)
    unit->setFullStateForDocument(state);
  else
    unit->setFullState(state);
  const std::vector<float> restored = parameterValues(*unit);
  const double tempo = unit->effectiveTempo();
  require(std::isfinite(tempo), "the tempo is not finite");

  renderOnce(*unit);
  require(alike(parameterValues(*unit), restored), "a render cycle changed a parameter");

  const auto saved = unit->fullStateForDocument();
  require(saved.has_value(), "no state to save");
  const auto params = saved->find(WobblitudeAudioUnit::kParamsKey);
  require(params != saved->end() && params->second.dictionary() &&
              params->second.dictionary()->size() == 14,
          "the saved state lacks its fourteen parameters");
  for (const auto& [id, v] : *params->second.dictionary())
    require(v.float32() && std::isfinite(*v.float32()), "a saved parameter is not a finite float");
  const auto savedTempo = saved->find(WobblitudeAudioUnit::kUserTempoKey);
  if (savedTempo != saved->end()) {
    const double* t = savedTempo->second.float64();
    require(t && *t >= 20.0 && *t <= 300.0, "a saved tempo lies outside 20 to 300");
  }

  // The save restores the same values into a new unit.
  auto other = WobblitudeAudioUnit::create(kDescription);
  other->setFullStateForDocument(saved);
  require(alike(parameterValues(*other), restored), "a saved state restores other values");
  require(other->tempoSource() == unit->tempoSource(), "a saved state restores another source");
  if (unit->tempoSource() == WobblitudeAudioUnit::TempoSource::user)
    require(other->effectiveTempo() == tempo, "a saved state restores another tempo");
  return 0;
}
