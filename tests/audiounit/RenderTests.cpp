/*
 * Drives the unit's internal render block by hand to check one render cycle end to end. It covers
 * the input pull, the host tempo read, parameter events, which buffer layouts are processed, and
 * the statuses for missing pulls, bad buffers, too many frames and unallocated resources. The
 * Rendering fixture pairs a unit and kernel with a pull block that writes a known sine into every
 * buffer. That lets a test tell untouched samples (-7), pulled-only samples and processed samples
 * apart. Processed output is compared with the output of a second unit's kernel fed the same
 * input, and armed fault points are disarmed after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/Error.h"
#include "platform/audio/Fault.h"
#include "tests/audiounit/UnitTestSupport.h"

using TempoSource = WobblitudeAudioUnit::TempoSource;

namespace {

constexpr uint32_t kMaxFrames = 64;

// Each buffer gets its own phase, so left, right and any extra buffer differ.
float inputSample(std::size_t buffer, std::size_t index) {
  return 0.5f * std::sin(0.05f * static_cast<float>(index) + static_cast<float>(buffer));
}

// Buffers of the given channel counts, each holding `frames` frames.
struct Buffers {
  Buffers(std::vector<uint32_t> channels, uint32_t frames) {
    // Every sample starts at -7, outside the sine's range of plus or minus 0.5, which marks
    // samples that nothing wrote.
    for (uint32_t c : channels) data.emplace_back(std::size_t{c} * frames, -7.0f);
    list.mNumberBuffers = static_cast<uint32_t>(channels.size());
    // mBuffers point into data, so the vectors must keep their storage once the list is built;
    // each byte size is the sample count times the size of a float.
    for (std::size_t b = 0; b < channels.size(); ++b)
      list.mBuffers[b] = {channels[b], static_cast<uint32_t>(data[b].size() * sizeof(float)),
                          data[b].data()};
  }
  std::vector<std::vector<float>> data;
  au::BufferList list;
};

// The input the pull writes: buffer b, sample i (interleaved samples counted alike).
std::vector<float> pulled(std::size_t buffer, std::size_t samples) {
  std::vector<float> v(samples);
  for (std::size_t i = 0; i < samples; ++i) v[i] = inputSample(buffer, i);
  return v;
}

au::RenderEvent parameterEvent(uint64_t address, float value,
                               au::RenderEventType type = au::RenderEventType::parameter) {
  au::RenderEvent e{};
  e.parameter.eventType = type;
  e.parameter.parameterAddress = address;
  e.parameter.value = value;
  return e;
}

au::MusicalContextBlock contextReporting(bool valid, double tempo, int* calls = nullptr) {
  // Checks that the unit zeroes every out-value before the call, then reports only the tempo and
  // the given validity.
  return [=](double* bpm, double* num, int64_t* den, double* beat, int64_t* offset, double* down) {
    if (calls) ++*calls;
    // Every out-value starts at 0.
    EXPECT_EQ(*bpm, 0.0);
    EXPECT_EQ(*num, 0.0);
    EXPECT_EQ(*den, 0);
    EXPECT_EQ(*beat, 0.0);
    EXPECT_EQ(*offset, 0);
    EXPECT_EQ(*down, 0.0);
    *bpm = tempo;
    return valid;
  };
}

struct Rendering : ::testing::Test, UnitWithKernel {
  Rendering() { unit->setMaximumFramesToRender(kMaxFrames); }
  void TearDown() override { au::fault::disarmAll(); }

  au::Status cycle(Buffers& b, uint32_t frames, const au::RenderEvent* events = nullptr,
                   const au::PullInputBlock* pullBlock = nullptr, bool noPull = false) {
    au::RenderActionFlags flags = 0;
    au::TimeStamp ts;
    // With noPull set, no pull block is passed at all; otherwise the given block or the fixture's
    // own is passed.
    return render(&flags, &ts, frames, 0, &b.list, events,
                  noPull      ? nullptr
                  : pullBlock ? pullBlock
                              : &pull);
  }

  // What a separate kernel in the same state makes of the pulled input.
  std::pair<std::vector<float>, std::vector<float>> reference(uint32_t frames) {
    UnitWithKernel other;
    other.unit->setMaximumFramesToRender(kMaxFrames);
    other.unit->allocateRenderResources();
    auto l = pulled(0, frames), r = pulled(1, frames);
    std::vector<float> outL(frames), outR(frames);
    other.kernel->process(l.data(), r.data(), outL.data(), outR.data(), frames);
    return {outL, outR};
  }

  int pullCalls = 0;
  au::Status pullStatus = au::status::ok;
  // Fills every buffer that has memory with inputSample, counting interleaved channels, and
  // answers pullStatus; it expects the flags and the bus to be 0.
  au::PullInputBlock pull = [this](au::RenderActionFlags* flags, const au::TimeStamp*,
                                   uint32_t frames, int64_t bus, au::BufferList* io) {
    ++pullCalls;
    EXPECT_EQ(*flags, 0u);
    EXPECT_EQ(bus, 0);
    for (uint32_t b = 0; b < io->mNumberBuffers; ++b) {
      auto* d = static_cast<float*>(io->mBuffers[b].mData);
      if (!d) continue;
      for (std::size_t i = 0; i < std::size_t{frames} * io->mBuffers[b].mNumberChannels; ++i)
        d[i] = inputSample(b, i);
    }
    return pullStatus;
  };
  // Fetched once at construction and kept, so it can still be called after the unit is destroyed.
  au::RenderBlock render = unit->internalRenderBlock();
};

}  // namespace

TEST_F(Rendering, WithoutAPullInputBlockTheCycleAnswersNoConnectionAndDoesNothing) {
  unit->setMusicalContextBlock(contextReporting(true, 96));
  unit->allocateRenderResources();
  Buffers b({1, 1}, 16);
  // A null pull block and an empty one give the same status, and neither touches the buffers or
  // the tempo, which stays at 120 though the context offers 96.
  EXPECT_EQ(cycle(b, 16, nullptr, nullptr, /*noPull=*/true), -10876);
  const au::PullInputBlock empty;
  EXPECT_EQ(cycle(b, 16, nullptr, &empty), -10876);
  EXPECT_EQ(unit->effectiveTempo(), 120.0);
  EXPECT_EQ(b.data[0], std::vector<float>(16, -7.0f));
}

