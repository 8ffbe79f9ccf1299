#include "audiounit/WobblitudeAudioUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/audio/Error.h"

using au::ParameterUnit;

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

const char* const kWobblitudeFactoryPresetNames[kWobblitudeFactoryPresetCount] = {
    "Default",        "Captain Tremolo",
    "Broken Leslie",  "Delayed Gratification",
    "London Orbital", "The Lost Art of Forgetting",
    "Death Spiral",
};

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

namespace {

constexpr uint64_t kParameterCount = 14;
constexpr uint64_t kBypassAddress = static_cast<uint64_t>(ParameterAddress::bypass);

// Volume law: parameter v <-> linear gain (10^v - 1) / 9, in single precision.
float volumeGain(float v) {
  return (exp10f(v) + (-1.0f)) / 9.0f;
}
float volumeValue(float gain) {
  const float scaled = gain * 9.0f;  // the product first, then the sum: no fused multiply-add
  return log10f(scaled + 1.0f);
}

bool switchOn(float v) {
  return v > 0.5f;
}  // a NaN is off

// Writes one parameter value into the kernel field of its address; false for
// addresses that name no parameter. Safe on the render thread.
bool writeKernelField(WobblitudeDSPKernel& k, uint64_t address, float value) {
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
      k.setVolume(volumeGain(value));
      break;
    case ParameterAddress::bypass:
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

float readKernelField(const WobblitudeDSPKernel& k, uint64_t address) {
  if (address >= kParameterCount) return 0.0f;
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

bool holdsFrames(const au::Buffer& b, uint64_t samples) {
  return b.mData != nullptr && uint64_t{b.mDataByteSize} >= samples * sizeof(float);
}

// The error of an allocation that ran out of memory. The delay lines hold a
// second of audio each, so a huge sample rate is the likely cause.
au::Error outOfMemory(double sampleRate, uint32_t maxFrames) {
  char text[400];
  std::snprintf(text, sizeof text,
                "not enough memory for render resources at %.0f Hz and %u frames per cycle",
                sampleRate, maxFrames);
  return au::Error(au::status::failedInitialization, text);
}

}  // namespace

// ---- construction ---------------------------------------------------------

std::shared_ptr<WobblitudeAudioUnit> WobblitudeAudioUnit::create(
    const au::ComponentDescription& description, au::InstantiationOptions options) {
  return create(description, options, std::make_shared<WobblitudeDSPKernel>());
}

std::shared_ptr<WobblitudeAudioUnit> WobblitudeAudioUnit::create(
    const au::ComponentDescription& description, au::InstantiationOptions options,
    std::shared_ptr<WobblitudeDSPKernel> kernel) {
  std::shared_ptr<WobblitudeAudioUnit> unit(
      new WobblitudeAudioUnit(description, options, std::move(kernel)));
  // The tree's callbacks hold the unit weakly, so the tree is built once the
  // unit is owned.
  unit->setupParameterTree();
  return unit;
}

WobblitudeAudioUnit::WobblitudeAudioUnit(const au::ComponentDescription& description,
                                         au::InstantiationOptions options,
                                         std::shared_ptr<WobblitudeDSPKernel> kernel)
    : au::AudioUnit(description, options),
      dspKernel(std::move(kernel)),
      tempoSourceHolder(std::make_shared<TempoSourceHolder>()),
      contextHolder(std::make_shared<ContextHolder>()),
      interleaveBuffers(std::make_shared<InterleaveBuffers>()) {
  const auto format = au::Format::standard(44100.0, 2);
  if (!format) throw au::Error(au::status::formatNotSupported, "no standard stereo format");
  auto input = au::Bus::create(*format);
  _inputBusArray = std::make_shared<au::BusArray>(this, au::BusType::input, std::vector{input});
  auto output = au::Bus::create(*format);
  _outputBusArray = std::make_shared<au::BusArray>(this, au::BusType::output, std::vector{output});
}

WobblitudeAudioUnit::~WobblitudeAudioUnit() = default;

void WobblitudeAudioUnit::setParameterTree(std::shared_ptr<au::ParameterTree> tree) {
  _parameterTree = std::move(tree);
}

// ---- tempo ----------------------------------------------------------------

double WobblitudeAudioUnit::currentTempo() {
  return dspKernel->hostTempo();
}
double WobblitudeAudioUnit::effectiveTempo() {
  return dspKernel->hostTempo();
}

WobblitudeAudioUnit::TempoSource WobblitudeAudioUnit::tempoSource() {
  return tempoSourceHolder->isUserSet.load(std::memory_order_relaxed) ? TempoSource::user
                                                                      : TempoSource::host;
}

void WobblitudeAudioUnit::setUserTempo(double bpm) {
  // fmax / fmin return the other operand for a NaN: a NaN becomes 20.
  double t = std::fmax(bpm, 20.0);
  t = std::fmin(t, 300.0);
  dspKernel->setHostTempo(t);
  tempoSourceHolder->isUserSet.store(true, std::memory_order_relaxed);
}

// ---- bypass ---------------------------------------------------------------

bool WobblitudeAudioUnit::shouldBypassEffect() {
  return dspKernel->bypass();
}

void WobblitudeAudioUnit::setShouldBypassEffect(bool bypass) {
  dspKernel->setBypass(bypass);
  if (!_parameterTree) return;
  if (auto p = _parameterTree->parameterWithAddress(kBypassAddress))
    p->setValue(bypass ? 1.0f : 0.0f);
}

// ---- parameters -----------------------------------------------------------

void WobblitudeAudioUnit::setupParameterTree() {
  std::vector<std::shared_ptr<au::Parameter>> parameters;
  for (const auto& info : kWobblitudeParameters) {
    auto p = au::ParameterTree::createParameter(
        info.identifier, info.name, static_cast<uint64_t>(info.address), 0.0f, 1.0f, info.unit,
        std::nullopt, au::parameterFlags::isReadable | au::parameterFlags::isWritable, {}, {});
    p->setValue(info.startValue);  // no tree yet: only the stored value
    parameters.push_back(std::move(p));
  }
  _parameterTree = au::ParameterTree::createTree(std::move(parameters));

  std::weak_ptr<WobblitudeAudioUnit> weak =
      std::static_pointer_cast<WobblitudeAudioUnit>(shared_from_this());
  _parameterTree->setImplementorValueObserver([weak](au::Parameter& p, float value) {
    if (auto unit = weak.lock()) unit->setKernelParameter(p.address(), value);
  });
  _parameterTree->setImplementorValueProvider([weak](au::Parameter& p) {
    if (auto unit = weak.lock()) return unit->getKernelParameter(p.address());
    return p.storedValue();
  });
  _parameterTree->setImplementorStringFromValueCallback(
      [](au::Parameter& p, const float* value) -> std::string {
        const float v = value ? *value : p.value();
        if (p.unit() == ParameterUnit::boolean) return v > 0.5f ? "On" : "Off";
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
        return text;
      });
  syncKernelParameters();
}

void WobblitudeAudioUnit::setKernelParameter(uint64_t address, float value) {
  if (writeKernelField(*dspKernel, address, value)) dspKernel->parametersChanged();
}

float WobblitudeAudioUnit::getKernelParameter(uint64_t address) {
  return readKernelField(*dspKernel, address);
}

void WobblitudeAudioUnit::syncKernelParameters() {
  if (!_parameterTree) return;
  for (const auto& p : _parameterTree->allParameters())
    setKernelParameter(p->address(), p->value());
}

// ---- render ---------------------------------------------------------------

au::RenderBlock WobblitudeAudioUnit::internalRenderBlock() {
  return [kernel = dspKernel, tempo = tempoSourceHolder, context = contextHolder,
          channels = interleaveBuffers](au::RenderActionFlags*, const au::TimeStamp* timestamp,
                                        uint32_t frameCount, int64_t, au::BufferList* outputData,
                                        const au::RenderEvent* events,
                                        const au::PullInputBlock* pullInput) -> au::Status {
    if (!pullInput || !*pullInput) return au::status::noConnection;
    if (!outputData) return au::status::paramError;
    // Not allocated, or an allocation failed half-way: touch nothing.
    if (!channels->ready.load(std::memory_order_acquire)) return au::status::uninitialized;

    // The input lands in the output buffers; the effect works on them in place.
    au::RenderActionFlags pullFlags = 0;
    const au::Status pulled = (*pullInput)(&pullFlags, timestamp, frameCount, 0, outputData);
    if (pulled != au::status::ok) return pulled;

    if (const auto& musicalContext = context->musicalContext) {
      double bpm = 0, numerator = 0, beat = 0, downbeat = 0;
      int64_t denominator = 0, offset = 0;
      if (musicalContext(&bpm, &numerator, &denominator, &beat, &offset, &downbeat) && bpm > 0) {
        kernel->setHostTempo(bpm);
        tempo->isUserSet.store(false, std::memory_order_relaxed);
      }
    }

    // All of the cycle's parameter events apply, in order, before the buffer.
    for (const au::RenderEvent* e = events; e; e = e->head.next) {
      if (e->head.eventType != au::RenderEventType::parameter) continue;
      if (writeKernelField(*kernel, e->parameter.parameterAddress, e->parameter.value))
        kernel->parametersChanged();
    }

    // The kernel and the channel buffers hold as many frames as were
    // allocated; a longer cycle is not processed.
    const uint64_t n = frameCount;
    const uint64_t allocatedFrames = channels->inL.size();
    auto& list = *outputData;
    if (list.mNumberBuffers >= 2) {
      auto& left = list.mBuffers[0];
      auto& right = list.mBuffers[1];
      if (!holdsFrames(left, n) || !holdsFrames(right, n)) return au::status::paramError;
      if (n > allocatedFrames) return au::status::tooManyFramesToProcess;
      auto* l = static_cast<float*>(left.mData);
      auto* r = static_cast<float*>(right.mData);
      kernel->process(l, r, l, r, frameCount);
    } else if (list.mNumberBuffers == 1 && list.mBuffers[0].mNumberChannels == 2) {
      auto& buffer = list.mBuffers[0];
      if (!holdsFrames(buffer, 2 * n)) return au::status::paramError;
      if (n > allocatedFrames) return au::status::tooManyFramesToProcess;
      // The host's buffer and the four channel buffers never overlap.
      float* __restrict data = static_cast<float*>(buffer.mData);
      float* __restrict inL = channels->inL.data();
      float* __restrict inR = channels->inR.data();
      float* __restrict outL = channels->outL.data();
      float* __restrict outR = channels->outR.data();
      for (uint64_t i = 0; i < n; ++i) {
        inL[i] = data[2 * i];
        inR[i] = data[2 * i + 1];
      }
      std::memcpy(outL, inL, n * sizeof(float));
      std::memcpy(outR, inR, n * sizeof(float));
      kernel->process(inL, inR, outL, outR, frameCount);
      for (uint64_t i = 0; i < n; ++i) {
        data[2 * i] = outL[i];
        data[2 * i + 1] = outR[i];
      }
    }
    return au::status::ok;
  };
}

void WobblitudeAudioUnit::allocateRenderResources() {
  const au::Format in = _inputBusArray->at(0)->format();
  const auto outputBus = _outputBusArray->at(0);
  const au::Format out = outputBus->format();
  if (out.channelCount() != in.channelCount() || !(out.sampleRate() == in.sampleRate()))
    outputBus->setFormat(in);

  // Everything below is built before the unit counts as allocated; when any
  // of it fails, what was begun is released and the unit stays unallocated.
  interleaveBuffers->ready.store(false, std::memory_order_release);
  const double previousRate = dspKernel->sampleRate();
  bool kernelTouched = false;
  auto release = [&] {
    contextHolder->musicalContext = nullptr;
    for (auto* v : {&interleaveBuffers->inL, &interleaveBuffers->inR, &interleaveBuffers->outL,
                    &interleaveBuffers->outR})
      std::vector<float>().swap(*v);
    // Rebuilds the kernel without frames, at a rate it held before, freeing
    // whatever the failed attempt built (a delay ring is a second long). The
    // render cycle stays closed, so the kernel is not processed until the
    // next allocation succeeds; should even this fail, that still holds.
    if (kernelTouched) {
      try {
        dspKernel->allocate(in.channelCount(), 0, previousRate);
      } catch (...) {
      }
    }
  };
  const uint32_t maxFrames = maximumFramesToRender();
  try {
    beginRenderResources();
    contextHolder->musicalContext = musicalContextBlock();
    for (auto* v : {&interleaveBuffers->inL, &interleaveBuffers->inR, &interleaveBuffers->outL,
                    &interleaveBuffers->outR})
      v->assign(maxFrames, 0.0f);
    kernelTouched = true;
    dspKernel->allocate(in.channelCount(), maxFrames, in.sampleRate());
    syncKernelParameters();
  } catch (const std::bad_alloc&) {
    release();
    throw outOfMemory(in.sampleRate(), maxFrames);
  } catch (const std::length_error&) {
    release();
    throw outOfMemory(in.sampleRate(), maxFrames);
  } catch (...) {
    release();
    throw;
  }
  interleaveBuffers->ready.store(true, std::memory_order_release);
  commitRenderResources();
}

void WobblitudeAudioUnit::deallocateRenderResources() {
  interleaveBuffers->ready.store(false, std::memory_order_release);
  contextHolder->musicalContext = nullptr;
  au::AudioUnit::deallocateRenderResources();
  dspKernel->reset();
}

void WobblitudeAudioUnit::reset() {
  au::AudioUnit::reset();
  dspKernel->reset();
}

// ---- presets --------------------------------------------------------------

std::vector<std::shared_ptr<au::Preset>> WobblitudeAudioUnit::factoryPresets() {
  std::vector<std::shared_ptr<au::Preset>> presets;
  for (int i = 0; i < kWobblitudeFactoryPresetCount; ++i)
    presets.push_back(au::makePreset(i, kWobblitudeFactoryPresetNames[i]));
  return presets;
}

void WobblitudeAudioUnit::setCurrentPreset(std::shared_ptr<au::Preset> preset) {
  if (!preset) return;
  _currentPreset = preset;
  if (preset->number >= 0) applyFactoryPreset(preset->number);
}

void WobblitudeAudioUnit::applyFactoryPreset(int64_t number) {
  // Negative numbers are host user presets and have no row.
  if (!_parameterTree || number < 0 || number >= kWobblitudeFactoryPresetCount) return;
  for (const auto& [address, value] : factoryPresetValues[number])
    if (auto p = _parameterTree->parameterWithAddress(address)) p->setValue(value);
}

// ---- saved state ----------------------------------------------------------

std::optional<plist::Dictionary> WobblitudeAudioUnit::fullState() {
  auto base = au::AudioUnit::fullState();
  plist::Dictionary state = base ? std::move(*base) : plist::Dictionary{};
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
  if (tempoSourceHolder->isUserSet.load(std::memory_order_relaxed))
    state.insert_or_assign(kUserTempoKey, plist::Value(dspKernel->hostTempo()));
  return state;
}

void WobblitudeAudioUnit::setFullStateForDocument(const std::optional<plist::Dictionary>& state) {
  if (!state) {
    setFullState(std::nullopt);
    return;
  }
  setFullState(state);
  if (state->empty()) return;
  const auto entry = state->find(kUserTempoKey);
  if (entry == state->end()) return;
  if (const auto bpm = plist::asFloat64(entry->second)) setUserTempo(*bpm);
}
