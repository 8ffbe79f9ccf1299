#pragma once
// One biquad section that filters blocks in place and carries two samples of
// input and output history from block to block, so a signal cut into blocks
// of any size is filtered as one. Coefficients come from the audio-EQ-cookbook
// formulas, from pole and zero positions, or directly. Two optional stages
// follow the recursion: a level balance back to the input's mean magnitude
// and a squash through an eleven-point curve.

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

class IIRKernel {
 public:
  // Work buffers hold frames + 2 samples; blocks longer than frames are
  // filtered only up to frames.
  explicit IIRKernel(int64_t frames);
  IIRKernel(const IIRKernel&) = delete;
  IIRKernel& operator=(const IIRKernel&) = delete;
  IIRKernel(IIRKernel&&) noexcept = default;
  IIRKernel& operator=(IIRKernel&&) noexcept = default;

  double sampleRate() const noexcept { return sampleRate_; }
  void setSampleRate(double rate) noexcept { sampleRate_ = rate; }
  bool squeeze() const noexcept { return squeeze_; }
  void setSqueeze(bool on) noexcept { squeeze_ = on; }
  bool balance() const noexcept { return balance_; }
  void setBalance(bool on) noexcept { balance_ = on; }

  // b0, b1, b2, a1, a2, already divided by a0.
  const std::array<float, 5>& coefficients() const noexcept { return coefficients_; }
  std::array<float, 2> carryIn() const noexcept { return carryIn_; }
  std::array<float, 2> carryOut() const noexcept { return carryOut_; }
  int64_t maxFrames() const noexcept { return maxFrames_; }
  float squashF() const noexcept { return squashF_; }
  float squashG() const noexcept { return squashG_; }
  const std::array<float, 11>& squashTable() const noexcept { return squashTable_; }

  // Forgets the carried history; coefficients and settings stay.
  void clearState() noexcept;

  // Frequency in Hz (limited to 0.45 x sampleRate), Q, gain in dB. Each
  // overwrites the five coefficients and keeps the carries, so a running
  // signal can be re-tuned without a click from a reset.
  void setLowPass(double frequency, double q) noexcept;
  void setHighPass(double frequency, double q) noexcept;
  void setBandPass(double frequency, double q) noexcept;  // constant skirt gain, peak gain Q
  void setNotch(double frequency, double q) noexcept;
  void setAllPass(double frequency, double q) noexcept;
  void setPeak(double frequency, double q, double gainDB) noexcept;

  void setResonator(float gain, float poleRadius, float poleAngle) noexcept;
  void setPolesAndZeros(float gain, float poleRadius, float poleAngle, float zeroRadius,
                        float zeroAngle) noexcept;
  void setRealZeros(float gain, float poleRadius, float poleAngle, float zero1,
                    float zero2) noexcept;
  void setCoefficients(float b0, float b1, float b2, float a1, float a2) noexcept {
    coefficients_ = {b0, b1, b2, a1, a2};
  }

  // Inputs -|threshold| ... |threshold| spread over the curve, outputs up to
  // |level|; thresholds of magnitude 0.001 or less act as 0.001.
  void setSquash(float threshold, float level) noexcept;

  // Filters block[0 .. min(frameCount, maxFrames) - 1] in place.
  void process(float* block, int64_t frameCount) noexcept;
  // The same for a block of one sample, returned filtered. Inline: a frame
  // at a time runs a dozen of these per frame.
  float processSample(float x) noexcept {
    if (maxFrames_ < 3 || balance_ || squeeze_) return processSampleStaged(x);
    const auto& c = coefficients_;
    const float y = c[0] * x + c[1] * carryIn_[1] + c[2] * carryIn_[0] - c[3] * carryOut_[1] -
                    c[4] * carryOut_[0];
    // The older carries were stored finite already.
    carryIn_ = {carryIn_[1], finiteOrZero(x)};
    carryOut_ = {carryOut_[1], finiteOrZero(y)};
    return y;
  }

  // Filters several independent sections, each over its own block of the
  // same length, with exactly the results of calling process on each in turn.
  // The recursions run side by side, which hides their latency.
  static void processGroup(std::span<IIRKernel* const> sections, std::span<float* const> blocks,
                           int64_t frameCount) noexcept;

  // Up to eight lanes of two sections in a row with a mix between them, one
  // frame at a time across all lanes: for each lane k, first[k] filters
  // tap[k]; the result is mixed into signal[k] as signal * keep + filtered *
  // mix; second[k] then filters signal[k] in place. Exactly the results of
  // filtering tap[k] with first[k], mixing, and filtering signal[k] with
  // second[k], each with process; tap[k] serves as scratch and is left
  // holding either its input or the first section's output.
  static void processMixed(std::span<IIRKernel* const> first, std::span<IIRKernel* const> second,
                           std::span<float* const> tap, std::span<float* const> signal, float keep,
                           float mix, int64_t frameCount) noexcept;

 private:
  // Steps before and after the recursion; prepare returns the frames to filter.
  int64_t prepare(const float* block, int64_t frameCount, float& inputLevel) noexcept;
  void finish(float* block, int64_t frames, float inputLevel) noexcept;
  void setFromCookbook(double frequency, double q, int type, double gainDB) noexcept;
  // processSample through process, for sections with a balance or a squash.
  float processSampleStaged(float x) noexcept;
  static float finiteOrZero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

  std::array<float, 5> coefficients_{};
  std::array<float, 2> carryIn_{};
  std::array<float, 2> carryOut_{};
  std::vector<float> inBuf_;
  std::vector<float> outBuf_;
  int64_t maxFrames_;
  double sampleRate_ = 44100.0;
  bool squeeze_ = false;
  float squashF_ = 1.0f;
  float squashG_ = 5.0f;
  std::array<float, 11> squashTable_ = {-0.99f, -0.95f, -0.88f, -0.8f, -0.7f, 0.0f,
                                        0.7f,   0.8f,   0.88f,  0.95f, 0.99f};
  bool balance_ = false;
};