TEST_F(Rendering, AFailingPullIsAnsweredAndTheCycleStopsThere) {
  int contextCalls = 0;
  unit->setMusicalContextBlock(contextReporting(true, 96, &contextCalls));
  unit->allocateRenderResources();
  pullStatus = -50;
  const au::RenderEvent e = parameterEvent(0, 0.9f);
  Buffers b({1, 1}, 16);
  // The pull's own status is returned; the checks below show that events and the tempo are handled
  // only after a successful pull.
  EXPECT_EQ(cycle(b, 16, &e), -50);
  EXPECT_EQ(b.data[0], pulled(0, 16));  // not processed
  EXPECT_EQ(kernel->bite(), 0.5f);      // event dropped
  EXPECT_EQ(contextCalls, 0);           // tempo not read
  EXPECT_EQ(unit->effectiveTempo(), 120.0);
}

TEST_F(Rendering, TheHostTempoIsTakenUnclampedOnlyWhenValidAndAboveZero) {
  struct Case {
    bool valid;
    double tempo;
    double expected;
    TempoSource source;
  };
  // A valid, positive host tempo is taken as is, even 999, beyond the 300 cap that user tempos
  // get. 0, negatives, an invalid report and NaN all leave the user tempo of 150.
  const Case cases[] = {{true, 96, 96, TempoSource::host},
                        {true, 999, 999, TempoSource::host},
                        {true, 5, 5, TempoSource::host},
                        {true, 0, 150, TempoSource::user},
                        {true, -10, 150, TempoSource::user},
                        {false, 96, 150, TempoSource::user},
                        {true, std::nan(""), 150, TempoSource::user}};
  for (const auto& c : cases) {
    UnitWithKernel fresh;
    fresh.unit->setUserTempo(150);
    fresh.unit->setMusicalContextBlock(contextReporting(c.valid, c.tempo));
    fresh.unit->allocateRenderResources();
    // No buffers: the cycle runs only for its tempo read.
    Buffers b({}, 0);
    au::RenderActionFlags flags = 0;
    au::TimeStamp ts;
    EXPECT_EQ(fresh.unit->internalRenderBlock()(&flags, &ts, 16, 0, &b.list, nullptr, &pull), 0);
    EXPECT_EQ(fresh.unit->effectiveTempo(), c.expected) << c.valid << " " << c.tempo;
    EXPECT_EQ(fresh.unit->tempoSource(), c.source) << c.valid << " " << c.tempo;
  }
}

TEST_F(Rendering, WithoutAMusicalContextAUserTempoStays) {
  unit->allocateRenderResources();
  unit->setUserTempo(150);
  Buffers b({1, 1}, 16);
  EXPECT_EQ(cycle(b, 16), 0);
  EXPECT_EQ(unit->effectiveTempo(), 150.0);
  EXPECT_EQ(unit->tempoSource(), TempoSource::user);
}

