#pragma once
// Busses and bus arrays. A bus carries one format; a unit has an array of
// input busses and one of output busses. Called on non-real-time threads only.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/Format.h"

namespace au {

class AudioUnit;

class Bus {
 public:
  // Throws Error(formatNotSupported) for an invalid format.
  static std::shared_ptr<Bus> create(const Format& format);

  const Format& format() const { return format_; }
  // Throws Error(formatNotSupported) for an invalid format; the bus keeps its format.
  void setFormat(const Format& format);
  uint32_t maximumChannelCount() const { return Format::kMaxChannels; }

 private:
  explicit Bus(const Format& format) : format_(format) {}
  Format format_;
};

enum class BusType : int64_t { input = 1, output = 2 };

class BusArray {
 public:
  // `owner` is the unit that holds this array; the array does not keep it alive.
  BusArray(AudioUnit* owner, BusType busType, std::vector<std::shared_ptr<Bus>> busses)
      : owner_(owner), busType_(busType), busses_(std::move(busses)) {}

  std::size_t count() const { return busses_.size(); }
  // The bus at `index`, or null past the end.
  std::shared_ptr<Bus> at(std::size_t index) const {
    return index < busses_.size() ? busses_[index] : nullptr;
  }
  std::shared_ptr<Bus> operator[](std::size_t index) const { return at(index); }
  BusType busType() const { return busType_; }
  AudioUnit* ownerAudioUnit() const { return owner_; }

 private:
  AudioUnit* owner_;
  BusType busType_;
  std::vector<std::shared_ptr<Bus>> busses_;
};

}  // namespace au
