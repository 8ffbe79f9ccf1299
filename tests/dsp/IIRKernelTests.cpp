/*
 * Checks one biquad section on its own: a new section outputs silence, and filtering gives the
 * same result whether a signal comes in one block or two, or after clearState. The setters must
 * produce the expected five coefficients (b0, b1, b2, a1, a2, normalised by a0), with tuning
 * frequencies clamped at 0.45 of the sample rate. Blocks that blow up must restart from zero
 * history. Blocks longer than the construction capacity are filtered only up to that capacity. The
 * balance and squash stages run after the filter.
 */
#include "dsp/IIRKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Fills a vector with uniform values in [-1, 1) from a fixed seed, so the same seed always gives
// the same vector.
std::vector<float> noise(std::size_t n, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (auto& x : v) x = u(rng);
  return v;
}

// No setter has been called yet, so the section's starting coefficients must give zero output. The
// noise input is overwritten in place with zeros, and the output history stays zero too.
TEST(IIRKernel, ANewSectionOutputsSilence) {
  IIRKernel k(64);
  auto x = noise(64);
  k.process(x.data(), 64);
  for (float y : x) EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(k.carryOut()[0], 0.0f);
  EXPECT_EQ(k.carryOut()[1], 0.0f);
}

// Exact vector equality means the carried history across the 100 + 156 split must reproduce the
// single 256-frame pass bit for bit.
TEST(IIRKernel, ASignalFilteredInOneBlockEqualsItFilteredInTwo) {
  IIRKernel whole(256), split(256);
  for (auto* k : {&whole, &split}) k->setBandPass(1000.0, 4.0);
  auto a = noise(256);
  auto b = a;
  whole.process(a.data(), 256);
  split.process(b.data(), 100);
  split.process(b.data() + 100, 156);
  EXPECT_EQ(a, b);
}

// clearState must drop the history from the first noise block but keep the low-pass coefficients,
// so the next block matches a section that has never run.
TEST(IIRKernel, ClearStateFiltersLikeANewSection) {
  IIRKernel used(64), fresh(64);
  used.setLowPass(500.0, 0.707);
  fresh.setLowPass(500.0, 0.707);
  auto x = noise(64, 1);
  used.process(x.data(), 64);
  used.clearState();
  auto a = noise(64, 2);
  auto b = a;
  used.process(a.data(), 64);
  fresh.process(b.data(), 64);
  EXPECT_EQ(a, b);
}

TEST(IIRKernel, CookbookLowPassCoefficients) {
  IIRKernel k(1);
  k.setSampleRate(48000.0);
  k.setLowPass(1000.0, 0.5);
  // alpha is sin(w) / (2Q); with Q = 0.5 the divisor is 1.0, and w is about 0.1309 rad for 1000 Hz
  // at 48 kHz.
  const double w = 1000.0 * 2.0 * M_PI / 48000.0, c = std::cos(w), alpha = std::sin(w) / 1.0;
  const double a0 = 1.0 + alpha;
  const std::array<float, 5> expected = {
      static_cast<float>((1 - c) / 2 / a0), static_cast<float>((1 - c) / a0),
      static_cast<float>((1 - c) / 2 / a0), static_cast<float>(-2 * c / a0),
      static_cast<float>((1 - alpha) / a0)};
  EXPECT_EQ(k.coefficients(), expected);
}

// No sample rate is set, so the limit here is 0.45 × 44100 = 19845 Hz. A 30 kHz request must give
// the same coefficients as 19845 Hz, while 19404 Hz (0.44) must differ, which shows the clamp sits
// at the limit and not below it.
TEST(IIRKernel, FrequenciesAboveTheLimitTuneAsTheLimit) {
  IIRKernel atLimit(1), above(1), below(1);
  atLimit.setLowPass(0.45 * 44100.0, 2.0);
  above.setLowPass(30000.0, 2.0);
  below.setLowPass(0.44 * 44100.0, 2.0);
  EXPECT_EQ(above.coefficients(), atLimit.coefficients());
  EXPECT_NE(below.coefficients(), atLimit.coefficients());
}

// An all-pass numerator is the denominator reversed: b2 is stored as exactly 1, b0 equals a2 and
// b1 equals a1.
TEST(IIRKernel, AllPassStoresB2AsOneAndMirrorsTheDenominator) {
  IIRKernel k(1);
  k.setAllPass(3000.0, 0.9);
  const auto& c = k.coefficients();
  EXPECT_EQ(c[2], 1.0f);
  EXPECT_EQ(c[4], c[0]);
  EXPECT_EQ(c[3], c[1]);
}

