// The per-buffer signal path: LFO rates, filter tuning, tremolo, streams,
// bypass, and the whole path against a plain rendering of it.

#include "dsp/WobblitudeDSPKernel.h"
#include "platform/accel/Dispatch.h"
#include "tests/support/FactoryPreset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr double kTwoPi = 2.0 * M_PI;

// Uniform noise in [-0.5, 0.5); the seed must be given, so each caller picks distinct reproducible
// inputs.
std::vector<float> noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  std::vector<float> v(n);
  for (auto& x : v) x = u(rng);
  return v;
}

// Curve 0, 0.5 and 1 give 0.01, 1 and 20 Hz. Curve 0.75 gives √20 Hz, the geometric mean of 1 and
// 20. The tolerance is relative to the expected rate.
TEST(LfoRates, FreeRatesSpanCentiHertzToTwentyHertz) {
  struct Case {
    float curve;
    double hz;
  };
  for (const Case c :
       {Case{0.0f, 0.01}, Case{0.5f, 1.0}, Case{1.0f, 20.0}, Case{0.75f, std::sqrt(20.0)}}) {
    WobblitudeDSPKernel k;
    k.setCurve(c.curve);
    for (double r : k.lfoRates()) EXPECT_NEAR(r, c.hz, 1e-12 * c.hz) << c.curve;
  }
}

// Expected synced rates are the tempo divided by a fixed number: 120/60 = 2 Hz at curve 0.6,
// 120/90 at 0.5, 120/1920 at 0, 60·8/60 = 8 Hz at 1.0, and 90/40 at 0.7. All three streams share
// the rate.
TEST(LfoRates, SyncedRatesFollowTheTempoDivision) {
  struct Case {
    float curve;
    double tempo, hz;
  };
  for (const Case c :
       {Case{0.6f, 120, 2.0}, Case{0.5f, 120, 120.0 / 90.0}, Case{0.0f, 120, 120.0 / 1920.0},
        Case{1.0f, 60, 8.0}, Case{0.7f, 90, 90.0 / 40.0}}) {
    WobblitudeDSPKernel k;
    k.setSync(true);
    k.setCurve(c.curve);
    k.setHostTempo(c.tempo);
    for (double r : k.lfoRates()) EXPECT_DOUBLE_EQ(r, c.hz) << c.curve << " at " << c.tempo;
  }
}

// Curve is left at 0.5, so the base rate is 1 Hz. With tilt 1 and tangy on, streams 1 and 2 run at
// 1.25 and 1.125 times that rate.
TEST(LfoRates, TangyDetunesTheSecondAndThirdStreams) {
  WobblitudeDSPKernel k;
  k.setTangy(true);
  k.setTilt(1.0f);
  const auto r = k.lfoRates();
  EXPECT_EQ(r[0], 1.0);
  EXPECT_EQ(r[1], 1.25);
  EXPECT_EQ(r[2], 1.125);
}

// For a sweep position of 0.25, the expected cutoffs are 250 Hz for the low-pass, 1750 Hz for the
// high-pass and 750 Hz for the band-pass. Numb lowers Q from 4 to 0.4 and triples the filter gain.
// The call before allocate must not fail.
TEST(ConfigureFilters, TunesTheSweepAndTheFilterGain) {
  for (bool numb : {false, true}) {
    WobblitudeDSPKernel k;
    k.setNumb(numb);
    k.configureFilters(0.25);  // before allocate: nothing to tune
    k.allocate(2, 16, kRate);
    k.configureFilters(0.25);
    const double q = numb ? 0.4 : 4.0;
    IIRKernel lp(1), hp(1), bp(1);
    lp.setLowPass(250.0, q);
    hp.setHighPass(1750.0, q);
    bp.setBandPass(750.0, q);
    for (const auto* side : {&k.filtersL(), &k.filtersR()}) {
      EXPECT_EQ((*side)[0].coefficients(), lp.coefficients());
      EXPECT_EQ((*side)[1].coefficients(), hp.coefficients());
      EXPECT_EQ((*side)[2].coefficients(), bp.coefficients());
    }
    EXPECT_EQ(k.filterGain(), numb ? 3.0f : 1.0f);
  }
}