TEST_F(Rendering, ATypedTempoIsToldAsItIsWrittenAndAHostTempoInACycleIsNot) {
  std::vector<std::pair<std::string, double>> told;
  const au::ObserverToken token = unit->tokenByAddingDocumentStateObserver(
      [&told](const std::string& key, const plist::Value& value) {
        // A non-numeric value would show up as -1.
        told.emplace_back(key, plist::asFloat64(value).value_or(-1));
      });
  unit->setMusicalContextBlock(contextReporting(true, 128));
  unit->allocateRenderResources();
  Buffers b({1, 1}, 16);
  const std::string key = WobblitudeAudioUnit::kUserTempoKey;

  unit->setUserTempo(140);
  ASSERT_EQ(told, (std::vector<std::pair<std::string, double>>{{key, 140}}));
  // The host's tempo replaces it in the next cycle, on the render thread:
  // nobody is told of that.
  EXPECT_EQ(cycle(b, 16), 0);
  EXPECT_EQ(unit->effectiveTempo(), 128.0);
  EXPECT_EQ(told.size(), 1u);

  unit->setUserTempo(500);  // told as clamped
  // Saved while the source is user, so the state holds 300; the cycle then hands the tempo back to
  // the host before the restore.
  auto state = unit->fullStateForDocument();
  EXPECT_EQ(cycle(b, 16), 0);
  unit->setFullStateForDocument(state);  // a restored user tempo is typed again
  EXPECT_EQ(told,
            (std::vector<std::pair<std::string, double>>{{key, 140}, {key, 300}, {key, 300}}));

  unit->removeDocumentStateObserver(token);
  unit->setUserTempo(90);
  // A removed observer hears nothing.
  EXPECT_EQ(told.size(), 3u);
}

TEST_F(Rendering, ParameterEventsGoToTheKernelInOrderAndSkipOtherTypesAndAddresses) {
  unit->allocateRenderResources();
  param(9)->setValue(1.0f);
  int told = 0;
  unit->parameterTree()->tokenByAddingParameterObserver([&](au::ParamAddress, float) { ++told; });
  // Two writes to bite, of which the later wins, then a ramp, an unknown address, a MIDI event,
  // volume at 0.7, and numb at 0.5, which turns off the switch set on above.
  au::RenderEvent events[] = {parameterEvent(0, 0.2f),
                              parameterEvent(0, 0.9f),
                              parameterEvent(1, 0.1f, au::RenderEventType::parameterRamp),
                              parameterEvent(14, 1.0f),
                              parameterEvent(2, 0.1f, au::RenderEventType::midi),
                              parameterEvent(6, 0.7f),
                              parameterEvent(9, 0.5f)};
  // Chained through the shared head; the last event's next stays null from zero-initialisation.
  for (std::size_t i = 0; i + 1 < std::size(events); ++i) events[i].head.next = &events[i + 1];
  const int before = kernel->parametersChangedCalls;
  Buffers b({1, 1}, 16);
  EXPECT_EQ(cycle(b, 16, events), 0);
  EXPECT_EQ(kernel->bite(), 0.9f);
  EXPECT_EQ(kernel->curve(), 0.5f);
  EXPECT_EQ(kernel->haze(), 0.5f);
  EXPECT_NEAR(kernel->volume(), 0.4458f, 1e-4f);
  EXPECT_FALSE(kernel->numb());
  // Four accepted events with one recompute each: the two bite writes, volume and numb.
  EXPECT_EQ(kernel->parametersChangedCalls - before, 4);
  EXPECT_EQ(told, 0);                  // events bypass the tree's observers
  EXPECT_EQ(param(0)->value(), 0.9f);  // but the tree reads the kernel
  // Events never write the tree's own stored value.
  EXPECT_EQ(param(0)->storedValue(), 0.5f);
}

TEST_F(Rendering, TwoSeparateBuffersAreProcessedInPlaceAndAThirdKeepsItsInput) {
  unit->allocateRenderResources();
  // Three mono buffers: the first two are treated as left and right, and the third is only pulled
  // into.
  Buffers b({1, 1, 1}, 48);
  EXPECT_EQ(cycle(b, 48), 0);
  const auto [l, r] = reference(48);
  EXPECT_EQ(b.data[0], l);
  EXPECT_EQ(b.data[1], r);
  EXPECT_EQ(b.data[2], pulled(2, 48));
}

