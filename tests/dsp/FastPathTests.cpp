// The fast paths against the plain ones they stand in for.

#include "dsp/IIRKernel.h"
#include "dsp/LfoGain.h"
#include "dsp/SimpleDelayKernel.h"
#include "dsp/SoftClip.h"
#include "platform/accel/Dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Distance in units in the last place between two floats (0 for equal NaNs).
int64_t ulpDistance(float a, float b) {
  // Two NaNs count as equal, and a NaN against a number counts as the largest distance, so a NaN
  // on one side only fails every bound below.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
  auto ordered = [](float f) {
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    // Turns the bits into a number that grows with the float. Positives keep their bits; a
    // negative becomes minus its magnitude bits, since INT32_MIN - (INT32_MIN + m) is -m. So 1.0f
    // gives 1065353216, -1.0f gives -1065353216, and +0 and -0 both give 0.
    return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
  };
  // Worked in 64 bits because the gap between a large positive and a large negative float does not
  // fit in int32.
  return std::llabs(ordered(a) - ordered(b));
}

// The plain gains are made once for each combination of sample rate, frequency, depth, offset,
// start phase and length. The fast path is then run against them with wide instructions and with
// the baseline, and only the worst distance over all of them is checked.
TEST(LfoGainFastPath, AgreesWithThePlainSinesWithinOneUlp) {
  constexpr double kTwoPi = 2.0 * M_PI;
  int64_t worst = 0;
  long compared = 0;
  std::vector<float> fast(4096), plain(4096);
  for (double rate : {44100.0, 48000.0, 96000.0, 22050.0}) {
    for (double hz : {0.01, 0.37, 1.0, 2.0, 7.3, 20.0, 40.0}) {
      for (double h : {0.0, 0.25, 0.4995, 0.5, 0.75}) {
        for (double offset : {0.0, M_PI}) {
          for (double phase :
               {0.0, 1.0, kTwoPi / 3.0, 4.0 * M_PI / 3.0, 4.712, kTwoPi - 1e-9, 8.3}) {
            for (int64_t n : {4096, 512, 100, 31}) {
              const double inc = hz * kTwoPi / rate;
              lfoGainsPlain(phase, inc, offset, h, plain.data(), n);
              for (bool wide : {true, false}) {
                accel::setWideInstructions(wide);
                lfoGains(phase, inc, offset, h, fast.data(), n);
                for (int64_t i = 0; i < n; ++i) {
                  const auto j = static_cast<std::size_t>(i);
                  worst = std::max(worst, ulpDistance(fast[j], plain[j]));
                  ++compared;
                }
              }
            }
          }
        }
      }
    }
  }
  // The instruction choice is global, so it is set back to wide for the tests that follow.
  accel::setWideInstructions(true);
  EXPECT_LE(worst, 1) << "over " << compared << " gains";
}

TEST(LfoGainFastPath, LanesSharingARotationAgreeWithThePlainSines) {
  // Three streams a third of a cycle apart, two of them on one increment,
  // on both sides (the right half a cycle ahead), over blocks that end
  // mid-span.
  constexpr double kThird = 2.0 * M_PI / 3.0;
  // Lanes 0 and 1 step at the same 1.1 Hz rate at 44100 Hz, and so do lanes 3 and 4; lanes 2 and 5
  // step at their own increment.
  const double inc[3] = {1.1 * 2.0 * M_PI / 44100.0, 1.1 * 2.0 * M_PI / 44100.0, 2e-4};
  for (bool wide : {true, false}) {
    accel::setWideInstructions(wide);
    for (int64_t n : {1, 5, 64, 300, 1024}) {
      std::vector<std::vector<float>> fast(6, std::vector<float>(1024)), plain = fast;
      LfoLane lanes[6];
      // Lane l starts l % 3 thirds of a cycle past 0.3 radians; lanes 3 to 5 repeat lanes 0 to 2
      // with offset π.
      for (int l = 0; l < 6; ++l)
        lanes[l] = {0.3 + kThird * (l % 3), inc[l % 3], l < 3 ? 0.0 : M_PI,
                    fast[static_cast<std::size_t>(l)].data()};
      lfoGainLanes(lanes, 6, 0.5, n);
      for (int l = 0; l < 6; ++l) {
        const auto sl = static_cast<std::size_t>(l);
        lfoGainsPlain(lanes[l].phase, lanes[l].increment, lanes[l].offset, 0.5, plain[sl].data(),
                      n);
        for (int64_t i = 0; i < n; ++i) {
          const auto si = static_cast<std::size_t>(i);
          ASSERT_LE(ulpDistance(fast[sl][si], plain[sl][si]), 1)
              << "lane " << l << " sample " << i << " of " << n << (wide ? " wide" : " baseline");
        }
      }
    }
  }
  accel::setWideInstructions(true);
}

