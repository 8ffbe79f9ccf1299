// The render cycle as a careless host drives it: any sample rate from 1 Hz to
// 768 kHz and any frame limit, frame counts up to and past the limit, every
// buffer layout (separate, interleaved, mono, many channels, missing data,
// too short), event lists of every type and address, musical contexts that
// answer anything, input samples of any value, pull failures, and host calls
// between cycles. After each input: no sanitizer report, every processed
// output sample finite unless the input held a non-finite sample in bypass,
// every parameter readable and finite.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "audiounit/WobblitudeAudioUnit.h"
#include "fuzz/FuzzSupport.h"

namespace {

const au::ComponentDescription kDescription{au::kTypeEffect, au::fourCC("wobl"), au::fourCC("Wobb"),
                                            0, 0};

constexpr std::array<double, 9> kRates = {8000,  1,     11025.5, 22050, 44100,
                                          48000, 96000, 192000,  768000};
constexpr uint32_t kMostFrames = 4096;

// Allocation fills delay rings of a second, so a high rate costs time in
// proportion: most inputs take a low rate of any value, the rest a usual one
// or any rate up to 768 kHz.
double sampleRate(FuzzInput& in) {
  const uint32_t pick = in.below(32);
  if (pick < kRates.size()) return kRates[pick];
  if (pick == kRates.size()) return 1.0 + in.below(768000);
  return 1.0 + in.below(16000) + in.byte() / 256.0;
}

// Mostly small limits: a cycle costs time in proportion to its frames, and
// what goes wrong with buffer sizes goes wrong with small ones too.
uint32_t frameLimit(FuzzInput& in) {
  switch (in.below(8)) {
    case 0:
      return 512;
    case 1:
      return kMostFrames;
    case 2:
      return 1 + in.below(kMostFrames);
    default:
      return 1 + in.below(64);
  }
}

// One cycle's buffers, each sized exactly to the bytes its list entry claims,
// so that AddressSanitizer sees any access past them.
struct Buffers {
  std::vector<std::vector<float>> storage;
  au::BufferList list;

  void add(uint32_t channels, std::size_t samples, bool withData = true) {
    storage.emplace_back(samples, 0.0f);
    auto& b = list.mBuffers[list.mNumberBuffers++];
    b.mNumberChannels = channels;
    b.mDataByteSize = static_cast<uint32_t>(samples * sizeof(float));
    b.mData = withData ? storage.back().data() : nullptr;
  }
  // Whether the unit processes these buffers: two or more, or one of two channels.
  bool processes() const {
    return list.mNumberBuffers >= 2 ||
           (list.mNumberBuffers == 1 && list.mBuffers[0].mNumberChannels == 2);
  }
};

Buffers layout(FuzzInput& in, uint32_t frames) {
  Buffers b;
  b.storage.reserve(au::BufferList::kMaxBuffers);
  const std::size_t n = frames;
  switch (in.below(9)) {
    case 0:
    case 1:
      b.add(1, n), b.add(1, n);  // the usual separate stereo pair
      break;
    case 2:
      b.add(2, 2 * n);  // interleaved stereo
      break;
    case 3:
      b.add(1, n), b.add(1, n), b.add(1, n);
      break;
    case 4: {
      const uint32_t channels = in.flag() ? 4 : 1;  // mono, or four channels
      b.add(channels, channels * n);
      break;
    }
    case 5:
      break;  // no buffers at all
    case 6: {
      const bool leftMissing = in.flag();
      b.add(1, n, !leftMissing), b.add(1, n, leftMissing);
      break;
    }
    case 7: {
      // Shorter than the frame count claims.
      const std::size_t shortBy = 1 + in.below(4);
      if (in.flag()) {
        b.add(2, 2 * n > shortBy ? 2 * n - shortBy : 0);
      } else {
        b.add(1, n > shortBy ? n - shortBy : 0), b.add(1, n);
      }
      break;
    }
    default:
      for (uint32_t k = 0; k < au::BufferList::kMaxBuffers; ++k) b.add(1 + in.below(2), n);
      break;
  }
  return b;
}

float specialSample(FuzzInput& in) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr std::array<float, 8> kSpecial = {std::numeric_limits<float>::quiet_NaN(),
                                             inf,
                                             -inf,
                                             std::numeric_limits<float>::max(),
                                             -std::numeric_limits<float>::max(),
                                             std::numeric_limits<float>::denorm_min(),
                                             -0.0f,
                                             1e30f};
  return kSpecial[in.below(kSpecial.size())];
}

struct Host {
  explicit Host(FuzzInput& input) : in(input) {}

  FuzzInput& in;
  std::shared_ptr<WobblitudeAudioUnit> unit = WobblitudeAudioUnit::create(kDescription);
  uint32_t maxFrames = 512;
  // The musical context's answer in the current cycle.
  bool contextValid = false;
  double contextTempo = 0.0;

  void allocate() {
    unit->inputBusses()->at(0)->setFormat(*au::Format::standard(sampleRate(in), 2));
    maxFrames = frameLimit(in);
    unit->setMaximumFramesToRender(maxFrames);
    unit->allocateRenderResources();
  }

  uint32_t frameCount() {
    switch (in.below(8)) {
      case 0:
        return 0;
      case 1:
        return maxFrames + 1 + in.below(16);
      case 2:
        return std::numeric_limits<uint32_t>::max();
      case 3:
        return 1;
      case 4:
        return in.below(maxFrames + 1);
      default:
        return maxFrames;
    }
  }

