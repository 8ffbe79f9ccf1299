// The parameter table, the mapping between parameter values and the kernel's
// fields (volume law, switch rule), and the parameter tree with its callbacks.

#include <cmath>
#include <cstdio>
#include <string>

#include "audiounit/WobblitudeAudioUnit.h"
#include "dsp/ParameterLaws.h"

using au::ParameterUnit;

// Describes the fourteen parameters and links them to the kernel in both directions.
// writeKernelField and readKernelField convert between a parameter's 0 to 1 value and the kernel
// field of its address. setKernelParameter adds the kernel's parametersChanged, and the render
// cycle uses the same write for its events. setupParameterTree builds the tree from this table and
// hooks its observer to setKernelParameter and its provider to getKernelParameter, so every tree
// write lands in the kernel and every tree read comes back from it. It then pushes the start
// values in.
const WobblitudeParameterInfo kWobblitudeParameters[14] = {
    {ParameterAddress::bite, "bite", "Bite", ParameterUnit::generic, 0.5f},
    {ParameterAddress::curve, "curve", "Curve", ParameterUnit::generic, 0.5f},
    {ParameterAddress::haze, "haze", "Haze", ParameterUnit::generic, 0.5f},
    {ParameterAddress::heft, "heft", "Heft", ParameterUnit::generic, 0.5f},
    {ParameterAddress::scrub, "scrub", "Scrub", ParameterUnit::generic, 0.5f},
    {ParameterAddress::tilt, "tilt", "Tilt", ParameterUnit::generic, 0.5f},
    {ParameterAddress::volume, "volume", "Volume", ParameterUnit::generic, 0.7f},
    {ParameterAddress::bypass, "bypass", "Bypass", ParameterUnit::boolean, 0.0f},
    {ParameterAddress::harsh, "harsh", "Harsh", ParameterUnit::boolean, 0.0f},
    {ParameterAddress::numb, "numb", "Numb", ParameterUnit::boolean, 0.0f},
    {ParameterAddress::tangy, "tangy", "Tangy", ParameterUnit::boolean, 0.0f},
    {ParameterAddress::cheap, "cheap", "Cheap", ParameterUnit::boolean, 0.0f},
    {ParameterAddress::dizzy, "dizzy", "Dizzy", ParameterUnit::boolean, 0.0f},
    {ParameterAddress::sync, "sync", "Sync", ParameterUnit::boolean, 0.0f},
};

namespace {

// Must equal the length of kWobblitudeParameters. The address guards below rely on it, and each
// address below it must have a case in both switches.
constexpr uint64_t kParameterCount = 14;

}  // namespace

bool WobblitudeAudioUnit::writeKernelField(WobblitudeDSPKernel& k, uint64_t address, float value) {
  // Unknown addresses are turned away before the cast. An address such as 14, from a host event or
  // a preset row, never reaches the switch, and the caller then skips parametersChanged.
  if (address >= kParameterCount) return false;
  switch (static_cast<ParameterAddress>(address)) {
    case ParameterAddress::bite:
      k.setBite(value);
      break;
    case ParameterAddress::curve:
      k.setCurve(value);
      break;
    case ParameterAddress::haze:
      k.setHaze(value);
      break;
    case ParameterAddress::heft:
      k.setHeft(value);
      break;
    case ParameterAddress::scrub:
      k.setScrub(value);
      break;
    case ParameterAddress::tilt:
      k.setTilt(value);
      break;
    case ParameterAddress::volume:
      // Volume is the one continuous parameter stored in another form: it goes in through
      // volumeGain, and readKernelField undoes that with volumeValue.
      k.setVolume(volumeGain(value));
      break;
    case ParameterAddress::bypass:
      // Switch parameters keep only switchOn's yes or no in the kernel, so a written 0.3 reads
      // back as 0 or 1, whichever switchOn decides.
      k.setBypass(switchOn(value));
      break;
    case ParameterAddress::harsh:
      k.setHarsh(switchOn(value));
      break;
    case ParameterAddress::numb:
      k.setNumb(switchOn(value));
      break;
    case ParameterAddress::tangy:
      k.setTangy(switchOn(value));
      break;
    case ParameterAddress::cheap:
      k.setCheap(switchOn(value));
      break;
    case ParameterAddress::dizzy:
      k.setDizzy(switchOn(value));
      break;
    case ParameterAddress::sync:
      k.setSync(switchOn(value));
      break;
  }
  return true;
}