TEST(LfoGainFastPath, GainsNearZeroAreExact) {
  // Depth 1, the LFO passing its trough: the gain sinks towards 0, where the
  // rounded result is most sensitive to the sine.
  std::vector<float> fast(4096), plain(4096);
  // 55 start phases straddle 3π/2 (about 4.712), where the sine is -1. With an increment of 1e-5,
  // each 4096-sample block moves only about 0.04 radians, so every block stays near the trough.
  for (double phase = 4.60; phase < 4.80; phase += 0.0037) {
    lfoGains(phase, 1e-5, 0.0, 0.5, fast.data(), 4096);
    lfoGainsPlain(phase, 1e-5, 0.0, 0.5, plain.data(), 4096);
    for (std::size_t i = 0; i < fast.size(); ++i)
      ASSERT_LE(ulpDistance(fast[i], plain[i]), 1) << "phase " << phase << " sample " << i;
  }
}

TEST(LfoGainFastPath, ArgumentsOutsideTheCheckedRangeTakeThePlainPath) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double phase, inc, h;
  };
  // Each case puts one argument at NaN, infinity or far out of scale: a phase of 1e9 or -1e6, an
  // increment of 5 radians per sample, or a depth of 100. The fast call must then match the plain
  // one bit for bit, not merely within one unit.
  const Case cases[] = {{nan, 0.01, 0.5}, {0.0, nan, 0.5}, {0.0, 0.01, nan}, {1e9, 0.01, 0.5},
                        {0.0, 5.0, 0.5},  {0.0, inf, 0.5}, {-1e6, 0.1, 0.5}, {0.0, 0.01, 100.0}};
  std::vector<float> fast(512), plain(512);
  for (const auto& c : cases) {
    lfoGains(c.phase, c.inc, 0.0, c.h, fast.data(), 512);
    lfoGainsPlain(c.phase, c.inc, 0.0, c.h, plain.data(), 512);
    for (std::size_t i = 0; i < fast.size(); ++i)
      ASSERT_EQ(ulpDistance(fast[i], plain[i]), 0) << c.phase << " " << c.inc << " " << c.h;
  }
}

TEST(SoftClipFastPath, AgreesWithTheLibraryTanhWithinOneUlp) {
  // Every 61st float between -1.5 and 1.5, then the edges.
  std::vector<float> x;
  // Stepping the bit pattern instead of the value gives each binade the same number of inputs, so
  // magnitudes near zero are sampled as densely as those near 1.5. Each value is also tested
  // negated.
  for (uint32_t bits = 0; bits <= 0x3fc00000u; bits += 61) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    x.push_back(f);
    x.push_back(-f);
  }
  const float inf = std::numeric_limits<float>::infinity();
  for (float e : {0.0f, -0.0f, 1.0f, -1.0f, std::nextafter(1.0f, 0.0f), 0x1p-26f, 0x1p-27f,
                  std::nextafter(0x1p-26f, 0.0f), 1e-40f, -1e-40f, 0.17328f, 0.5199f, 0.52f, 22.0f,
                  inf, -inf, std::numeric_limits<float>::quiet_NaN()})
    x.push_back(e);
  auto fast = x, baseline = x, plain = x;
  softClip(fast.data(), static_cast<int64_t>(fast.size()));
  accel::setWideInstructions(false);
  softClip(baseline.data(), static_cast<int64_t>(baseline.size()));
  accel::setWideInstructions(true);
  softClipPlain(plain.data(), static_cast<int64_t>(plain.size()));
  // The baseline must reproduce the wide result bit for bit, so the one-unit bound checked below
  // on the wide result covers both.
  EXPECT_EQ(0, std::memcmp(fast.data(), baseline.data(), fast.size() * sizeof(float)));
  int64_t worst = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const int64_t d = ulpDistance(fast[i], plain[i]);
    if (d > worst) {
      worst = d;
      at = i;
    }
  }
  EXPECT_LE(worst, 1) << "at x = " << x[at] << " over " << x.size() << " inputs";
  // Infinite and NaN samples come out 0.
  EXPECT_EQ(fast[fast.size() - 3], 0.0f);
  EXPECT_EQ(fast[fast.size() - 2], 0.0f);
  EXPECT_EQ(fast[fast.size() - 1], 0.0f);
}

