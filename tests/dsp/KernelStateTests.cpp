// Kernel fields, lifecycle, parameter changes and delay times.

#include "dsp/WobblitudeDSPKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Sample rate used by every allocate call in this file.
constexpr double kRate = 44100.0;

// Volume is checked only to within 1e-5. The six continuous parameters start at 0.5, the seven
// switches start off, and the tempo starts at 120.
TEST(KernelState, AFreshKernelHoldsTheParameterDefaults) {
  WobblitudeDSPKernel k;
  EXPECT_NEAR(k.volume(), 0.44576f, 1e-5f);
  EXPECT_EQ(k.hostTempo(), 120.0);
  for (float v : {k.bite(), k.curve(), k.haze(), k.heft(), k.scrub(), k.tilt()}) EXPECT_EQ(v, 0.5f);
  for (bool b : {k.harsh(), k.numb(), k.tangy(), k.cheap(), k.dizzy(), k.sync(), k.bypass()})
    EXPECT_FALSE(b);
  k.setBite(1.5f);  // values are stored unchanged
  EXPECT_EQ(k.bite(), 1.5f);
}

// a, b and c are the expected published times, in seconds, of the three delay lines for the given
// sync, tempo, scrub and heft.
struct DelayCase {
  const char* name;
  bool sync;
  double tempo;
  float scrub, heft;
  float a, b, c;
};

class DelayTimes : public ::testing::TestWithParam<DelayCase> {};

// Free times are scrub, heft and their mean (0.25, 0.75 → 0.5). At tempo 7 with sync on, the free
// times are still used. Haze becomes the feedback of every line.
TEST_P(DelayTimes, FollowScrubHeftAndTheirMean) {
  const auto& p = GetParam();
  WobblitudeDSPKernel k;
  k.allocate(2, 64, kRate);
  k.setSync(p.sync);
  k.setHostTempo(p.tempo);
  k.setScrub(p.scrub);
  k.setHeft(p.heft);
  k.setHaze(0.4f);
  k.parametersChanged();
  const auto d = k.publishedDelays();
  EXPECT_FLOAT_EQ(d.seconds[0], p.a);
  EXPECT_FLOAT_EQ(d.seconds[1], p.b);
  EXPECT_FLOAT_EQ(d.seconds[2], p.c);
  EXPECT_EQ(d.feedback, 0.4f);
  // The delay lines take them at the start of the next buffer.
  std::vector<float> x(64, 0.0f);
  // The same buffer is passed as both inputs and both outputs; only the start of the buffer
  // matters here, as the lines pick up the published times there.
  k.process(x.data(), x.data(), x.data(), x.data(), 64);
  const float expected[3] = {p.a, p.b, p.c};
  for (const auto* lines : {&k.delaysL(), &k.delaysR()}) {
    for (std::size_t i = 0; i < 3; ++i) {
      // The delay lines cap their target at 1 s. In the longerThanTheRing case the published 3 s
      // and 2 s both become 1 s, while 1 s is kept.
      EXPECT_FLOAT_EQ(static_cast<float>((*lines)[i].targetDelay()), std::min(expected[i], 1.0f))
          << i;
      EXPECT_EQ((*lines)[i].feedback(), 0.4f);
    }
  }
}

// Each case name becomes the suffix of the parameterised test name.
INSTANTIATE_TEST_SUITE_P(
    Kernel, DelayTimes,
    ::testing::Values(DelayCase{"free", false, 120, 0.25f, 0.75f, 0.25f, 0.75f, 0.5f},
                      DelayCase{"synced", true, 120, 0.5f, 1.0f, 1.0f / 3.0f, 1.0f, 2.0f / 3.0f},
                      DelayCase{"tooSlowToSync", true, 7.0, 0.3f, 0.6f, 0.3f, 0.6f, 0.45f},
                      DelayCase{"longerThanTheRing", false, 120, 3.0f, 1.0f, 3.0f, 1.0f, 2.0f}),
    [](const auto& p) { return std::string(p.param.name); });

// Synced scrub 1.0 gives 1 s at 120 BPM and 0.5 s at 240 BPM. The published time changes only when
// parametersChanged runs, not on setHostTempo alone.
TEST(KernelState, ATempoChangeAloneDoesNotRetimeTheDelays) {
  WobblitudeDSPKernel k;
  k.allocate(2, 64, kRate);
  k.setSync(true);
  k.setScrub(1.0f);
  k.parametersChanged();
  EXPECT_FLOAT_EQ(k.publishedDelays().seconds[0], 1.0f);
  k.setHostTempo(240.0);
  EXPECT_FLOAT_EQ(k.publishedDelays().seconds[0], 1.0f);
  k.parametersChanged();
  EXPECT_FLOAT_EQ(k.publishedDelays().seconds[0], 0.5f);
}

// Lines created by allocate after the earlier parametersChanged report 0.25 s and not the
// published 0.1 s, until the next parametersChanged hands the time over.
TEST(KernelState, NewDelayLinesKeepTheirStartTimeUntilTheNextChange) {
  WobblitudeDSPKernel k;
  k.setScrub(0.1f);
  k.parametersChanged();  // before allocate: no delay lines yet
  k.allocate(2, 64, kRate);
  std::vector<float> x(64, 0.0f);
  k.process(x.data(), x.data(), x.data(), x.data(), 64);
  EXPECT_FLOAT_EQ(static_cast<float>(k.delaysL()[0].targetDelay()), 0.25f);
  k.parametersChanged();
  k.process(x.data(), x.data(), x.data(), x.data(), 64);
  EXPECT_FLOAT_EQ(static_cast<float>(k.delaysL()[0].targetDelay()), 0.1f);
}

