/*
 * RecordingKernel counts each parametersChanged, allocate and reset call, keeps the arguments of
 * the latest allocate, then passes the call on to WobblitudeDSPKernel. A test can then check what
 * the unit asked of its kernel. UnitWithKernel hands one such kernel to
 * WobblitudeAudioUnit::create, and param looks a parameter up by address in that unit's tree.
 */
#pragma once
// Helpers shared by the audio-unit tests: a kernel that records what the unit
// asks of it, and a unit built around one.

#include <atomic>
#include <memory>

#include "audiounit/WobblitudeAudioUnit.h"
#include "platform/audio/ComponentDescription.h"

inline const au::ComponentDescription kTestDescription{au::kTypeEffect, au::fourCC("wobl"),
                                                       au::fourCC("Wobb"), 0, 0};

class RecordingKernel : public WobblitudeDSPKernel {
 public:
  void parametersChanged() override {
    parametersChangedCalls.fetch_add(1, std::memory_order_relaxed);
    WobblitudeDSPKernel::parametersChanged();
  }
  void allocate(int64_t channels, int64_t maxFrames, double rate) override {
    ++allocateCalls;
    allocatedChannels = channels;
    allocatedFrames = maxFrames;
    allocatedRate = rate;
    WobblitudeDSPKernel::allocate(channels, maxFrames, rate);
  }
  void reset() override {
    ++resetCalls;
    WobblitudeDSPKernel::reset();
  }
  std::atomic<int> parametersChangedCalls{0};
  int allocateCalls = 0, resetCalls = 0;
  int64_t allocatedChannels = 0, allocatedFrames = 0;
  double allocatedRate = 0;
};

struct UnitWithKernel {
  // Declared before unit, so it is built first and is ready when create receives it.
  std::shared_ptr<RecordingKernel> kernel = std::make_shared<RecordingKernel>();
  std::shared_ptr<WobblitudeAudioUnit> unit =
      WobblitudeAudioUnit::create(kTestDescription, au::InstantiationOptions::none, kernel);
  std::shared_ptr<au::Parameter> param(uint64_t address) const {
    return unit->parameterTree()->parameterWithAddress(address);
  }
};