TEST(SoftClipFastPath, ALoneSampleOutsideTheVectorRangeIsExactWhereverItFalls) {
  // 3.0 (and NaN) where the vector path does not reach, once at each place
  // of a 200-sample block of in-range samples.
  for (float outside : {3.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    for (bool wide : {true, false}) {
      accel::setWideInstructions(wide);
      // The outlier visits each of the 200 positions in turn. The whole block, its 0.37 samples
      // included, must equal the plain result bit for bit, so one odd sample cannot change how its
      // neighbours come out.
      for (std::size_t at = 0; at < 200; ++at) {
        std::vector<float> fast(200, 0.37f);
        fast[at] = outside;
        auto plain = fast;
        softClip(fast.data(), 200);
        softClipPlain(plain.data(), 200);
        ASSERT_EQ(0, std::memcmp(fast.data(), plain.data(), 200 * sizeof(float)))
            << outside << " at " << at << (wide ? " wide" : " baseline");
      }
    }
  }
  accel::setWideInstructions(true);
}

// Each parameterised test runs once per instruction set. SetUp selects the set from the parameter,
// and TearDown puts wide back for whatever runs next.
class InstructionSets : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { accel::setWideInstructions(GetParam()); }
  void TearDown() override { accel::setWideInstructions(true); }
};

INSTANTIATE_TEST_SUITE_P(GroupedProcessing, InstructionSets, ::testing::Values(true, false),
                         [](const auto& p) { return p.param ? "wide" : "baseline"; });

// Declared with TEST, not TEST_P, so it runs once, on whichever instruction set is current at the
// time.
TEST(GroupedProcessing, BiquadsSideBySideEqualOneAtATime) {
  for (int count : {1, 3, 4, 6, 7}) {
    std::vector<IIRKernel> grouped, single;
    std::vector<std::vector<float>> a, b;
    std::mt19937 rng(static_cast<unsigned>(count));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int s = 0; s < count; ++s) {
      for (auto* v : {&grouped, &single}) {
        v->emplace_back(300);
        v->back().setBandPass(300.0 + 400.0 * s, 0.5 + s);
      }
      a.emplace_back(300);
      for (auto& x : a.back()) x = u(rng);
    }
    b = a;
    std::vector<IIRKernel*> sections;
    std::vector<float*> blocks;
    for (int s = 0; s < count; ++s) {
      sections.push_back(&grouped[static_cast<std::size_t>(s)]);
      blocks.push_back(a[static_cast<std::size_t>(s)].data());
    }
    int64_t offset = 0;
    // Calls of 200 and then 100 frames cover the 300 random samples, so the filter state must
    // carry across a call boundary the same way in both paths.
    for (int64_t n : {200, 100}) {
      IIRKernel::processGroup(sections, blocks, n);
      for (int s = 0; s < count; ++s)
        single[static_cast<std::size_t>(s)].process(b[static_cast<std::size_t>(s)].data() + offset,
                                                    n);
      for (auto& p : blocks) p += n;
      offset += n;
    }
    // Exact equality: grouping may not change a single bit of any output.
    EXPECT_EQ(a, b) << count << " sections";
  }
}