// Runs processChannel with pass-through delays and weighted identity filters
// (stream k scaled by 1, 10, 100), so each stream's share of the sum shows.
struct ChannelRig {
  WobblitudeDSPKernel kernel;
  std::vector<IIRKernel> filters, lowpasses;
  std::vector<SimpleDelayKernel> delays;
  // Delays of zero seconds and unit-gain low-passes make the delay path a plain copy. In any case,
  // run passes dry 1 and wet 0, so only tremolo, filters and volume reach the output.
  explicit ChannelRig(int64_t frames) {
    kernel.allocate(2, frames, kRate);
    const float weights[3] = {1.0f, 10.0f, 100.0f};
    for (int s = 0; s < 3; ++s) {
      filters.emplace_back(frames);
      filters.back().setCoefficients(weights[s], 0.0f, 0.0f, 0.0f, 0.0f);
      lowpasses.emplace_back(frames);
      lowpasses.back().setCoefficients(1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
      delays.emplace_back();
      delays.back().setDelaySeconds(0.0f);
      delays.back().configure(kRate);
    }
  }
  // Channel 0 is the default; the channel picks which column of LFO phases is read and advanced.
  std::vector<float> run(double depth, double offset, float volume, const std::vector<float>& in,
                         const std::array<double, 3>& inc, int channel = 0) {
    std::vector<float> out(in.size());
    kernel.processChannel(depth, offset, 1.0f, 0.0f, volume, in.data(), out.data(),
                          static_cast<int64_t>(in.size()), channel, inc, filters, delays,
                          lowpasses);
    return out;
  }
};

// Depth 0 keeps every gain at 1, so the output is weight × 0.5 × 0.25. The weights sum to 111;
// cheap alone drops stream 0 (110), and cheap with numb drops stream 1 (101).
TEST(ProcessChannel, CheapDropsTheLowpassStreamOrWithNumbTheHighpassOne) {
  struct Case {
    bool cheap, numb;
    float weight;
  };
  for (const Case c : {Case{false, false, 111.0f}, Case{false, true, 111.0f},
                       Case{true, false, 110.0f}, Case{true, true, 101.0f}}) {
    ChannelRig rig(8);
    rig.kernel.setCheap(c.cheap);
    rig.kernel.setNumb(c.numb);
    const std::vector<float> in(8, 0.5f);
    const auto out = rig.run(0.0, 0.0, 0.25f, in, {0.1, 0.2, 0.3});
    for (float y : out) EXPECT_EQ(y, c.weight * 0.5f * 0.25f) << c.cheap << c.numb;
  }
}

// Depth 0 must give exactly 1. Otherwise the gain is 1 − depth/2 · (1 − sin(phase)); for example,
// depth 0.6 at phase 0 gives 0.7. The tolerance is relative but floored at 1e-3, because the gain
// nears 0 at depth 1.
TEST(ProcessChannel, TremoloGainsFollowTheLfos) {
  ChannelRig rig(512);
  // Isolate stream 0: the other two filters output nothing.
  rig.filters[1].setCoefficients(0, 0, 0, 0, 0);
  rig.filters[2].setCoefficients(0, 0, 0, 0, 0);
  const std::vector<float> in(512, 1.0f);
  const std::array<double, 3> inc = {0.01, 0.02, 0.03};
  for (double depth : {0.0, 1.0, 0.6}) {
    for (double offset : {0.0, M_PI}) {
      rig.kernel.reset();
      const auto out = rig.run(depth, offset, 1.0f, in, inc);
      for (std::size_t i = 0; i < in.size(); ++i) {
        const float gain = static_cast<float>(
            1.0 - depth * 0.5 * (1.0 - std::sin(0.0 + inc[0] * static_cast<double>(i) + offset)));
        if (depth == 0.0)
          ASSERT_EQ(out[i], 1.0f);
        else
          ASSERT_NEAR(out[i], gain, 1.2e-7f * std::max(gain, 1e-3f))
              << depth << " " << offset << " " << i;
      }
      // Stream 0 moves 0.01 × 512 = 5.12, below 2π, so it does not wrap. Stream 2 moves 4π/3 +
      // 15.36 ≈ 19.549, which wraps to about 0.699.
      EXPECT_NEAR(rig.kernel.lfoPhase(0, 0), inc[0] * 512, 1e-12);
      EXPECT_NEAR(rig.kernel.lfoPhase(2, 0), std::fmod(4.0 * M_PI / 3.0 + inc[2] * 512, kTwoPi),
                  1e-12);
      EXPECT_EQ(rig.kernel.lfoPhase(0, 1), 0.0);  // the other channel stays
    }
  }
}

// Records the phase offset each channel is processed with.
class RecordingKernel : public WobblitudeDSPKernel {
 public:
  // −1 marks a channel whose offset was never recorded.
  double offsets[2] = {-1.0, -1.0};
  void processChannels(double depth, double rightOffset, float dry, float wet, float volume,
                       const float* inL, const float* inR, float* outL, float* outR, int64_t n,
                       const std::array<double, 3>& increments) override {
    offsets[0] = 0.0;
    // Records the right channel's LFO offset as the base kernel receives it.
    offsets[1] = rightOffset;
    WobblitudeDSPKernel::processChannels(depth, rightOffset, dry, wet, volume, inL, inR, outL, outR,
                                         n, increments);
  }
};

// Dizzy must hand processChannels a right offset of π; otherwise it must be 0.
TEST(Process, DizzyPutsTheRightLfosHalfACycleAhead) {
  for (bool dizzy : {false, true}) {
    RecordingKernel k;
    k.allocate(2, 32, kRate);
    k.setDizzy(dizzy);
    std::vector<float> x(32, 0.1f), y(32);
    k.process(x.data(), x.data(), y.data(), y.data(), 32);
    EXPECT_EQ(k.offsets[0], 0.0);
    EXPECT_EQ(k.offsets[1], dizzy ? M_PI : 0.0);
  }
}

// Curve 0.5 gives 1 Hz, so each LFO moves 2π/44100 per frame, and 1000 frames per buffer. The
// sweep moves at tilt hertz: still at tilt 0, and 3·2π/44100 per frame at tilt 3.
TEST(Process, TheLfosAndSweepAdvanceByTheBufferLength) {
  WobblitudeDSPKernel k;
  k.allocate(2, 1000, kRate);
  k.setTilt(0.0f);
  std::vector<float> x(1000, 0.1f), y(1000);
  k.process(x.data(), x.data(), y.data(), y.data(), 1000);
  EXPECT_EQ(k.filterLFOPhase(), 0.0);  // tilt 0: the sweep stands still
  const double inc = 1.0 * kTwoPi / kRate;
  for (int c = 0; c < 2; ++c) {
    EXPECT_DOUBLE_EQ(k.lfoPhase(0, c), inc * 1000);
    EXPECT_DOUBLE_EQ(k.lfoPhase(1, c), 2.0 * M_PI / 3.0 + inc * 1000);
  }
  k.setTilt(3.0f);
  k.process(x.data(), x.data(), y.data(), y.data(), 1000);
  EXPECT_DOUBLE_EQ(k.filterLFOPhase(), 3.0 * kTwoPi / kRate * 1000);
  // Zero or negative frame counts leave outputs and phases alone.
  std::vector<float> untouched(4, 9.0f);
  const double before = k.lfoPhase(0, 0);
  k.process(x.data(), x.data(), untouched.data(), untouched.data(), 0);
  k.process(x.data(), x.data(), untouched.data(), untouched.data(), -3);
  EXPECT_EQ(untouched, std::vector<float>(4, 9.0f));
  EXPECT_EQ(k.lfoPhase(0, 0), before);
}

// While bypassed, each output must be exactly its input times the volume. Bypass must also freeze
// the delays, filters and LFOs, so after it ends the kernel matches one that never saw the
// bypassed buffer. A 5 ms scrub lets echoes of the first buffer reach the compared one.
TEST(Process, BypassScalesByTheVolumeAndFreezesEverything) {
  const auto a = noise(512, 1), b = noise(512, 2), c = noise(512, 3);
  WobblitudeDSPKernel withBypass, without;
  for (auto* k : {&withBypass, &without}) {
    k->allocate(2, 512, kRate);
    k->setHaze(0.7f);
    k->setScrub(0.005f);
    k->parametersChanged();
  }
  std::vector<float> l1(512), r1(512), l2(512), r2(512);
  withBypass.process(a.data(), b.data(), l1.data(), r1.data(), 512);
  without.process(a.data(), b.data(), l2.data(), r2.data(), 512);
  withBypass.setBypass(true);
  withBypass.setVolume(0.3f);
  std::vector<float> bl(512), br(512);
  withBypass.process(c.data(), b.data(), bl.data(), br.data(), 512);
  for (std::size_t i = 0; i < 512; ++i) {
    ASSERT_EQ(bl[i], c[i] * 0.3f);
    ASSERT_EQ(br[i], b[i] * 0.3f);
  }
  withBypass.setBypass(false);
  withBypass.setVolume(without.volume());
  // The echoes and LFOs carry on where they stood before the bypass.
  withBypass.process(c.data(), c.data(), l1.data(), r1.data(), 512);
  without.process(c.data(), c.data(), l2.data(), r2.data(), 512);
  EXPECT_EQ(l1, l2);
  EXPECT_EQ(r1, r2);
}

// A kernel allocated for 100 frames must render a 300-frame call exactly as three 100-frame calls.
// An unallocated kernel must leave the outputs as they are.
TEST(Process, BuffersLongerThanAllocatedAreRenderedInPieces) {
  WobblitudeDSPKernel whole, pieces;
  whole.allocate(2, 300, kRate);
  pieces.allocate(2, 100, kRate);
  auto l = noise(300, 8), r = noise(300, 9);
  std::vector<float> wl(300), wr(300), pl(300), pr(300);
  for (int i = 0; i < 3; ++i)
    whole.process(l.data() + 100 * i, r.data() + 100 * i, wl.data() + 100 * i, wr.data() + 100 * i,
                  100);
  pieces.process(l.data(), r.data(), pl.data(), pr.data(), 300);
  EXPECT_EQ(wl, pl);
  EXPECT_EQ(wr, pr);
  WobblitudeDSPKernel unallocated;  // nothing to render with: outputs untouched
  std::vector<float> out(4, 9.0f);
  unallocated.process(l.data(), r.data(), out.data(), out.data(), 4);
  EXPECT_EQ(out, std::vector<float>(4, 9.0f));
}

// Output written over the input must equal output written to separate buffers bit for bit.
TEST(Process, WorksInPlace) {
  WobblitudeDSPKernel separate, inPlace;
  for (auto* k : {&separate, &inPlace}) k->allocate(2, 256, kRate);
  auto l = noise(256, 4), r = noise(256, 5);
  std::vector<float> ol(256), orr(256);
  separate.process(l.data(), r.data(), ol.data(), orr.data(), 256);
  inPlace.process(l.data(), r.data(), l.data(), r.data(), 256);
  EXPECT_EQ(l, ol);
  EXPECT_EQ(r, orr);
}

// NaN and ±infinity in the input, and NaN, ±infinity and 1e30 in every parameter and the tempo,
// with sync and tangy both off and on, must still give finite output. Once the settings are sane
// again, 40 buffers must give finite, non-silent output and finite LFO phases.
TEST(Process, NonFiniteInputsAndSettingsGiveFiniteOutputAndRecover) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  WobblitudeDSPKernel k;
  k.allocate(2, 128, kRate);
  std::vector<float> x = noise(128, 6), l(128), r(128);
  auto finite = [&] {
    for (std::size_t i = 0; i < 128; ++i)
      if (!std::isfinite(l[i]) || !std::isfinite(r[i])) return false;
    return true;
  };
  std::vector<float> bad = x;
  bad[3] = nan;
  bad[70] = inf;
  bad[71] = -inf;
  k.setHaze(0.9f);
  k.parametersChanged();
  k.process(bad.data(), bad.data(), l.data(), r.data(), 128);
  EXPECT_TRUE(finite());
  for (float v : {nan, inf, -inf, 1e30f}) {
    k.setBite(v);
    k.setCurve(v);
    k.setHaze(v);
    k.setHeft(v);
    k.setScrub(v);
    k.setTilt(v);
    k.setVolume(v);
    for (bool s : {false, true}) {
      k.setSync(s);
      k.setTangy(s);
      k.setHostTempo(static_cast<double>(v));
      k.parametersChanged();
      k.process(x.data(), x.data(), l.data(), r.data(), 128);
      EXPECT_TRUE(finite()) << v << " sync " << s;
    }
  }
  // Back to sane settings, sound returns.
  k.setBite(0.5f);
  k.setCurve(0.5f);
  k.setHaze(0.5f);
  k.setHeft(0.5f);
  k.setScrub(0.5f);
  k.setTilt(0.5f);
  k.setVolume(0.5f);
  k.setHostTempo(120.0);
  k.parametersChanged();
  float energy = 0.0f;
  for (int i = 0; i < 40; ++i) {
    k.process(x.data(), x.data(), l.data(), r.data(), 128);
    ASSERT_TRUE(finite());
    for (float y : l) energy += y * y;
  }
  EXPECT_GT(energy, 0.0f);
  for (int s = 0; s < 3; ++s) EXPECT_TRUE(std::isfinite(k.lfoPhase(s, 0)));
}