  void cycle() {
    const uint32_t frames = frameCount();
    Buffers buffers = layout(in, std::min(frames, maxFrames + 16));

    // Events, kept in one array and linked in order.
    std::array<au::RenderEvent, 8> events{};
    const uint32_t eventCount = in.below(events.size() + 1);
    for (uint32_t i = 0; i < eventCount; ++i) {
      auto& e = events[i].parameter;
      const uint32_t kind = in.below(6);
      e.eventType = kind < 3    ? au::RenderEventType::parameter
                    : kind == 3 ? au::RenderEventType::parameterRamp
                    : kind == 4 ? au::RenderEventType::midi
                                : static_cast<au::RenderEventType>(in.byte());
      e.parameterAddress = in.below(4) == 0 ? in.raw<uint64_t>() : in.below(16);
      // A host sends parameter values within their range; other events carry anything.
      const bool parameterValue =
          e.eventType == au::RenderEventType::parameter && e.parameterAddress < 14;
      e.value = parameterValue ? in.unit() : in.raw<float>();
      e.eventSampleTime = in.raw<int64_t>();
      e.rampDurationSampleFrames = in.raw<uint32_t>();
      e.next = i + 1 < eventCount ? &events[i + 1] : nullptr;
    }

    contextValid = in.flag();
    switch (in.below(4)) {
      case 0:
        contextTempo = in.raw<double>();
        break;
      case 1:
        contextTempo = -static_cast<double>(in.below(3));
        break;
      default:
        contextTempo = 1.0 + in.below(300);
        break;
    }

    // The pull writes what each buffer holds: a tone, raw values, or a tone
    // with a few extreme samples.
    const uint32_t inputKind = in.below(3);
    const au::Status pullStatus = in.below(8) == 0 ? (in.flag() ? -50 : in.raw<int32_t>()) : 0;
    bool nonFiniteInput = false;
    const au::PullInputBlock pull = [&](au::RenderActionFlags*, const au::TimeStamp*,
                                        uint32_t pulled, int64_t, au::BufferList* io) {
      for (uint32_t b = 0; b < io->mNumberBuffers; ++b) {
        auto* d = static_cast<float*>(io->mBuffers[b].mData);
        if (!d) continue;
        const std::size_t held = io->mBuffers[b].mDataByteSize / sizeof(float);
        const std::size_t count =
            std::min<std::size_t>(held, std::size_t{pulled} * io->mBuffers[b].mNumberChannels);
        for (std::size_t i = 0; i < count; ++i)
          d[i] = inputKind == 1 ? in.raw<float>() : 0.8f * std::sin(0.05f * float(i) + float(b));
        if (inputKind == 2 && count > 0)
          for (uint32_t k = in.below(5); k > 0; --k) d[in.below(count)] = specialSample(in);
        for (std::size_t i = 0; i < count; ++i)
          nonFiniteInput = nonFiniteInput || !std::isfinite(d[i]);
      }
      return pullStatus;
    };
    const au::PullInputBlock empty;
    const uint32_t pullKind = in.below(16);
    const au::PullInputBlock* pullBlock = pullKind == 0 ? nullptr : pullKind == 1 ? &empty : &pull;

    const au::RenderBlock block = in.flag() ? unit->internalRenderBlock() : unit->renderBlock();
    au::RenderActionFlags flags = 0;
    au::TimeStamp ts;
    ts.mSampleTime = in.raw<double>();
    const au::Status status =
        block(&flags, &ts, frames, 0, &buffers.list, eventCount ? &events[0] : nullptr, pullBlock);
    require(status == au::status::ok || status == au::status::noConnection ||
                status == au::status::uninitialized ||
                status == au::status::tooManyFramesToProcess || status == au::status::paramError ||
                status == pullStatus,
            "a render cycle answers an unexpected status");

    if (status != au::status::ok || !buffers.processes()) return;
    require(frames <= maxFrames, "a cycle longer than the frame limit was rendered");
    if (unit->kernel()->bypass() && nonFiniteInput) return;
    const bool interleaved = buffers.list.mNumberBuffers == 1;
    for (uint32_t b = 0; b < (interleaved ? 1u : 2u); ++b) {
      const auto* d = static_cast<const float*>(buffers.list.mBuffers[b].mData);
      for (std::size_t i = 0; i < std::size_t{frames} * (interleaved ? 2 : 1); ++i)
        require(std::isfinite(d[i]), "a processed output sample is not finite");
    }
  }

  // Something a host does between cycles.
  void call() {
    switch (in.below(8)) {
      case 0:
        unit->parameterTree()->parameterWithAddress(in.below(14))->setValue(in.unit());
        break;
      case 1:
        unit->setUserTempo(in.raw<double>());
        break;
      case 2:
        unit->setShouldBypassEffect(in.flag());
        break;
      case 3:
        unit->setCurrentPreset(in.flag() ? unit->factoryPresets()[in.below(7)]
                                         : au::makePreset(in.raw<int32_t>(), "user"));
        break;
      case 4:
        unit->reset();
        break;
      case 5:
        unit->deallocateRenderResources();
        break;
      case 6:
        if (!unit->renderResourcesAllocated()) allocate();
        break;
      default:
        unit->setFullStateForDocument(unit->fullStateForDocument());
        break;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  Host host(in);
  if (in.flag()) {
    host.unit->setMusicalContextBlock([&host](double* tempo, double* numerator,
                                              int64_t* denominator, double* beat, int64_t* offset,
                                              double* downbeat) {
      *tempo = host.contextTempo;
      *numerator = 4;
      *denominator = 4;
      *beat = 0;
      *offset = 0;
      *downbeat = 0;
      return host.contextValid;
    });
  }
  host.allocate();
  for (int step = 0; step < 24 && !in.empty(); ++step) {
    if (in.below(4) != 0)
      host.cycle();
    else
      host.call();
  }
  for (const auto& p : host.unit->parameterTree()->allParameters())
    require(std::isfinite(p->value()), "a parameter reads a value that is not finite");
  return 0;
}
