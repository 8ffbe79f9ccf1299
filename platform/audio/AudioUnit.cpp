/*
 * Base behaviour of an audio unit: default answers for the virtual queries, render-resource
 * bookkeeping, saved-state entries, bypass and the current preset. A RenderGate shared by the unit
 * and every block from renderBlock() carries the allocation flag, the frame limit and the internal
 * render block. Allocation runs beginRenderResources, then commitRenderResources; the flag stays
 * false between them, so a throw in that span leaves the unit unallocated. The flag is stored with
 * release and loaded with acquire, so a render block that sees it true also sees the gate's other
 * fields.
 */
#include "platform/audio/AudioUnit.h"

#include <string>

#include "platform/audio/Error.h"
#include "platform/audio/Factory.h"
#include "platform/audio/Fault.h"

namespace au {

// Shared between the unit and its host-facing render blocks. `internal` and
// `maximumFrames` are written only while the host does not render; `allocated`
// is read on the render thread.
struct AudioUnit::RenderGate {
  // Written with release by the allocation calls, read with acquire by the render block.
  std::atomic<bool> allocated{false};
  uint32_t maximumFrames = 0;
  RenderBlock internal;
};

Factory::~Factory() = default;

AudioUnit::AudioUnit(const ComponentDescription& description, InstantiationOptions)
    : description_(description), gate_(std::make_shared<RenderGate>()) {
  fault::check(fault::Point::audioUnitInit);
}

AudioUnit::~AudioUnit() = default;

std::shared_ptr<BusArray> AudioUnit::inputBusses() {
  // No busses by default; checkChannelCapabilities then counts 0 channels on each side.
  return nullptr;
}
std::shared_ptr<BusArray> AudioUnit::outputBusses() {
  return nullptr;
}
std::shared_ptr<ParameterTree> AudioUnit::parameterTree() {
  return parameterTree_;
}
void AudioUnit::setParameterTree(std::shared_ptr<ParameterTree> tree) {
  parameterTree_ = std::move(tree);
}

void AudioUnit::setMaximumFramesToRender(uint32_t frames) {
  // The gate copies the limit only at allocation, so a change is refused while allocated; after
  // deallocation a new value takes effect at the next allocation.
  if (allocated_)
    throw Error(status::initialized, "maximum frame count cannot change while allocated");
  maximumFramesToRender_ = frames;
}

void AudioUnit::checkChannelCapabilities() {
  const std::vector<int> caps = channelCapabilities();
  if (caps.empty()) return;
  auto in = inputBusses();
  auto out = outputBusses();
  // Only the first bus of each side is checked; a side without busses counts as 0 channels.
  const auto inBus = in ? in->at(0) : nullptr;
  const auto outBus = out ? out->at(0) : nullptr;
  const int inChannels = inBus ? static_cast<int>(inBus->format().channelCount()) : 0;
  const int outChannels = outBus ? static_cast<int>(outBus->format().channelCount()) : 0;
  // Walks (input, output) pairs; an odd last entry is ignored. Example: caps {1, 1, 2, 2} with 2
  // in and 2 out fails the first pair and matches the second; {-1, 2} accepts any input with 2
  // outputs.
  for (std::size_t i = 0; i + 1 < caps.size(); i += 2) {
    const bool inOk = caps[i] == -1 || caps[i] == inChannels;
    const bool outOk = caps[i + 1] == -1 || caps[i + 1] == outChannels;
    if (inOk && outOk) return;
  }
  throw Error(status::formatNotSupported, "channel configuration " + std::to_string(inChannels) +
                                              " in, " + std::to_string(outChannels) +
                                              " out is not supported");
}

void AudioUnit::allocateRenderResources() {
  beginRenderResources();
  commitRenderResources();
}

void AudioUnit::beginRenderResources() {
  // Cleared first, so render blocks answer uninitialized while the gate's fields are rewritten,
  // and a throw below leaves the unit unallocated.
  allocated_ = false;
  gate_->allocated.store(false, std::memory_order_release);
  fault::check(fault::Point::allocateRenderResources);
  checkChannelCapabilities();
  // Both fields are written while the flag is false, so a render block never reads them half
  // updated.
  gate_->internal = internalRenderBlock();
  gate_->maximumFrames = maximumFramesToRender_;
}

void AudioUnit::commitRenderResources() {
  allocated_ = true;
  // The release store publishes the fields written in beginRenderResources.
  gate_->allocated.store(true, std::memory_order_release);
}

void AudioUnit::deallocateRenderResources() {
  allocated_ = false;
  // The gate keeps the old internal block, but render blocks refuse to call it while the flag is
  // false.
  gate_->allocated.store(false, std::memory_order_release);
}

void AudioUnit::reset() {}

RenderBlock AudioUnit::internalRenderBlock() {
  return [](RenderActionFlags*, const TimeStamp*, uint32_t, int64_t, BufferList*,
            const RenderEvent*, const PullInputBlock*) -> Status { return status::uninitialized; };
}

RenderBlock AudioUnit::renderBlock() {
  // Captures a copy of the gate's shared pointer, not the unit, so the gate lives as long as any
  // block does.
  return [gate = gate_](RenderActionFlags* flags, const TimeStamp* timestamp, uint32_t frames,
                        int64_t bus, BufferList* out, const RenderEvent* events,
                        const PullInputBlock* pull) -> Status {
    if (!gate->allocated.load(std::memory_order_acquire) || !gate->internal)
      return status::uninitialized;
    // Compared with the limit taken at the last allocation, not the unit's current value.
    if (frames > gate->maximumFrames) return status::tooManyFramesToProcess;
    if (!out) return status::paramError;
    return gate->internal(flags, timestamp, frames, bus, out, events, pull);
  };
}

std::optional<plist::Dictionary> AudioUnit::fullState() {
  plist::Dictionary d;
  // The four-character codes are widened to int64_t, the integer type stored here.
  d.emplace("type", static_cast<int64_t>(description_.componentType));
  d.emplace("subtype", static_cast<int64_t>(description_.componentSubType));
  d.emplace("manufacturer", static_cast<int64_t>(description_.componentManufacturer));
  return d;
}

// Accepts any dictionary or none and keeps nothing from it.
void AudioUnit::setFullState(const std::optional<plist::Dictionary>&) {}

std::optional<plist::Dictionary> AudioUnit::fullStateForDocument() {
  return fullState();
}

void AudioUnit::setFullStateForDocument(const std::optional<plist::Dictionary>& state) {
  // Goes through the virtual setFullState, so a subclass's override also handles document state.
  setFullState(state);
}

ObserverToken AudioUnit::tokenByAddingDocumentStateObserver(DocumentStateObserver observer) {
  return documentStateObservers_.add(std::move(observer));
}

void AudioUnit::removeDocumentStateObserver(ObserverToken token) {
  documentStateObservers_.remove(token);
}

void AudioUnit::documentStateEntryDidChange(const std::string& key, const plist::Value& value) {
  documentStateObservers_.notify(key, value);
}

bool AudioUnit::shouldBypassEffect() {
  return bypass_;
}
void AudioUnit::setShouldBypassEffect(bool bypass) {
  bypass_ = bypass;
}

std::vector<int> AudioUnit::channelCapabilities() {
  return {};
}
double AudioUnit::latency() {
  return 0.0;
}
double AudioUnit::tailTime() {
  return 0.0;
}

std::vector<std::shared_ptr<Preset>> AudioUnit::factoryPresets() {
  return {};
}
std::shared_ptr<Preset> AudioUnit::currentPreset() {
  return currentPreset_;
}
void AudioUnit::setCurrentPreset(std::shared_ptr<Preset> preset) {
  currentPreset_ = std::move(preset);
}

}  // namespace au