// Each side on its own, one after the other, with the kernel's fast building
// blocks.
class OneSideAtATimeKernel : public WobblitudeDSPKernel {
 public:
  // Runs the left side and then the right, through the virtual processChannel, with offsets 0 and
  // rightOffset. The const_cast turns the kernel's const accessors into the mutable parts that
  // processChannel takes.
  void processChannels(double depth, double rightOffset, float dry, float wet, float volume,
                       const float* inL, const float* inR, float* outL, float* outR, int64_t n,
                       const std::array<double, 3>& inc) override {
    auto own = [](const auto& parts) -> auto& {
      return const_cast<std::decay_t<decltype(parts)>&>(parts);
    };
    processChannel(depth, 0.0, dry, wet, volume, inL, outL, n, 0, inc, own(filtersL()),
                   own(delaysL()), own(delayLPL()));
    processChannel(depth, rightOffset, dry, wet, volume, inR, outR, n, 1, inc, own(filtersR()),
                   own(delaysR()), own(delayLPR()));
  }
};

// The signal path written out plainly: one channel after the other, one
// std::sin per gain, one delay line and one biquad section at a time.
class PlainKernel : public OneSideAtATimeKernel {
 public:
  // Applies a tremolo gain per stream from an exact sine, then advances and wraps each LFO by n
  // frames. Each stream goes through its delay and then its low-pass into a scratch buffer and is
  // mixed dry and wet. The three streams are then filtered, summed by the cheap rule and scaled.
  void processChannel(double depth, double psi, float dry, float wet, float volume,
                      const float* input, float* output, int64_t n, int channel,
                      const std::array<double, 3>& inc, std::vector<IIRKernel>& filters,
                      std::vector<SimpleDelayKernel>& delays,
                      std::vector<IIRKernel>& lowpasses) override {
    const auto c = static_cast<std::size_t>(channel);
    // Scratch buffers are resized on each call to this block's length, so blocks of any length
    // work.
    for (auto& b : streamBuf_) b.resize(static_cast<std::size_t>(n));
    delayBuf_.resize(static_cast<std::size_t>(n));
    const double h = depth * 0.5;
    for (int64_t i = 0; i < n; ++i)
      for (std::size_t k = 0; k < 3; ++k) {
        const double g =
            1.0 - h * (1.0 - std::sin(lfoPhases_[k][c] + inc[k] * static_cast<double>(i) + psi));
        streamBuf_[k][static_cast<std::size_t>(i)] = input[i] * static_cast<float>(g);
      }
    for (std::size_t k = 0; k < 3; ++k) {
      double p = lfoPhases_[k][c] + inc[k] * static_cast<double>(n);
      // Only phases above 2π wrap: 7.0 becomes about 0.717, while a phase of exactly 2π is kept.
      if (p > kTwoPi) p = p - std::floor(p / kTwoPi) * kTwoPi;
      lfoPhases_[k][c] = p;
    }
    for (std::size_t k = 0; k < 3; ++k) {
      float* d = delayBuf_.data();
      std::copy_n(streamBuf_[k].data(), n, d);
      // The delay runs before the low-pass, and each stream reuses the one scratch buffer.
      delays[k].process(d, n);
      lowpasses[k].process(d, n);
      for (int64_t i = 0; i < n; ++i) {
        float& s = streamBuf_[k][static_cast<std::size_t>(i)];
        s = s * dry + d[i] * wet;
      }
    }
    for (std::size_t k = 0; k < 3; ++k) filters[k].process(streamBuf_[k].data(), n);
    for (int64_t i = 0; i < n; ++i) {
      const auto j = static_cast<std::size_t>(i);
      const float s0 = streamBuf_[0][j], s1 = streamBuf_[1][j], s2 = streamBuf_[2][j];
      float sum = s0 + s1 + s2;
      // Cheap drops stream 1 when numb is on and stream 0 otherwise, as the weights 101 and 110
      // above show.
      if (cheap()) sum = numb() ? s0 + s2 : s1 + s2;
      // Volume is applied before the filter gain; this grouping fixes the float rounding that the
      // exact one-frame comparison checks against.
      output[i] = filterGain_ * (sum * volume);
    }
  }

