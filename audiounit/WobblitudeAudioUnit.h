#pragma once
// The host-facing audio unit of the effect. It owns the signal processor and
// two small shared boxes (tempo source, host musical context) that its render
// blocks capture, so a render block never refers to the unit.
//
// Threads: construction, bus and property access, presets, saved state and
// setUserTempo run on non-real-time threads (in practice the main thread);
// parameter writes through the tree may come from any non-real-time thread;
// render blocks run on the render thread. Values shared with the render thread
// are atomics: the kernel's parameter fields and hostTempo (inside the kernel)
// and TempoSourceHolder::isUserSet. The musical-context callback and what the
// render cycle owns are written only while the host does not render
// (allocate / deallocate).
//
// The class is written by topic: construction, tempo, bypass and render
// resources in WobblitudeAudioUnit.cpp; the parameter table, the mapping of
// values to kernel fields and the tree in WobblitudeParameters.cpp; presets
// and saved state in WobblitudePresetsAndState.cpp; the render cycle, which
// owns what a render block captures, in WobblitudeRenderCycle.h/.cpp.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audiounit/WobblitudeParameters.h"
#include "audiounit/WobblitudePresets.h"
#include "dsp/ParameterAddress.h"
#include "dsp/WobblitudeDSPKernel.h"
#include "platform/audio/AudioUnit.h"

class WobblitudeAudioUnit : public au::AudioUnit {
 public:
  enum class TempoSource { host = 0, user = 1 };

  // The fourteen parameter values of each factory preset, by preset number.
  static const WobblitudePresetValue factoryPresetValues[7][14];

  // Builds the unit: kernel, holders, base initialisation, one stereo 44.1 kHz
  // float bus each way, then the parameter tree. Throws au::Error when the base
  // or a bus cannot be made.
  static std::shared_ptr<WobblitudeAudioUnit> create(
      const au::ComponentDescription& description,
      au::InstantiationOptions options = au::InstantiationOptions::none);
  // The same around a given kernel (tests watch the kernel through a subclass).
  static std::shared_ptr<WobblitudeAudioUnit> create(const au::ComponentDescription& description,
                                                     au::InstantiationOptions options,
                                                     std::shared_ptr<WobblitudeDSPKernel> kernel);
  ~WobblitudeAudioUnit() override;

  // [any thread] Tempo in beats per minute, the kernel's hostTempo; both answer the same.
  virtual double currentTempo();
  virtual double effectiveTempo();
  virtual TempoSource tempoSource();
  // [main thread] Clamps to 20 ... 300 (a NaN gives 20) and makes the source `user`;
  // then tells the document-state observers that kUserTempoKey holds the tempo.
  virtual void setUserTempo(double bpm);

  // [main thread] Busses and the parameter tree.
  std::shared_ptr<au::BusArray> inputBusses() override { return _inputBusArray; }
  std::shared_ptr<au::BusArray> outputBusses() override { return _outputBusArray; }
  std::shared_ptr<au::ParameterTree> parameterTree() override { return _parameterTree; }
  void setParameterTree(std::shared_ptr<au::ParameterTree> tree) override;

  // [main thread] The block itself runs on the render thread and captures only
  // the render cycle, never the unit.
  au::RenderBlock internalRenderBlock() override;
  // [main thread] Not while the host renders.
  void allocateRenderResources() override;
  void deallocateRenderResources() override;
  void reset() override;

  // [main thread] Presets and saved state; parameter writes reach the kernel
  // through the tree.
  std::vector<std::shared_ptr<au::Preset>> factoryPresets() override;
  std::shared_ptr<au::Preset> currentPreset() override { return _currentPreset; }
  void setCurrentPreset(std::shared_ptr<au::Preset> preset) override;
  void applyFactoryPreset(int64_t number);

  std::optional<plist::Dictionary> fullState() override;
  void setFullState(const std::optional<plist::Dictionary>& state) override;
  std::optional<plist::Dictionary> fullStateForDocument() override;
  void setFullStateForDocument(const std::optional<plist::Dictionary>& state) override;

  // [any thread] Fixed properties and the bypass switch.
  std::vector<int> channelCapabilities() override { return {2, 2}; }
  double latency() override { return 0.0; }
  double tailTime() override { return 0.0; }
  bool shouldBypassEffect() override;
  void setShouldBypassEffect(bool bypass) override;

  // [main thread]
  void setupParameterTree();
  // [any thread] Writes one parameter into the kernel and runs its parametersChanged;
  // addresses of 14 and above are ignored.
  void setKernelParameter(uint64_t address, float value);
  // [any thread] One parameter as the tree shows it; 0 for addresses of 14 and above.
  float getKernelParameter(uint64_t address);
  // [main thread] Writes every parameter into the kernel again.
  void syncKernelParameters();

  // The signal processor, for tests and benchmarks.
  const std::shared_ptr<WobblitudeDSPKernel>& kernel() const { return dspKernel; }

  // Saved-state keys.
  static constexpr const char* kParamsKey = "wobblitude_params";
  static constexpr const char* kUserTempoKey = "wobblitude_user_tempo";

 protected:
  WobblitudeAudioUnit(const au::ComponentDescription& description, au::InstantiationOptions options,
                      std::shared_ptr<WobblitudeDSPKernel> kernel);

 private:
  struct TempoSourceHolder {
    // Written by setUserTempo (non-real-time thread) and the render thread,
    // read by tempoSource and fullStateForDocument. Relaxed: an independent flag.
    std::atomic<bool> isUserSet{false};
  };
  struct ContextHolder {
    // Written on allocate / deallocate, read by the render thread.
    au::MusicalContextBlock musicalContext;
  };
  class RenderCycle;

  // The mapping of one parameter value to the kernel field of its address
  // (the value itself, the volume law, or the switch rule) and back; the
  // write answers false for addresses that name no parameter. No allocation
  // or lock: the render cycle applies its events with them.
  static bool writeKernelField(WobblitudeDSPKernel& kernel, uint64_t address, float value);
  static float readKernelField(const WobblitudeDSPKernel& kernel, uint64_t address);

  const std::shared_ptr<WobblitudeDSPKernel> dspKernel;
  const std::shared_ptr<TempoSourceHolder> tempoSourceHolder;
  const std::shared_ptr<ContextHolder> contextHolder;
  // Closed until an allocation has fully succeeded, and again on deallocation.
  const std::shared_ptr<RenderCycle> renderCycle_;
  std::shared_ptr<au::BusArray> _inputBusArray;
  std::shared_ptr<au::BusArray> _outputBusArray;
  std::shared_ptr<au::ParameterTree> _parameterTree;
  std::shared_ptr<au::Preset> _currentPreset;
};