TEST(IIRKernel, PoleAndZeroSetters) {
  IIRKernel k(1);
  k.setResonator(2.0f, 0.5f, 0.0f);
  // With gain 2 the expected numerator is 2·(1, 0, −1), and a1 = −1 and a2 = 0.25 equal −2·0.5 and
  // 0.5².
  EXPECT_EQ(k.coefficients(), (std::array<float, 5>{2.0f, 0.0f, -2.0f, -1.0f, 0.25f}));
  k.setPolesAndZeros(2.0f, 0.5f, 0.0f, 0.5f, 0.0f);
  // The numerator 2·(1, −1, 0.25) is the gain times (1 − 0.5z⁻¹)².
  EXPECT_EQ(k.coefficients(), (std::array<float, 5>{2.0f, -2.0f, 0.5f, -1.0f, 0.25f}));
  k.setRealZeros(2.0f, 0.5f, 0.0f, 0.5f, 0.25f);
  // The numerator 2·(1, −0.75, 0.125) is the gain times (1 − 0.5z⁻¹)(1 − 0.25z⁻¹).
  EXPECT_EQ(k.coefficients(), (std::array<float, 5>{2.0f, -1.5f, 0.25f, -1.0f, 0.25f}));
}

TEST(IIRKernel, ABlownUpSectionRestartsFromSilence) {
  IIRKernel k(4);
  // With these coefficients y[n] = x[n] + x[n−1], so the frame after 3 would add infinity unless
  // the history is reset.
  k.setCoefficients(1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
  std::vector<float> x = {1.0f, 2.0f, 3.0f, std::numeric_limits<float>::infinity()};
  k.process(x.data(), 4);
  EXPECT_EQ(x[3], std::numeric_limits<float>::infinity());
  // The newest input carry (index 1, judging by next[0]) and the newest output carry are zeroed,
  // while the older input carry keeps its finite value of 3.
  EXPECT_EQ(k.carryIn()[1], 0.0f);
  EXPECT_EQ(k.carryOut()[1], 0.0f);
  EXPECT_EQ(k.carryIn()[0], 3.0f);
  std::vector<float> next = {1.0f, 1.0f};
  k.process(next.data(), 2);
  EXPECT_EQ(next[0], 1.0f);  // 1 + carried 0, not 1 + infinity
  EXPECT_EQ(next[1], 2.0f);
}

// With capacity 2, only the first two frames are doubled. Zero and negative counts must leave the
// buffer untouched.
TEST(IIRKernel, BlocksBeyondTheCapacityAreFilteredOnlyUpToIt) {
  IIRKernel k(2);
  k.setCoefficients(2.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  std::vector<float> x = {1.0f, 1.0f, 1.0f, 1.0f};
  k.process(x.data(), 4);
  EXPECT_EQ(x, (std::vector<float>{2.0f, 2.0f, 1.0f, 1.0f}));
  k.process(x.data(), 0);
  k.process(x.data(), -5);
  EXPECT_EQ(x, (std::vector<float>{2.0f, 2.0f, 1.0f, 1.0f}));
}

// Gain 0.25 with balance on must bring a constant −0.5 back to −0.5. All-zero input must stay
// exactly zero, with no blow-up from a zero level.
TEST(IIRKernel, BalanceRestoresTheInputLevelAndLeavesSilenceAlone) {
  IIRKernel k(64);
  k.setCoefficients(0.25f, 0.0f, 0.0f, 0.0f, 0.0f);
  k.setBalance(true);
  std::vector<float> x(64, -0.5f);
  k.process(x.data(), 64);
  for (float y : x) EXPECT_FLOAT_EQ(y, -0.5f);
  std::vector<float> silence(64, 0.0f);
  k.process(silence.data(), 64);
  for (float y : silence) EXPECT_EQ(y, 0.0f);
}

TEST(IIRKernel, SquashMapsThroughTheCurve) {
  IIRKernel k(3);
  k.setCoefficients(1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  k.setSqueeze(true);
  std::vector<float> x = {7.0f, -7.0f, 0.0f};
  k.process(x.data(), 3);
  // With squeeze on, ±7 map to ±0.99 and 0 stays 0.
  EXPECT_EQ(x, (std::vector<float>{0.99f, -0.99f, 0.0f}));
  k.setSquash(0.5f, -2.0f);
  k.clearState();
  std::vector<float> y = {0.5f, 0.0f, -9.0f};
  k.process(y.data(), 3);
  // After setSquash(0.5, −2) and a cleared history, 0.5 maps to 2, and −9 maps to −2.
  EXPECT_EQ(y, (std::vector<float>{2.0f, 0.0f, -2.0f}));
  k.setSquash(0.0f, 1.0f);  // threshold acts as 0.001
  EXPECT_FLOAT_EQ(k.squashF(), 5000.0f);
}

}  // namespace