 private:
  std::array<std::vector<float>, 3> streamBuf_;
  std::vector<float> delayBuf_;
};

// A named change applied to both kernels before parametersChanged; the name becomes the test
// suffix.
struct Setting {
  const char* name;
  void (*apply)(WobblitudeDSPKernel&);
};

class WholePath : public ::testing::TestWithParam<Setting> {};

// Thirty blocks alternate between 1024 and 333 frames. Within a block the fast gains need not be
// exact sines, so the worst absolute difference only has to stay under 1e-5.
TEST_P(WholePath, MatchesThePlainRendering) {
  WobblitudeDSPKernel fast;
  PlainKernel plain;
  for (WobblitudeDSPKernel* k : {&fast, static_cast<WobblitudeDSPKernel*>(&plain)}) {
    k->allocate(2, 1024, kRate);
    GetParam().apply(*k);
    k->parametersChanged();
  }
  double worst = 0.0;
  for (int block = 0; block < 30; ++block) {
    const int64_t n = block % 3 == 0 ? 1024 : 333;
    const auto l = noise(static_cast<std::size_t>(n), static_cast<unsigned>(10 + block));
    const auto r = noise(static_cast<std::size_t>(n), static_cast<unsigned>(50 + block));
    std::vector<float> fl(l.size()), fr(l.size()), pl(l.size()), pr(l.size());
    fast.process(l.data(), r.data(), fl.data(), fr.data(), n);
    plain.process(l.data(), r.data(), pl.data(), pr.data(), n);
    for (std::size_t i = 0; i < l.size(); ++i)
      worst = std::max({worst, std::fabs(double(fl[i]) - pl[i]), std::fabs(double(fr[i]) - pr[i])});
  }
  EXPECT_LT(worst, 1e-5);
}

