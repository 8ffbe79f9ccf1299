#pragma once
// The audio-unit base class. A subclass supplies its busses, parameter tree,
// internal render block and whatever else it overrides; the base supplies
// render-resource bookkeeping, the host-facing render block, the host's
// musical-context block, bypass, presets and its own saved-state entries.
//
// Lifecycle: construct (may throw) -> allocateRenderResources (may throw) ->
// render any number of cycles -> deallocateRenderResources; allocation may be
// repeated. The host does not render while it allocates or deallocates.
//
// Saved state kept by the base: fullState() answers a dictionary with the
// component's "type", "subtype" and "manufacturer" codes as integers. Writing
// a state hands the base the whole dictionary; the base keeps nothing from it,
// since its entries describe the component and cannot change (in particular it
// never hands back a subclass's keys from an earlier write). Writing none is
// accepted and changes nothing.
//
// Threads: everything here runs on non-real-time threads except the blocks
// returned by renderBlock() and internalRenderBlock(), which run on the render
// thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/Bus.h"
#include "platform/audio/ComponentDescription.h"
#include "platform/audio/Parameter.h"
#include "platform/audio/Preset.h"
#include "platform/audio/Render.h"
#include "platform/plist/PropertyList.h"

namespace au {

enum class InstantiationOptions : uint32_t { none = 0, loadOutOfProcess = 1, loadInProcess = 2 };

class AudioUnit : public std::enable_shared_from_this<AudioUnit> {
 public:
  // The frame count a unit accepts per cycle until the host sets another.
  static constexpr uint32_t kDefaultMaximumFramesToRender = 512;

  // Throws Error when the base cannot be initialised.
  AudioUnit(const ComponentDescription& description, InstantiationOptions options);
  virtual ~AudioUnit();
  AudioUnit(const AudioUnit&) = delete;
  AudioUnit& operator=(const AudioUnit&) = delete;

  const ComponentDescription& componentDescription() const { return description_; }

  virtual std::shared_ptr<BusArray> inputBusses();
  virtual std::shared_ptr<BusArray> outputBusses();
  virtual std::shared_ptr<ParameterTree> parameterTree();
  virtual void setParameterTree(std::shared_ptr<ParameterTree> tree);

  uint32_t maximumFramesToRender() const { return maximumFramesToRender_; }
  // Throws Error(initialized) while render resources are allocated.
  void setMaximumFramesToRender(uint32_t frames);

  // Set by the host before it allocates; may be empty.
  const MusicalContextBlock& musicalContextBlock() const { return musicalContextBlock_; }
  void setMusicalContextBlock(MusicalContextBlock block) {
    musicalContextBlock_ = std::move(block);
  }

  bool renderResourcesAllocated() const { return allocated_; }
  // Base part: checks every bus format against channelCapabilities(),
  // fetches internalRenderBlock() for renderBlock() and marks the unit
  // allocated. Throws on failure and leaves the unit unallocated.
  virtual void allocateRenderResources();
  virtual void deallocateRenderResources();
  virtual void reset();

  // The subclass's render cycle. The base's answers status::uninitialized.
  virtual RenderBlock internalRenderBlock();
  // The host-facing render block: answers status::uninitialized while render
  // resources are not allocated, status::tooManyFramesToProcess above
  // maximumFramesToRender, status::paramError without output data, and
  // otherwise the internal render block fetched at the last allocation.
  // It holds no reference to the unit.
  RenderBlock renderBlock();

  virtual std::optional<plist::Dictionary> fullState();
  virtual void setFullState(const std::optional<plist::Dictionary>& state);
  // By default the same as fullState.
  virtual std::optional<plist::Dictionary> fullStateForDocument();
  virtual void setFullStateForDocument(const std::optional<plist::Dictionary>& state);

  // Document-state observers hear of a change to an entry of the document
  // state (fullStateForDocument) that no parameter observer is told of, such
  // as a tempo the user typed, with the entry's key and its new value. The
  // subclass announces it on the thread that made the change, as it makes
  // it; never on the render thread. Adding and removing: any non-real-time
  // thread.
  using DocumentStateObserver =
      std::function<void(const std::string& key, const plist::Value& value)>;
  ObserverToken tokenByAddingDocumentStateObserver(DocumentStateObserver observer);
  void removeDocumentStateObserver(ObserverToken token);

  virtual bool shouldBypassEffect();
  virtual void setShouldBypassEffect(bool bypass);

  // Pairs of (input, output) channel counts; -1 means any. Empty: any pair.
  virtual std::vector<int> channelCapabilities();
  virtual double latency();   // seconds
  virtual double tailTime();  // seconds

  virtual std::vector<std::shared_ptr<Preset>> factoryPresets();
  virtual std::shared_ptr<Preset> currentPreset();
  virtual void setCurrentPreset(std::shared_ptr<Preset> preset);

 protected:
  // [main thread] allocateRenderResources in two steps, for a subclass that
  // builds more of its own after the base part: beginRenderResources marks
  // the unit unallocated, then checks and fetches as above (throws on
  // failure); commitRenderResources marks it allocated, once everything has
  // succeeded.
  void beginRenderResources();
  void commitRenderResources();
  // [non-real-time thread] Tells the document-state observers that the entry
  // `key` now holds `value`.
  void documentStateEntryDidChange(const std::string& key, const plist::Value& value);

 private:
  struct RenderGate;
  void checkChannelCapabilities();

  ComponentDescription description_;
  uint32_t maximumFramesToRender_ = kDefaultMaximumFramesToRender;
  MusicalContextBlock musicalContextBlock_;
  bool allocated_ = false;
  bool bypass_ = false;
  std::shared_ptr<Preset> currentPreset_;
  std::shared_ptr<ParameterTree> parameterTree_;
  std::shared_ptr<RenderGate> gate_;
  ObserverList<const std::string&, const plist::Value&> documentStateObservers_;
};

}  // namespace au