// Harsh doubles the waveshaper frequency step from 2π/33 to 4π/33 and halves the divisor of the
// scale, from 16/3 to 16/1.5. A second parametersChanged with harsh unchanged must leave the table
// comparing equal.
TEST(KernelState, HarshRebuildsBothWaveshapersOnlyWhenItChanges) {
  WobblitudeDSPKernel k;
  k.allocate(2, 64, kRate);
  const float gentle = 2.0f * 3.1415925f / 33.0f, strong = 4.0f * 3.1415925f / 33.0f;
  EXPECT_EQ(k.fluxL().frequencyStep(), gentle);
  EXPECT_EQ(k.fluxL().scale(), 16.0f / 3.0f);
  k.setHarsh(true);
  k.parametersChanged();
  EXPECT_TRUE(k.lastHarsh());
  for (const auto* f : {&k.fluxL(), &k.fluxR()}) {
    EXPECT_EQ(f->frequencyStep(), strong);
    EXPECT_EQ(f->scale(), 16.0f / 1.5f);
  }
  const auto table = k.fluxR().fluxTable();
  k.parametersChanged();
  EXPECT_EQ(k.fluxR().fluxTable(), table);
  k.setHarsh(false);
  k.parametersChanged();
  EXPECT_EQ(k.fluxR().frequencyStep(), gentle);
}

// Harsh applied before allocate must give the same table and scale after allocation as before it.
TEST(KernelState, HarshSetBeforeAllocateIsKept) {
  WobblitudeDSPKernel k;
  k.setHarsh(true);
  k.parametersChanged();
  const auto table = k.fluxL().fluxTable();
  EXPECT_EQ(k.fluxL().scale(), 16.0f / 1.5f);
  k.allocate(2, 64, kRate);
  EXPECT_EQ(k.fluxL().fluxTable(), table);
  EXPECT_EQ(k.fluxL().scale(), 16.0f / 1.5f);
}

// After 20 loud buffers with tangy on, reset must put the three streams' LFOs back at 0, 2π/3 and
// 4π/3 on both channels and the sweep at 0. It must also clear every delay and filter history, so
// that silence gives exactly zero on every frame.
TEST(KernelState, ResetRestartsTheLfosAndSilencesEveryMemory) {
  WobblitudeDSPKernel k;
  k.allocate(2, 256, kRate);
  k.setTangy(true);
  k.parametersChanged();
  std::vector<float> loud(256, 0.8f), outL(256), outR(256);
  for (int i = 0; i < 20; ++i) k.process(loud.data(), loud.data(), outL.data(), outR.data(), 256);
  k.reset();
  const double start[3] = {0.0, 2.0 * M_PI / 3.0, 4.0 * M_PI / 3.0};
  for (int s = 0; s < 3; ++s)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(k.lfoPhase(s, c), start[s]);
  EXPECT_EQ(k.filterLFOPhase(), 0.0);
  std::vector<float> silence(256, 0.0f);
  k.process(silence.data(), silence.data(), outL.data(), outR.data(), 256);
  for (std::size_t i = 0; i < 256; ++i) {
    ASSERT_EQ(outL[i], 0.0f) << i;
    ASSERT_EQ(outR[i], 0.0f) << i;
  }
}

TEST(KernelState, AllocateAgainRebuildsForTheNewRate) {
  WobblitudeDSPKernel k;
  k.allocate(2, 64, 44100.0);
  // Each delay buffer holds one second plus one frame: 44101 at 44.1 kHz and 48001 at 48 kHz.
  EXPECT_EQ(k.delaysL()[2].bufferLength(), 44101);
  k.allocate(2, 128, 48000.0);
  EXPECT_EQ(k.sampleRate(), 48000.0);
  for (const auto* lines : {&k.delaysL(), &k.delaysR()})
    for (const auto& d : *lines) EXPECT_EQ(d.bufferLength(), 48001);
  // Allocating 128 frames gives filters with room for 130.
  EXPECT_EQ(k.filtersR()[1].maxFrames(), 130);
  EXPECT_EQ(k.delayLPL()[0].sampleRate(), 48000.0);
}

// Allocate tunes every delay low-pass to 8 kHz at Q 0.707. Because numb is already set, it also
// tunes stream 1's filter to a 2 kHz high-pass at Q 0.4 and sets the filter gain to 3.
TEST(KernelState, AllocateTunesTheDelayLowpassesAndCentresTheSweep) {
  WobblitudeDSPKernel k;
  k.setNumb(true);
  k.allocate(2, 64, kRate);
  IIRKernel lowpass(1), stream(1);
  lowpass.setLowPass(8000.0, 0.707);
  stream.setHighPass(2000.0, 0.4);
  for (const auto* s : {&k.delayLPL(), &k.delayLPR()})
    for (const auto& section : *s) EXPECT_EQ(section.coefficients(), lowpass.coefficients());
  EXPECT_EQ(k.filtersL()[1].coefficients(), stream.coefficients());
  EXPECT_EQ(k.filterGain(), 3.0f);
}

}  // namespace