// Blocks of many lengths, short ones among them, and a change of delay
// times halfway, so glides start, run and settle.
template <class Render>
void runBlocks(WobblitudeDSPKernel& a, WobblitudeDSPKernel& b, Render render) {
  // The ten lengths cycle through every block. At block 30 the scrub is halved on both kernels, so
  // that delay glides start and settle mid-run.
  const int64_t lengths[] = {1, 7, 64, 333, 1024, 5, 512, 8, 9, 100};
  for (int block = 0; block < 60; ++block) {
    if (block == 30)
      for (WobblitudeDSPKernel* k : {&a, &b}) {
        k->setScrub(k->scrub() * 0.5f);
        k->parametersChanged();
      }
    const int64_t n = lengths[block % 10];
    const auto l = noise(static_cast<std::size_t>(n), static_cast<unsigned>(100 + block));
    const auto r = noise(static_cast<std::size_t>(n), static_cast<unsigned>(200 + block));
    std::vector<float> al(l.size()), ar(l.size()), bl(l.size()), br(l.size());
    render(a, l.data(), r.data(), al.data(), ar.data(), n);
    render(b, l.data(), r.data(), bl.data(), br.data(), n);
    // Both kernels must match bit for bit on every block.
    ASSERT_EQ(al, bl) << "block " << block << " of " << n;
    ASSERT_EQ(ar, br) << "block " << block << " of " << n;
  }
}