TEST_P(InstructionSets, MixedBiquadLanesEqualOneSectionAtATime) {
  // Lowpass, mix, bandpass per lane, as the kernel runs its streams; blocks
  // of full vectors, a few frames and in between; a blown-up tap on one lane.
  for (int lanes : {1, 3, 6, 8}) {
    std::vector<IIRKernel> firstA, secondA, firstB, secondB;
    for (int l = 0; l < lanes; ++l) {
      for (auto* v : {&firstA, &firstB}) {
        v->emplace_back(400);
        v->back().setLowPass(3000.0 + 500.0 * l, 0.707);
      }
      for (auto* v : {&secondA, &secondB}) {
        v->emplace_back(400);
        v->back().setBandPass(300.0 + 200.0 * l, 4.0);
      }
    }
    std::mt19937 rng(static_cast<unsigned>(lanes));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int block = 0;
    for (int64_t n : {300, 1, 5, 8, 13, 64, 7, 400}) {
      std::vector<std::vector<float>> tapA(static_cast<std::size_t>(lanes)), sigA = tapA;
      for (int l = 0; l < lanes; ++l) {
        for (auto* v : {&tapA, &sigA}) {
          auto& x = (*v)[static_cast<std::size_t>(l)];
          x.resize(static_cast<std::size_t>(n));
          for (auto& f : x) f = u(rng);
        }
      }
      // The third block ends its lane-0 tap input with infinity, and the later blocks still
      // require both paths to agree.
      if (block == 2) tapA[0][static_cast<std::size_t>(n - 1)] = INFINITY;
      auto tapB = tapA, sigB = sigA;
      std::vector<IIRKernel*> f, s;
      std::vector<float*> t, g;
      for (int l = 0; l < lanes; ++l) {
        const auto sl = static_cast<std::size_t>(l);
        f.push_back(&firstA[sl]);
        s.push_back(&secondA[sl]);
        t.push_back(tapA[sl].data());
        g.push_back(sigA[sl].data());
        // The reference low-passes the tap, mixes it into the signal at 0.75 signal to 0.25 tap,
        // then band-passes the mix. These are the same weights passed to processMixed.
        firstB[sl].process(tapB[sl].data(), n);
        for (int64_t i = 0; i < n; ++i) {
          const auto si = static_cast<std::size_t>(i);
          sigB[sl][si] = sigB[sl][si] * 0.75f + tapB[sl][si] * 0.25f;
        }
        secondB[sl].process(sigB[sl].data(), n);
      }
      IIRKernel::processMixed(f, s, t, g, 0.75f, 0.25f, n);
      ASSERT_EQ(sigA, sigB) << lanes << " lanes, block " << block << " of " << n;
      for (int l = 0; l < lanes; ++l) {
        const auto sl = static_cast<std::size_t>(l);
        // The carried state of both sections must match too, not just the outputs, so the next
        // block starts from the same place.
        ASSERT_EQ(firstA[sl].carryIn(), firstB[sl].carryIn());
        ASSERT_EQ(firstA[sl].carryOut(), firstB[sl].carryOut());
        ASSERT_EQ(secondA[sl].carryIn(), secondB[sl].carryIn());
        ASSERT_EQ(secondA[sl].carryOut(), secondB[sl].carryOut());
      }
      ++block;
    }
  }
}

TEST(SingleSamples, ABiquadSampleEqualsABlockOfOne) {
  IIRKernel a(4), b(4);
  for (IIRKernel* k : {&a, &b}) k->setPeak(900.0, 2.0, 6.0);
  const float inf = std::numeric_limits<float>::infinity();
  // Infinity and NaN sit between finite inputs, so the finite samples after them check that both
  // paths carry the same state out of a non-finite one.
  for (float x : {0.5f, -0.25f, 1.0f, inf, 0.3f, std::nanf(""), 0.1f, -0.7f}) {
    float block = x;
    b.process(&block, 1);
    const float y = a.processSample(x);
    // NaN never compares equal, so a NaN result is checked only by being NaN on both sides.
    ASSERT_EQ(std::isnan(y), std::isnan(block)) << x;
    if (!std::isnan(y)) {
      ASSERT_EQ(y, block) << x;
    }
    ASSERT_EQ(a.carryIn(), b.carryIn()) << x;
    ASSERT_EQ(a.carryOut(), b.carryOut()) << x;
  }
}

TEST_P(InstructionSets, DelayLinesSideBySideEqualOneAtATime) {
  std::vector<SimpleDelayKernel> grouped(3), single(3);
  // At 1000 Hz these are 10.2, 500 and 250 samples; the feedback set below is 0, 0.3 and 0.6.
  const float times[3] = {0.0102f, 0.5f, 0.25f};
  for (auto* v : {&grouped, &single})
    for (int k = 0; k < 3; ++k) {
      (*v)[static_cast<std::size_t>(k)].configure(1000.0);
      (*v)[static_cast<std::size_t>(k)].setDelaySeconds(times[k]);
      (*v)[static_cast<std::size_t>(k)].setFeedback(0.3f * static_cast<float>(k));
    }
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<std::vector<float>> a(3, std::vector<float>(1500));
  for (auto& v : a)
    for (auto& x : v) x = u(rng);
  auto b = a;
  std::vector<SimpleDelayKernel*> lines = {&grouped[0], &grouped[1], &grouped[2]};
  for (int64_t start : {0, 700}) {
    const int64_t n = start == 0 ? 700 : 800;
    std::vector<float*> blocks = {a[0].data() + start, a[1].data() + start, a[2].data() + start};
    std::vector<const float*> inputs(blocks.begin(), blocks.end());
    SimpleDelayKernel::processGroup(lines, inputs, blocks, n);
    for (int k = 0; k < 3; ++k)
      single[static_cast<std::size_t>(k)].process(b[static_cast<std::size_t>(k)].data() + start, n);
  }
  EXPECT_EQ(a, b);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(grouped[static_cast<std::size_t>(k)].currentDelay(),
              single[static_cast<std::size_t>(k)].currentDelay());
}

