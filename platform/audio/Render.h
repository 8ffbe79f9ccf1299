#pragma once
// The render contract between a host and a unit: buffer lists, time stamps,
// render events, and the pull-input, musical-context and render blocks.
// Everything here is plain data or a closure; a render cycle allocates nothing.

#include <array>
#include <cstdint>
#include <functional>

#include "platform/audio/Error.h"

namespace au {

// One buffer of samples: mNumberChannels interleaved channels, mDataByteSize bytes.
struct Buffer {
  uint32_t mNumberChannels = 0;
  uint32_t mDataByteSize = 0;
  void* mData = nullptr;
};

// Up to kMaxBuffers buffers; the first mNumberBuffers are in use.
struct BufferList {
  static constexpr uint32_t kMaxBuffers = 8;
  uint32_t mNumberBuffers = 0;
  std::array<Buffer, kMaxBuffers> mBuffers{};
};

struct TimeStamp {
  static constexpr uint32_t kSampleTimeValid = 1u << 0;
  static constexpr uint32_t kHostTimeValid = 1u << 1;
  double mSampleTime = 0;
  uint64_t mHostTime = 0;
  double mRateScalar = 0;
  uint32_t mFlags = 0;
};

using RenderActionFlags = uint32_t;

enum class RenderEventType : uint8_t {
  parameter = 1,
  parameterRamp = 2,
  midi = 8,
  midiSysEx = 9,
};

union RenderEvent;

// The fields every event starts with.
struct RenderEventHeader {
  const RenderEvent* next;
  int64_t eventSampleTime;
  RenderEventType eventType;
  uint8_t reserved;
};

struct ParameterEvent {
  const RenderEvent* next;
  int64_t eventSampleTime;
  RenderEventType eventType;  // parameter or parameterRamp
  uint8_t reserved[3];
  uint32_t rampDurationSampleFrames;
  uint64_t parameterAddress;
  float value;
};

struct MIDIEvent {
  const RenderEvent* next;
  int64_t eventSampleTime;
  RenderEventType eventType;  // midi
  uint8_t reserved;
  uint16_t length;
  uint8_t cable;
  uint8_t data[3];
};

// One event of a singly linked list; the header is shared by every kind.
union RenderEvent {
  RenderEventHeader head;
  ParameterEvent parameter;
  MIDIEvent midi;
};

// Renders the unit's input for a time stamp and frame count into `inputData`.
using PullInputBlock =
    std::function<Status(RenderActionFlags* actionFlags, const TimeStamp* timestamp,
                         uint32_t frameCount, int64_t inputBusNumber, BufferList* inputData)>;

// The host's musical context; answers true when the values are valid.
using MusicalContextBlock =
    std::function<bool(double* currentTempo, double* timeSignatureNumerator,
                       int64_t* timeSignatureDenominator, double* currentBeatPosition,
                       int64_t* sampleOffsetToNextBeat, double* currentMeasureDownbeatPosition)>;

// One render cycle [render thread]. `realtimeEventListHead` may be null (no
// events); `pullInputBlock` may be null or empty (no input connected).
using RenderBlock = std::function<Status(
    RenderActionFlags* actionFlags, const TimeStamp* timestamp, uint32_t frameCount,
    int64_t outputBusNumber, BufferList* outputData, const RenderEvent* realtimeEventListHead,
    const PullInputBlock* pullInputBlock)>;

}  // namespace au