TEST_P(WholePath, BothSidesSideBySideEqualOneSideAfterTheOther) {
  WobblitudeDSPKernel fast;
  OneSideAtATimeKernel single;
  for (WobblitudeDSPKernel* k : {&fast, static_cast<WobblitudeDSPKernel*>(&single)}) {
    k->allocate(2, 1024, kRate);
    GetParam().apply(*k);
    k->parametersChanged();
  }
  // The baseline pass continues from the state the wide pass left. Wide instructions are switched
  // back on at the end, as the setting is global.
  for (bool wide : {true, false}) {
    accel::setWideInstructions(wide);
    runBlocks(fast, single,
              [](WobblitudeDSPKernel& k, const float* l, const float* r, float* ol, float* orr,
                 int64_t n) { k.process(l, r, ol, orr, n); });
  }
  accel::setWideInstructions(true);
}

// A change of heft halfway through the 4000 single frames starts glides under exact comparison.
TEST_P(WholePath, OneFrameBlocksMatchThePlainRenderingExactly) {
  // A frame at a time the gains take the exact sines too, so nothing may
  // differ at all; a change of delay times halfway starts glides.
  WobblitudeDSPKernel fast;
  PlainKernel plain;
  for (WobblitudeDSPKernel* k : {&fast, static_cast<WobblitudeDSPKernel*>(&plain)}) {
    k->allocate(2, 16, kRate);
    GetParam().apply(*k);
    k->parametersChanged();
  }
  const auto l = noise(4000, 7), r = noise(4000, 8);
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (i == 2000)
      for (WobblitudeDSPKernel* k : {&fast, static_cast<WobblitudeDSPKernel*>(&plain)}) {
        k->setHeft(k->heft() * 0.5f);
        k->parametersChanged();
      }
    float fl, fr, pl, pr;
    fast.process(&l[i], &r[i], &fl, &fr, 1);
    plain.process(&l[i], &r[i], &pl, &pr, 1);
    ASSERT_EQ(fl, pl) << "frame " << i;
    ASSERT_EQ(fr, pr) << "frame " << i;
  }
}