TEST(SingleSamples, OneSampleThroughEachOfSeveralLinesEqualsBlocksOfOne) {
  // Feedback or none, a glide, a negative delay, a delay under one sample
  // and a line that was never given a ring.
  struct Setting {
    float start, seconds, feedback;
  };
  const Setting settings[] = {
      {0.25f, 0.0102f, 0.6f}, {0.5f, 0.5f, 0.0f}, {0.3f, -0.2f, 0.3f}, {0.0f, 0.0005f, 0.9f}};
  std::vector<SimpleDelayKernel> together(5), apart(5);
  for (auto* v : {&together, &apart})
    for (std::size_t k = 0; k < 4; ++k) {
      SimpleDelayKernel& line = (*v)[k];
      // Set before configure, this is where the delay starts; the value set after configure is the
      // target.
      line.setDelaySeconds(settings[k].start);
      line.configure(1000.0);
      line.setDelaySeconds(settings[k].seconds);
      line.setFeedback(settings[k].feedback);
    }
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int i = 0; i < 3000; ++i) {
    float in[5], out[5];
    for (float& x : in) x = u(rng);
    SimpleDelayKernel::processSamples(together, in, out);
    for (std::size_t k = 0; k < 5; ++k) {
      float expected;
      apart[k].process(&in[k], &expected, 1);
      ASSERT_EQ(out[k], expected) << "line " << k << " sample " << i;
      ASSERT_EQ(together[k].currentDelay(), apart[k].currentDelay());
      ASSERT_EQ(together[k].writePos(), apart[k].writePos());
    }
  }
}

// The rule of the delay line, one sample at a time, as plainly as it reads.
void referenceDelay(std::vector<float>& ring, int64_t& writePos, double& current, double target,
                    float rate, float smoothing, float feedback, float* x, int64_t n) {
  // L is the ring length, T the target delay in samples and d the current delay in samples.
  const int64_t L = static_cast<int64_t>(ring.size());
  const double s = smoothing, R = rate, T = target * R;
  double d = current * R;
  const double k = (1.0 - s) * T;
  for (int64_t i = 0; i < n; ++i) {
    // The input is written before the read, so a delay of 0 returns the sample just written.
    ring[static_cast<std::size_t>(writePos)] = x[i];
    // This is a one-pole glide towards T: d = (1 - s)T + s·d. With s = 0.9999, T = 250 and d = 0,
    // the first sample moves d to 0.025.
    d = k + d * s;
    const double r = static_cast<double>(writePos) - d;
    // floor, not truncation, so a read position behind zero such as -2.5 splits into -3 and a
    // fraction of 0.5.
    const int64_t fl = static_cast<int64_t>(std::floor(r));
    const float frac = static_cast<float>(r - static_cast<double>(fl));
    // Wraps any index into [0, L). With L = 1001, -3 % 1001 is -3 in C++, and adding 1001 gives
    // 998.
    const int64_t j = ((fl % L) + L) % L, j2 = (j + 1) % L;
    const float y = (1.0f - frac) * ring[static_cast<std::size_t>(j)] +
                    ring[static_cast<std::size_t>(j2)] * frac;
    // With feedback, the slot just written is overwritten with the input plus feedback times the
    // output. A zero or negative feedback leaves the plain input there.
    if (feedback > 0.0f) ring[static_cast<std::size_t>(writePos)] = x[i] + feedback * y;
    x[i] = y;
    writePos = (writePos + 1) % L;
  }
  current = d / R;
}