TEST_F(Rendering, AnInterleavedStereoBufferIsSplitProcessedAndInterleavedBack) {
  unit->allocateRenderResources();
  Buffers b({2}, 48);
  EXPECT_EQ(cycle(b, 48), 0);
  // The pull wrote sample i of the one buffer at index i; left is every even index.
  std::vector<float> in = pulled(0, 96), inL(48), inR(48), outL(48), outR(48);
  for (int i = 0; i < 48; ++i) inL[i] = in[2 * i], inR[i] = in[2 * i + 1];
  UnitWithKernel other;
  other.unit->setMaximumFramesToRender(kMaxFrames);
  other.unit->allocateRenderResources();
  other.kernel->process(inL.data(), inR.data(), outL.data(), outR.data(), 48);
  for (int i = 0; i < 48; ++i) {
    EXPECT_EQ(b.data[0][2 * i], outL[i]) << i;
    EXPECT_EQ(b.data[0][2 * i + 1], outR[i]) << i;
  }
}

TEST_F(Rendering, OtherLayoutsPassThroughUnprocessed) {
  unit->allocateRenderResources();
  // Mono, no buffers and one four-channel buffer are not processed layouts, so each ends holding
  // only the pulled input.
  Buffers mono({1}, 32), none({}, 0), quad({4}, 32);
  EXPECT_EQ(cycle(mono, 32), 0);
  EXPECT_EQ(mono.data[0], pulled(0, 32));
  EXPECT_EQ(cycle(none, 32), 0);
  EXPECT_EQ(cycle(quad, 32), 0);
  EXPECT_EQ(quad.data[0], pulled(0, 128));
  Buffers empty({2}, 4);
  // Zero frames leave the buffer untouched, and all eight samples stay at -7.
  EXPECT_EQ(cycle(empty, 0), 0);
  EXPECT_EQ(empty.data[0], std::vector<float>(8, -7.0f));
}

TEST_F(Rendering, BuffersThatCannotHoldTheFramesAreNotProcessed) {
  unit->allocateRenderResources();
  Buffers missing({1, 1}, 32);
  // A null second buffer fails the cycle, but only after the pull, so the first buffer holds its
  // input unprocessed.
  missing.list.mBuffers[1].mData = nullptr;
  EXPECT_EQ(cycle(missing, 32), au::status::paramError);
  EXPECT_EQ(missing.data[0], pulled(0, 32));

  Buffers small({1, 1}, 32);
  // Being one float short of 32 frames is enough to refuse processing.
  small.list.mBuffers[0].mDataByteSize = 31 * sizeof(float);
  EXPECT_EQ(cycle(small, 32), au::status::paramError);
  EXPECT_EQ(small.data[1], pulled(1, 32));

  Buffers interleavedNull({2}, 32);
  interleavedNull.list.mBuffers[0].mData = nullptr;
  EXPECT_EQ(cycle(interleavedNull, 32), au::status::paramError);
}

TEST_F(Rendering, ACycleLongerThanTheAllocatedFramesIsRefusedUnprocessed) {
  for (auto channels : {std::vector<uint32_t>{2}, std::vector<uint32_t>{1, 1}}) {
    UnitWithKernel fresh;
    fresh.unit->setMaximumFramesToRender(kMaxFrames);
    au::RenderBlock block = fresh.unit->internalRenderBlock();
    au::RenderActionFlags flags = 0;
    au::TimeStamp ts;
    // The block taken before allocation refuses and pulls nothing, as the -7 samples show; the
    // same block works once allocation has happened.
    Buffers early(channels, 8);  // nothing allocated yet
    EXPECT_EQ(block(&flags, &ts, 8, 0, &early.list, nullptr, &pull), au::status::uninitialized);
    EXPECT_EQ(early.data[0], std::vector<float>(channels[0] * 8, -7.0f));
    fresh.unit->allocateRenderResources();
    Buffers b(channels, kMaxFrames + 1);
    // 65 frames against a maximum of 64: the input is pulled first, and then processing is
    // refused.
    EXPECT_EQ(block(&flags, &ts, kMaxFrames + 1, 0, &b.list, nullptr, &pull),
              au::status::tooManyFramesToProcess);
    EXPECT_EQ(b.data[0], pulled(0, channels[0] * (kMaxFrames + 1)));
  }
}

