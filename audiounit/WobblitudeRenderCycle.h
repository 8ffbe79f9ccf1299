#pragma once
// The unit's render cycle. It owns what every render block of the unit
// captures: the kernel and the two holders, which it shares with the unit,
// and the channel buffers of the interleaved layout. A render block holds the
// cycle and never the unit, so it keeps working after the unit is gone.
//
// Threads: render runs on the render thread; it takes no lock, allocates
// nothing and never throws. prepare, release, open and close run on the
// thread that allocates or deallocates render resources (in practice the main
// thread), while the host does not render; of what they set, the render
// thread reads the open state (acquire/release) and the buffers.

#include <atomic>
#include <memory>
#include <vector>

#include "audiounit/WobblitudeAudioUnit.h"

class WobblitudeAudioUnit::RenderCycle {
 public:
  RenderCycle(std::shared_ptr<WobblitudeDSPKernel> kernel,
              std::shared_ptr<TempoSourceHolder> tempoSource,
              std::shared_ptr<ContextHolder> context);
  RenderCycle(const RenderCycle&) = delete;
  RenderCycle& operator=(const RenderCycle&) = delete;

  // [render thread] Pulls the input into the output buffers, takes the host's
  // tempo, applies the cycle's parameter events and lets the kernel process
  // the buffers in place. While closed it answers status::uninitialized and
  // touches nothing.
  au::Status render(au::RenderActionFlags* actionFlags, const au::TimeStamp* timestamp,
                    uint32_t frameCount, int64_t outputBusNumber, au::BufferList* outputData,
                    const au::RenderEvent* events, const au::PullInputBlock* pullInput);

  // [main thread] Sizes the channel buffers for maxFrames frames; throws
  // std::bad_alloc. Not while the host renders.
  void prepare(uint32_t maxFrames);
  // [main thread] Frees the channel buffers. Not while the host renders.
  void release();
  // [main thread] Lets cycles through, once everything is built.
  void open();
  // [main thread] Refuses cycles from now on.
  void close();

 private:
  const std::shared_ptr<WobblitudeDSPKernel> kernel_;
  const std::shared_ptr<TempoSourceHolder> tempoSource_;
  const std::shared_ptr<ContextHolder> context_;
  // Channel buffers of the interleaved layout, maxFrames samples each.
  std::vector<float> inL_, inR_, outL_, outR_;
  std::atomic<bool> open_{false};
};