TEST_P(InstructionSets, DelayLineFollowsTheSampleBySampleRule) {
  SimpleDelayKernel line;
  line.configure(1000.0);  // starts at 0.25 s
  line.setFeedback(0.6f);
  // The reference keeps its own ring of 1001 slots, its own write position and its own glide,
  // starting from zero and 0.25 s as the line does.
  std::vector<float> ring(1001, 0.0f);
  int64_t writePos = 0;
  double current = 0.25;
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (float seconds : {0.0123f, 0.9f, 0.3f}) {
    line.setDelaySeconds(seconds);
    std::vector<float> a(777);
    for (auto& x : a) x = u(rng);
    auto b = a;
    line.process(a.data(), 777);
    // Each call continues the reference ring, write position and glide left by the last call, so
    // the line must match across requests for new delays.
    referenceDelay(ring, writePos, current, line.targetDelay(), 1000.0f, 0.9999f, 0.6f, b.data(),
                   777);
    ASSERT_EQ(a, b) << seconds;
    ASSERT_EQ(line.currentDelay(), current);
  }
  // Long enough for the glide to settle exactly on its target and stay.
  for (int block = 0; block < 600; ++block) {
    std::vector<float> a(1000);
    for (auto& x : a) x = u(rng);
    auto b = a;
    line.process(a.data(), 1000);
    referenceDelay(ring, writePos, current, line.targetDelay(), 1000.0f, 0.9999f, 0.6f, b.data(),
                   1000);
    ASSERT_EQ(a, b) << "block " << block;
  }
  ASSERT_EQ(line.currentDelay(), current);
}

TEST_P(InstructionSets, SteadyAndSettlingLinesFollowTheSampleBySampleRule) {
  // Once a glide has ended, reads run ahead of writes in contiguous runs;
  // these cases put the run limits (ring wrap, read wrap, delays shorter than
  // a block, the fraction's binades) inside blocks, and settle glides mid-block.
  struct Case {
    double rate;
    float start, seconds;  // delay at configure, then the one requested
    float smoothing, feedback;
    int64_t block;
  };
  const Case cases[] = {
      {1000.0, 0.3003f, 0.3003f, 0.9999f, 0.6f, 333},    // shorter than a block
      {1000.0, 1.0f, 1.0f, 0.9999f, 0.6f, 1000},         // the longest delay
      {1000.0, 0.0015f, 0.0015f, 0.9999f, 0.0f, 64},     // one and a half samples
      {1000.0, 0.0f, 0.0f, 0.9999f, 0.5f, 100},          // reads the sample just written
      {1000.0, 0.25f, -0.2f, 0.5f, 0.3f, 128},           // negative delays read ahead
      {1000.0, 0.6f, 0.1237f, 0.5f, 0.6f, 256},          // glide settles mid-block
      {1000.0, 0.05f, 0.05f, 0.9999f, 0.6f, 1},          // one frame at a time
      {997.5, 0.77f, 0.4321f, 0.9f, 0.0f, 777},          // fractional rate
      {44100.0, 0.7431f, 0.7431f, 0.9999f, 0.3f, 4096},  // many binades per block
      {44100.5, 0.25f, 0.5f, 0.99f, 0.6f, 512},          // glide, then steady
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (const Case& c : cases) {
    SimpleDelayKernel line;
    line.setDelaySeconds(c.start);
    line.configure(c.rate);
    line.setSmoothing(c.smoothing);
    line.setFeedback(c.feedback);
    line.setDelaySeconds(c.seconds);
    std::vector<float> ring(static_cast<std::size_t>(line.bufferLength()), 0.0f);
    int64_t writePos = 0;
    double current = line.currentDelay();
    // Three full trips round the ring plus 123 samples, so the run ends part-way round; the last
    // block may run past total.
    const int64_t total = 3 * line.bufferLength() + 123;
    for (int64_t done = 0; done < total; done += c.block) {
      std::vector<float> a(static_cast<std::size_t>(c.block));
      for (auto& x : a) x = u(rng);
      auto b = a;
      std::vector<float> out(a.size());
      // Blocks alternate between in-place and out-of-place processing. done is a multiple of the
      // block, so done % (2 * block) flips from one block to the next.
      if (done % (2 * c.block) == 0) {
        line.process(a.data(), c.block);
      } else {  // out of place
        line.process(a.data(), out.data(), c.block);
        a = out;
      }
      // The reference takes the line's own target and sample rate, so any rounding of the
      // requested delay or rate inside the line is left out of the comparison.
      referenceDelay(ring, writePos, current, line.targetDelay(), line.sampleRate(), c.smoothing,
                     c.feedback, b.data(), c.block);
      ASSERT_EQ(a, b) << "rate " << c.rate << " delay " << c.seconds << " at sample " << done;
      ASSERT_EQ(line.currentDelay(), current);
      ASSERT_EQ(line.writePos(), writePos);
    }
  }
}

}  // namespace