TEST_F(Rendering, AllocationGivesTheOutputTheInputFormatAndSizesTheKernel) {
  struct Case {
    double inRate;
    uint32_t inChannels;
    double outRate;
    uint32_t outChannels;
  };
  // The output format follows the input: 48000 Hz stereo in with 44100 Hz out ends as 48000 Hz
  // stereo, and a mono output becomes stereo.
  const Case cases[] = {{48000, 2, 44100, 2}, {44100, 2, 44100, 1}, {96000, 2, 96000, 2}};
  for (const auto& c : cases) {
    UnitWithKernel fresh;
    fresh.unit->setMaximumFramesToRender(256);
    fresh.unit->inputBusses()->at(0)->setFormat(*au::Format::standard(c.inRate, c.inChannels));
    fresh.unit->outputBusses()->at(0)->setFormat(*au::Format::standard(c.outRate, c.outChannels));
    fresh.unit->allocateRenderResources();
    EXPECT_EQ(fresh.unit->outputBusses()->at(0)->format(),
              *au::Format::standard(c.inRate, c.inChannels));
    // The kernel is sized from the input channels, the input rate and the maximum frame count.
    EXPECT_EQ(fresh.kernel->allocatedChannels, c.inChannels);
    EXPECT_EQ(fresh.kernel->allocatedFrames, 256);
    EXPECT_EQ(fresh.kernel->allocatedRate, c.inRate);
  }
}

// The host's musical-context callback holds this token: its use count tells
// whether the unit keeps a copy of the callback.
using ContextToken = std::shared_ptr<int>;
au::MusicalContextBlock contextHolding(ContextToken token) {
  // The lambda holds a copy of the token, so each stored copy of the block adds one use.
  return [token](double* bpm, double*, int64_t*, double*, int64_t*, double*) {
    *bpm = 96;
    return true;
  };
}

TEST_F(Rendering, AFailedAllocationStoresNoContextAndLeavesTheKernelAlone) {
  for (auto point : {au::fault::Point::busSetFormat, au::fault::Point::allocateRenderResources}) {
    UnitWithKernel fresh;
    fresh.unit->inputBusses()->at(0)->setFormat(*au::Format::standard(48000, 2));
    const auto token = std::make_shared<int>();
    fresh.unit->setMusicalContextBlock(contextHolding(token));  // the unit's own copy: 2 uses
    // Allocation throws the armed error from either point.
    au::fault::arm(point, au::Error(-77, "refused"));
    try {
      fresh.unit->allocateRenderResources();
      ADD_FAILURE() << "allocated";
    } catch (const au::Error& e) {
      EXPECT_EQ(e.code(), -77);
    }
    // Neither failure point reaches the kernel's allocation.
    EXPECT_EQ(fresh.kernel->allocateCalls, 0);
    EXPECT_FALSE(fresh.unit->renderResourcesAllocated());
    EXPECT_EQ(token.use_count(), 2);  // no copy in the render cycle
    Buffers none({}, 0);
    au::RenderActionFlags flags = 0;
    au::TimeStamp ts;
    EXPECT_EQ(fresh.unit->internalRenderBlock()(&flags, &ts, 8, 0, &none.list, nullptr, &pull),
              au::status::uninitialized);
    EXPECT_EQ(fresh.unit->effectiveTempo(), 120.0);
    // Disarmed inside the loop, so only one point is armed at a time.
    au::fault::disarmAll();
  }
}

TEST_F(Rendering, DeallocationDropsTheMusicalContextAndResetsTheKernel) {
  const auto token = std::make_shared<int>();
  unit->setMusicalContextBlock(contextHolding(token));
  unit->allocateRenderResources();
  // Three uses: the test's, the unit's, and the copy the render cycle took at allocation.
  EXPECT_EQ(token.use_count(), 3);
  unit->deallocateRenderResources();
  // Deallocation drops only the render cycle's copy, and the unit keeps its own.
  EXPECT_EQ(token.use_count(), 2);
  EXPECT_EQ(kernel->resetCalls, 1);
  Buffers b({1, 1}, 8);
  EXPECT_EQ(cycle(b, 8), au::status::uninitialized);  // not allocated: nothing is touched
  EXPECT_EQ(b.data[0], std::vector<float>(8, -7.0f));
  // An unallocated cycle does not pull.
  EXPECT_EQ(pullCalls, 0);
  EXPECT_EQ(unit->effectiveTempo(), 120.0);
  unit->reset();
  // reset() resets the kernel a second time.
  EXPECT_EQ(kernel->resetCalls, 2);
}

TEST_F(Rendering, ARenderBlockKeepsWorkingAfterTheUnitIsGone) {
  unit->setMusicalContextBlock(contextReporting(true, 90));
  unit->allocateRenderResources();
  // The reference is taken before the unit goes, from a separate kernel in the same start state.
  const auto [l, r] = reference(32);
  unit.reset();
  Buffers b({1, 1}, 32);
  EXPECT_EQ(cycle(b, 32), 0);
  // The kernel still gets the host tempo from the context copy the block took at allocation.
  EXPECT_EQ(kernel->hostTempo(), 90.0);
  EXPECT_EQ(b.data[0], l);
}
