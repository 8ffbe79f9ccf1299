#pragma once
// Delay line with a smoothed delay time: each sample moves the delay one step
// of a one-pole smoother towards the requested time, so changes glide instead
// of clicking. Reads the ring with linear interpolation; optional feedback
// writes part of the delayed signal back. Outputs the delayed signal only.

#include <cstdint>
#include <span>
#include <vector>

class SimpleDelayKernel {
 public:
  SimpleDelayKernel() = default;
  SimpleDelayKernel(const SimpleDelayKernel&) = delete;
  SimpleDelayKernel& operator=(const SimpleDelayKernel&) = delete;
  SimpleDelayKernel(SimpleDelayKernel&&) noexcept = default;
  SimpleDelayKernel& operator=(SimpleDelayKernel&&) noexcept = default;

  float delaySeconds() const noexcept { return delaySeconds_; }
  // Requests a delay; the target is limited to what the ring holds, and the
  // smoother glides there from wherever it is.
  void setDelaySeconds(float seconds) noexcept;
  float smoothing() const noexcept { return smoothing_; }
  void setSmoothing(float s) noexcept { smoothing_ = s; }
  float feedback() const noexcept { return feedback_; }
  void setFeedback(float f) noexcept { feedback_ = f; }

  float sampleRate() const noexcept { return sampleRate_; }
  int64_t bufferLength() const noexcept { return bufferLength_; }
  int64_t writePos() const noexcept { return writePos_; }
  double currentDelay() const noexcept { return currentDelay_; }
  double targetDelay() const noexcept { return targetDelay_; }

  // Builds a ring of one second plus one sample at the rate; starts at the
  // requested delay without gliding.
  void configure(double sampleRate);
  // Silences the ring and ends the glide at its target; sizes stay.
  void reset() noexcept;
  // Replaces block[0 .. frameCount - 1] with the delayed signal.
  void process(float* block, int64_t frameCount) noexcept;

  // Runs several lines, each over its own block of the same length, with
  // exactly the results of calling process on each; the lines advance side
  // by side, which hides the latency of each one's delay smoother.
  static void processGroup(std::span<SimpleDelayKernel* const> lines,
                           std::span<float* const> blocks, int64_t frameCount) noexcept;

  // Whether read positions may be computed with the wider instruction sets
  // the machine has (the default); off, the baseline code runs, which gives
  // the same results. For checking the baseline on any machine.
  static void useWideInstructions(bool enabled) noexcept;

 private:
  bool begin(void* runState, float* block, int64_t frameCount) noexcept;
  void end(const void* runState) noexcept;

  float delaySeconds_ = 0.25f;
  float smoothing_ = 0.9999f;
  float feedback_ = 0.0f;
  float sampleRate_ = 48000.0f;
  int64_t bufferLength_ = 0;
  std::vector<float> buffer_;
  int64_t writePos_ = 0;
  double currentDelay_ = 0.0;
  double targetDelay_ = 0.0;
};
