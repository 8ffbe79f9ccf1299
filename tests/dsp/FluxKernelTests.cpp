/*
 * Checks FluxKernel's table (indices 0 to 32) and how process maps inputs through it. configure
 * builds the table from a frequency and a third argument that scales its height. process
 * multiplies each input by scale, which the tests show as 16 over the inbound range, and adds
 * offset 16 to find a table position.
 */
#include "dsp/FluxKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(FluxKernel, TableIsOddWithZeroCentreAndEnds) {
  FluxKernel f;
  for (auto [freq, in] : {std::pair{1.0f, 3.0f}, std::pair{2.0f, 1.5f}}) {
    f.configure(freq, in, 1.0f);
    const auto& t = f.fluxTable();
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[16], 0.0f);
    EXPECT_EQ(t[32], 0.0f);
    for (int k = 1; k <= 15; ++k) EXPECT_EQ(t[16 - k], -t[16 + k]) << k;
    // t[17] is sin(2 · freq · π / 33) times the third argument of 1; for frequency 2 that is
    // sin(4π/33).
    EXPECT_EQ(t[17], std::sin(1.0f * (freq + freq) * 3.1415925f / 33.0f));
  }
}

TEST(FluxKernel, InputsAtOrBeyondTheRangeGiveZero) {
  FluxKernel f;
  f.configure(1.0f, 3.0f, 1.0f);
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> x = {0.0f, 3.0f, -3.0f, 5.0f, -5.0f, inf, -inf};
  f.process(x.data(), static_cast<int64_t>(x.size()));
  for (float y : x) EXPECT_EQ(y, 0.0f);
}

TEST(FluxKernel, BendsAlongTheSineBetweenTablePoints) {
  FluxKernel f;
  f.configure(1.0f, 3.0f, 1.0f);
  const auto& t = f.fluxTable();
  // Input 3/16 lands on point 17; 3/32 halfway between 16 and 17.
  std::vector<float> x = {3.0f / 16.0f, 3.0f / 32.0f, -3.0f / 16.0f};
  // With an inbound of 3, scale is 16/3. So 3/16 maps to 1 + 16 = 17, and 3/32 maps to 16.5,
  // halfway from t[16], which is 0.
  f.process(x.data(), 3);
  EXPECT_FLOAT_EQ(x[0], t[17]);
  EXPECT_FLOAT_EQ(x[1], 0.5f * t[17]);
  EXPECT_FLOAT_EQ(x[2], -t[17]);
}

TEST(FluxKernel, ANewInboundOnlyRescales) {
  FluxKernel f;
  f.configure(1.0f, 3.0f, 1.0f);
  const auto before = f.fluxTable();
  f.configure(1.0f, 0.5f, 1.0f);
  EXPECT_EQ(f.fluxTable(), before);
  EXPECT_EQ(f.scale(), 32.0f);
  f.configure(1.0f, -4.0f, 1.0f);  // acts as 0.001
  EXPECT_EQ(f.scale(), 16.0f / 0.001f);
}

TEST(FluxKernel, ConstructionBuildsForFrequencyTwoAndSkipsTheSameBuild) {
  FluxKernel f;
  EXPECT_EQ(f.frequencyStep(), 4.0f * 3.1415925f / 33.0f);
  EXPECT_EQ(f.scale(), 1.0f);
  EXPECT_EQ(f.offset(), 16.0f);
  const auto before = f.fluxTable();
  f.configure(2.0f, 1.5f, 1.0f);
  EXPECT_EQ(f.fluxTable(), before);
  // The same frequency with a third argument of 0.5 rebuilds the table at half height.
  f.configure(2.0f, 1.5f, 0.5f);
  EXPECT_EQ(f.fluxTable()[17], 0.5f * before[17]);
}

TEST(FluxKernel, EmptyBlocksAreLeftAlone) {
  FluxKernel f;
  float x = 0.7f;
  f.process(&x, 0);
  // A negative count is treated like zero.
  f.process(&x, -1);
  EXPECT_EQ(x, 0.7f);
}

}  // namespace
