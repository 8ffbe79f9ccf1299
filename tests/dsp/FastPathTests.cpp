// The fast paths against the plain ones they stand in for.

#include "dsp/IIRKernel.h"
#include "dsp/LfoGain.h"
#include "dsp/SimpleDelayKernel.h"
#include "dsp/SoftClip.h"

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
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
  auto ordered = [](float f) {
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
  };
  return std::llabs(ordered(a) - ordered(b));
}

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
              for (auto* gains : {lfoGains, lfoGainsBaseline}) {
                gains(phase, inc, offset, h, fast.data(), n);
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
  EXPECT_LE(worst, 1) << "over " << compared << " gains";
}

TEST(LfoGainFastPath, GainsNearZeroAreExact) {
  // Depth 1, the LFO passing its trough: the gain sinks towards 0, where the
  // rounded result is most sensitive to the sine.
  std::vector<float> fast(4096), plain(4096);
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
  softClipBaseline(baseline.data(), static_cast<int64_t>(baseline.size()));
  softClipPlain(plain.data(), static_cast<int64_t>(plain.size()));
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

class DelayInstructionSets : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { SimpleDelayKernel::useWideInstructions(GetParam()); }
  void TearDown() override { SimpleDelayKernel::useWideInstructions(true); }
};

INSTANTIATE_TEST_SUITE_P(GroupedProcessing, DelayInstructionSets, ::testing::Values(true, false),
                         [](const auto& p) { return p.param ? "wide" : "baseline"; });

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
    for (int64_t n : {200, 100}) {
      IIRKernel::processGroup(sections, blocks, n);
      for (int s = 0; s < count; ++s)
        single[static_cast<std::size_t>(s)].process(b[static_cast<std::size_t>(s)].data() + offset,
                                                    n);
      for (auto& p : blocks) p += n;
      offset += n;
    }
    EXPECT_EQ(a, b) << count << " sections";
  }
}

TEST_P(DelayInstructionSets, DelayLinesSideBySideEqualOneAtATime) {
  std::vector<SimpleDelayKernel> grouped(3), single(3);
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
    SimpleDelayKernel::processGroup(lines, blocks, n);
    for (int k = 0; k < 3; ++k)
      single[static_cast<std::size_t>(k)].process(b[static_cast<std::size_t>(k)].data() + start, n);
  }
  EXPECT_EQ(a, b);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(grouped[static_cast<std::size_t>(k)].currentDelay(),
              single[static_cast<std::size_t>(k)].currentDelay());
}

// The rule of the delay line, one sample at a time, as plainly as it reads.
void referenceDelay(std::vector<float>& ring, int64_t& writePos, double& current, double target,
                    float rate, float smoothing, float feedback, float* x, int64_t n) {
  const int64_t L = static_cast<int64_t>(ring.size());
  const double s = smoothing, R = rate, T = target * R;
  double d = current * R;
  const double k = (1.0 - s) * T;
  for (int64_t i = 0; i < n; ++i) {
    ring[static_cast<std::size_t>(writePos)] = x[i];
    d = k + d * s;
    const double r = static_cast<double>(writePos) - d;
    const int64_t fl = static_cast<int64_t>(std::floor(r));
    const float frac = static_cast<float>(r - static_cast<double>(fl));
    const int64_t j = ((fl % L) + L) % L, j2 = (j + 1) % L;
    const float y = (1.0f - frac) * ring[static_cast<std::size_t>(j)] +
                    ring[static_cast<std::size_t>(j2)] * frac;
    if (feedback > 0.0f) ring[static_cast<std::size_t>(writePos)] = x[i] + feedback * y;
    x[i] = y;
    writePos = (writePos + 1) % L;
  }
  current = d / R;
}

TEST_P(DelayInstructionSets, DelayLineFollowsTheSampleBySampleRule) {
  SimpleDelayKernel line;
  line.configure(1000.0);  // starts at 0.25 s
  line.setFeedback(0.6f);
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

}  // namespace
