/*
 * Exercises a delay-line kernel through its public calls: ring length and delay limit from the
 * sample rate, where an impulse and its feedback repeats land, the geometric glide toward the
 * target delay, reset, and non-finite samples or delay times. Each test runs process in place and
 * inspects the buffer.
 */
#include "dsp/SimpleDelayKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

SimpleDelayKernel lineWithDelay(double rate, float seconds, float feedback = 0.0f) {
  SimpleDelayKernel d;
  d.setDelaySeconds(seconds);
  d.configure(rate);  // starts at the requested time, no glide
  d.setFeedback(feedback);
  return d;
}

// A rate of 44100.5 gives 44102, so the length is the rate rounded up plus one; asking for 2 s
// leaves the target at 1 s.
TEST(SimpleDelayKernel, TheRingHoldsOneSecondPlusOneSample) {
  SimpleDelayKernel d;
  d.configure(44100.0);
  EXPECT_EQ(d.bufferLength(), 44101);
  d.setDelaySeconds(1.0f);
  EXPECT_EQ(d.targetDelay() * 44100.0, 44100.0);
  d.setDelaySeconds(2.0f);
  EXPECT_EQ(d.targetDelay() * 44100.0, 44100.0);
  d.configure(44100.5);
  EXPECT_EQ(d.bufferLength(), 44102);
}

TEST(SimpleDelayKernel, ZeroDelayPassesTheInput) {
  auto d = lineWithDelay(1000.0, 0.0f);
  std::vector<float> x = {0.5f, -1.0f, 0.25f, 3.0f};
  auto y = x;
  d.process(y.data(), 4);
  EXPECT_EQ(y, x);
}

// At 1000 Hz, 0.1 s is 100 samples; samples 99 to 101 are left out of the silence check, and every
// other one must be exactly zero.
TEST(SimpleDelayKernel, ImpulseReturnsAfterTheDelay) {
  auto d = lineWithDelay(1000.0, 0.1f);
  std::vector<float> x(300, 0.0f);
  x[0] = 1.0f;
  d.process(x.data(), 300);
  EXPECT_NEAR(x[100], 1.0f, 1e-4f);
  float elsewhere = 0.0f;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (i < 99 || i > 101) elsewhere += std::fabs(x[i]);
  EXPECT_EQ(elsewhere, 0.0f);
}

// The delay is 50 samples, and each pass multiplies by 0.5, so the repeats read 1, 0.5 and 0.25.
TEST(SimpleDelayKernel, FeedbackRepeatsTheEchoAtFallingHeights) {
  auto d = lineWithDelay(1000.0, 0.05f, 0.5f);
  std::vector<float> x(200, 0.0f);
  x[0] = 1.0f;
  d.process(x.data(), 200);
  EXPECT_NEAR(x[50], 1.0f, 1e-3f);
  EXPECT_NEAR(x[100], 0.5f, 1e-3f);
  EXPECT_NEAR(x[150], 0.25f, 1e-3f);
}

TEST(SimpleDelayKernel, NegativeFeedbackActsAsNone) {
  auto d = lineWithDelay(1000.0, 0.05f, -0.5f);
  std::vector<float> x(120, 0.0f);
  x[0] = 1.0f;
  d.process(x.data(), 120);
  EXPECT_NEAR(x[50], 1.0f, 1e-3f);
  EXPECT_EQ(x[100], 0.0f);
}

// The checks fall after 1, 100, 1000 and 2000 samples in total, so the glide must not depend on
// block size. After 100 samples the gap of −11025 samples shrinks by 0.9999^100 ≈ 0.99005, giving
// a delay near 11135.
TEST(SimpleDelayKernel, TheDelayGlidesGeometricallyToItsTarget) {
  // After n samples the delay is T + (d0 - T) s^n, here from 0.25 s to 0.5 s.
  SimpleDelayKernel d;
  d.configure(44100.0);
  d.setDelaySeconds(0.5f);
  const double d0 = 0.25 * 44100.0, T = 0.5 * 44100.0, s = static_cast<double>(0.9999f);
  std::vector<float> block(1000, 0.0f);
  int64_t done = 0;
  for (int64_t n : {1, 99, 900, 1000}) {
    d.process(block.data(), n);
    done += n;
    const double expected = T + (d0 - T) * std::pow(s, static_cast<double>(done));
    EXPECT_NEAR(d.currentDelay() * 44100.0, expected, 1e-6) << "after " << done;
  }
}

// Feedback fills the ring first; reset must zero it, rewind the write position and jump straight
// to the 0.1 s target.
TEST(SimpleDelayKernel, ResetSilencesTheRingAndEndsTheGlide) {
  SimpleDelayKernel d;
  d.configure(1000.0);
  d.setFeedback(0.5f);
  std::vector<float> x(400, 1.0f);
  d.process(x.data(), 400);
  d.setDelaySeconds(0.1f);
  d.reset();
  EXPECT_EQ(d.currentDelay(), d.targetDelay());
  EXPECT_EQ(d.writePos(), 0);
  std::vector<float> silence(100, 0.0f);
  d.process(silence.data(), 100);
  for (float y : silence) EXPECT_EQ(y, 0.0f);
}

TEST(SimpleDelayKernel, NothingHappensWithoutARingOrFrames) {
  SimpleDelayKernel d;
  float x = 0.5f;
  d.process(&x, 1);
  EXPECT_EQ(x, 0.5f);
  EXPECT_EQ(d.currentDelay(), 0.0);
  d.configure(100.0);
  d.process(&x, 0);
  EXPECT_EQ(x, 0.5f);
  EXPECT_EQ(d.writePos(), 0);
}

// NaN and infinity enter a 10-sample line with feedback 0.9; later finite input must come out
// finite.
TEST(SimpleDelayKernel, NonFiniteSamplesDoNotCirculate) {
  auto d = lineWithDelay(1000.0, 0.01f, 0.9f);
  std::vector<float> x(100, 0.0f);
  x[0] = std::numeric_limits<float>::quiet_NaN();
  x[1] = std::numeric_limits<float>::infinity();
  d.process(x.data(), 100);
  std::vector<float> later(1000, 0.25f);
  d.process(later.data(), 1000);
  for (float y : later) EXPECT_TRUE(std::isfinite(y));
}

TEST(SimpleDelayKernel, ExtremeDelayTimesReadDefinedValues) {
  for (float t : {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN(), -0.5f, -1e30f}) {
    SimpleDelayKernel d;
    d.configure(1000.0);
    d.setDelaySeconds(t);
    EXPECT_TRUE(std::isfinite(d.targetDelay())) << t;
    std::vector<float> x(50, 1.0f);
    d.process(x.data(), 50);
    for (float y : x) EXPECT_TRUE(std::isfinite(y)) << t;
  }
}

}  // namespace
