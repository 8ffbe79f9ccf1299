/*
 * Validates formats and builds non-interleaved float32 ones.
 */
#include "platform/audio/Format.h"

#include <cmath>

namespace au {

std::optional<Format> Format::standard(double sampleRate, uint32_t channelCount) {
  Format f(sampleRate, channelCount, CommonFormat::float32, false);
  // An invalid rate or channel count, such as 0 or 9 channels, yields nullopt.
  if (!f.isValid()) return std::nullopt;
  return f;
}

bool Format::isValid() const {
  return std::isfinite(sampleRate_) && sampleRate_ > 0.0 && channelCount_ >= 1 &&
         channelCount_ <= kMaxChannels;
}

}  // namespace au
