#pragma once
// Stream formats of busses: sample rate, channel count, sample type, layout.

#include <cstdint>
#include <optional>

namespace au {

enum class CommonFormat { float32, float64, int16, int32 };

class Format {
 public:
  // The largest channel count a format may carry.
  static constexpr uint32_t kMaxChannels = 8;

  Format(double sampleRate, uint32_t channelCount, CommonFormat commonFormat, bool interleaved)
      : sampleRate_(sampleRate),
        channelCount_(channelCount),
        commonFormat_(commonFormat),
        interleaved_(interleaved) {}

  // 32-bit float samples, one buffer per channel. None when the rate is not a
  // positive finite number or the channel count is 0 or above kMaxChannels.
  static std::optional<Format> standard(double sampleRate, uint32_t channelCount);

  double sampleRate() const { return sampleRate_; }
  uint32_t channelCount() const { return channelCount_; }
  CommonFormat commonFormat() const { return commonFormat_; }
  bool isInterleaved() const { return interleaved_; }
  bool isStandard() const { return commonFormat_ == CommonFormat::float32 && !interleaved_; }
  // A positive finite rate and 1 to kMaxChannels channels.
  bool isValid() const;

  friend bool operator==(const Format&, const Format&) = default;

 private:
  double sampleRate_;
  uint32_t channelCount_;
  CommonFormat commonFormat_;
  bool interleaved_;
};

}  // namespace au
