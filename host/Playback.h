#pragma once
// Live playback: a stereo signal, looped, pulled through a unit's render
// block on the sound device's own thread (SDL2 audio), as a playing host does.
//
// Lifecycle [main thread]: construct -> start (opens the device, allocates
// the unit's render resources, starts the device) -> stop (closes the device,
// then deallocates). The device thread runs only between start and stop; its
// callback allocates nothing, takes no lock of ours, never logs and never
// waits for the loop's file thread: input frames not read in time play as
// silence, and the loop goes on from where it stopped.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/AudioFile.h"
#include "platform/audio/AudioUnit.h"

namespace auhost {

class Playback {
 public:
  // `tempo`: the host tempo the musical context reports on every cycle;
  // without one the unit gets no musical context.
  Playback(std::shared_ptr<au::AudioUnit> unit, std::unique_ptr<LoopSource> loop,
           std::optional<double> tempo);
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // [main thread] Opens the default sound device and starts playing (where
  // the loop stands: at its start the first time). Answers
  // false, with the reason in error(), when no device can be opened; throws
  // au::Error when the unit refuses its render resources.
  bool start();
  // [main thread] Stops the device (waiting for its callback) and releases
  // the unit's render resources. Safe to call more than once.
  void stop();
  bool isPlaying() const { return device_ != 0; }
  const std::string& error() const { return error_; }

  // [any thread] The first status other than 0 that a render cycle answered,
  // or 0; cleared by the read.
  int takeRenderFailure() { return renderFailure_.exchange(0, std::memory_order_relaxed); }
  // [main thread] The read error that stopped the input, or "".
  std::string readError() const { return loop_->readError(); }
  // [any thread] Frames played so far.
  uint64_t framesPlayed() const { return framesPlayed_.load(std::memory_order_relaxed); }

 private:
  static void deviceCallback(void* self, uint8_t* stream, int length);
  // [render thread] Fills `frames` interleaved stereo frames.
  void render(float* out, uint32_t frames);

  std::shared_ptr<au::AudioUnit> unit_;
  std::unique_ptr<LoopSource> loop_;
  std::optional<double> tempo_;
  uint32_t device_ = 0;
  bool audioInitialised_ = false;
  std::string error_;

  // Render-thread state, sized before the device starts; the main thread
  // touches it only while the device is closed.
  au::RenderBlock renderBlock_;
  au::PullInputBlock pull_;
  std::vector<float> inL_, inR_;  // the cycle's input, taken from the loop
  std::vector<float> outL_, outR_;
  uint32_t maxFrames_ = 0;
  uint32_t cycleFrames_ = 0;
  au::TimeStamp timestamp_;

  // Written by the render thread, read (and the failure cleared) by the main
  // thread; relaxed: each is a lone value that orders nothing else.
  std::atomic<int> renderFailure_{0};
  std::atomic<uint64_t> framesPlayed_{0};
};

}  // namespace auhost