TEST_P(WholePath, WideAndBaselineInstructionsGiveTheSameOutput) {
  WobblitudeDSPKernel wide, baseline;
  for (WobblitudeDSPKernel* k : {&wide, &baseline}) {
    k->allocate(2, 1024, kRate);
    GetParam().apply(*k);
    k->parametersChanged();
  }
  runBlocks(wide, baseline,
            [&](WobblitudeDSPKernel& k, const float* l, const float* r, float* ol, float* orr,
                int64_t n) {
              // The setting is global, so it is switched before each call: wide for one kernel and
              // baseline for the other.
              accel::setWideInstructions(&k == &wide);
              k.process(l, r, ol, orr, n);
            });
  accel::setWideInstructions(true);
}

// Four settings are used: the defaults, factory preset 2, fast synced rates at 180 BPM with full
// bite, and numb with cheap at full volume with heavy haze and a 10 ms scrub.
INSTANTIATE_TEST_SUITE_P(
    Kernel, WholePath,
    ::testing::Values(Setting{"defaults", [](WobblitudeDSPKernel&) {}},
                      Setting{"preset2", [](WobblitudeDSPKernel& k) { applyFactoryPreset(k, 2); }},
                      Setting{"syncFast",
                              [](WobblitudeDSPKernel& k) {
                                k.setSync(true);
                                k.setCurve(1.0f);
                                k.setHostTempo(180.0);
                                k.setBite(1.0f);
                              }},
                      Setting{"numbCheapLoud",
                              [](WobblitudeDSPKernel& k) {
                                k.setNumb(true);
                                k.setCheap(true);
                                k.setVolume(1.0f);
                                k.setHaze(0.9f);
                                k.setScrub(0.01f);
                              }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