float WobblitudeAudioUnit::readKernelField(const WobblitudeDSPKernel& k, uint64_t address) {
  if (address >= kParameterCount) return 0.0f;
  // Switches read back as exactly 0 or 1, the two ends of their range.
  auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
  switch (static_cast<ParameterAddress>(address)) {
    case ParameterAddress::bite:
      return k.bite();
    case ParameterAddress::curve:
      return k.curve();
    case ParameterAddress::haze:
      return k.haze();
    case ParameterAddress::heft:
      return k.heft();
    case ParameterAddress::scrub:
      return k.scrub();
    case ParameterAddress::tilt:
      return k.tilt();
    case ParameterAddress::volume:
      return volumeValue(k.volume());
    case ParameterAddress::bypass:
      return flag(k.bypass());
    case ParameterAddress::harsh:
      return flag(k.harsh());
    case ParameterAddress::numb:
      return flag(k.numb());
    case ParameterAddress::tangy:
      return flag(k.tangy());
    case ParameterAddress::cheap:
      return flag(k.cheap());
    case ParameterAddress::dizzy:
      return flag(k.dizzy());
    case ParameterAddress::sync:
      return flag(k.sync());
  }
  return 0.0f;
}

void WobblitudeAudioUnit::setupParameterTree() {
  std::vector<std::shared_ptr<au::Parameter>> parameters;
  for (const auto& info : kWobblitudeParameters) {
    // Every parameter spans 0 to 1 and has no value strings; the unit shown to the host (generic
    // or boolean) comes from the table.
    auto p = au::ParameterTree::createParameter(
        info.identifier, info.name, static_cast<uint64_t>(info.address), 0.0f, 1.0f, info.unit,
        std::nullopt, au::parameterFlags::isReadable | au::parameterFlags::isWritable, {}, {});
    p->setValue(info.startValue);  // no tree yet: only the stored value
    parameters.push_back(std::move(p));
  }
  _parameterTree = au::ParameterTree::createTree(std::move(parameters));

  // This is a weak pointer because the unit owns the tree and the tree owns these callbacks, so a
  // strong capture would keep both alive for good. shared_from_this needs the unit to be held by a
  // shared_ptr already, so this must run after construction.
  std::weak_ptr<WobblitudeAudioUnit> weak =
      std::static_pointer_cast<WobblitudeAudioUnit>(shared_from_this());
  _parameterTree->setImplementorValueObserver([weak](au::Parameter& p, float value) {
    if (auto unit = weak.lock()) unit->setKernelParameter(p.address(), value);
  });
  _parameterTree->setImplementorValueProvider([weak](au::Parameter& p) {
    if (auto unit = weak.lock()) return unit->getKernelParameter(p.address());
    // Once the unit is gone, reads fall back to the parameter's own stored value.
    return p.storedValue();
  });
  _parameterTree->setImplementorStringFromValueCallback(
      [](au::Parameter& p, const float* value) -> std::string {
        // A null pointer asks for the parameter's current value. Booleans show On or Off, and the
        // others print three decimals, e.g. 0.7 shows as "0.700".
        const float v = value ? *value : p.value();
        if (p.unit() == ParameterUnit::boolean) return switchOn(v) ? "On" : "Off";
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
        return text;
      });
  // Until now the tree's values are only stored. This pushes them into the kernel once, so the
  // kernel starts from the table's start values.
  syncKernelParameters();
}

void WobblitudeAudioUnit::setKernelParameter(uint64_t address, float value) {
  // parametersChanged runs only after a write the mapping accepted.
  if (writeKernelField(*dspKernel, address, value)) dspKernel->parametersChanged();
}

float WobblitudeAudioUnit::getKernelParameter(uint64_t address) {
  return readKernelField(*dspKernel, address);
}

void WobblitudeAudioUnit::syncKernelParameters() {
  // Before setupParameterTree there is no tree and nothing to sync.
  if (!_parameterTree) return;
  for (const auto& p : _parameterTree->allParameters())
    setKernelParameter(p->address(), p->value());
}
