#pragma once
// Delay line with a smoothed delay time: each sample moves the delay one step
// of a one-pole smoother towards the requested time, so changes glide instead
// of clicking. Reads the ring with linear interpolation; optional feedback
// writes part of the delayed signal back. Outputs the delayed signal only.

#include <cstdint>
#include <span>
#include <vector>

// One line's running state while a block is processed (defined where it is used).
struct DelayRun;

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
  // The same with the input read from `input` and the delayed signal written
  // to `output`, which is either `input` itself or does not overlap it.
  void process(const float* input, float* output, int64_t frameCount) noexcept;

  // Runs several lines, each from its own input to its own output block of
  // the same length, with exactly the results of calling process on each.
  // Gliding lines advance side by side, which hides the latency of each
  // one's delay smoother; a line whose glide has ended reads its ring in
  // contiguous runs.
  static void processGroup(std::span<SimpleDelayKernel* const> lines,
                           std::span<const float* const> inputs, std::span<float* const> outputs,
                           int64_t frameCount) noexcept;
  // One sample through each of several lines: outputs[l] is inputs[l]
  // delayed by lines[l], exactly as process over a block of one.
  static void processSamples(std::span<SimpleDelayKernel> lines, const float* inputs,
                             float* outputs) noexcept;

 private:
  bool begin(DelayRun& run, float* block, int64_t frameCount) noexcept;
  void end(const DelayRun& run) noexcept;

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
