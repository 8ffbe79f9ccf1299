/*
 * Tests how a normalized value selects a delay division among those lasting at most one second at
 * a tempo, falling back to the value itself as seconds when none fit, and how a curve value
 * indexes the sync division table. A beat lasts 60 / tempo seconds, so at 120 BPM the longest
 * fitting delay division is "1/2": two beats, one second.
 */
#include "dsp/TempoDivisions.h"
#include "dsp/WobblitudeDSPKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The value is clamped to 0..1 and spread across the fitting rows. At 7.5 BPM a beat lasts 8 s, so
// only "1/32" (0.125 beat, 1 s) fits and every value picks it.
TEST(DelayDivisions, PickAmongTheDivisionsThatFitInOneSecond) {
  struct Case {
    double tempo;
    float value;
    const char* name;
    float seconds;
  };
  const Case cases[] = {
      {120, 0.0f, "1/32", 0.0625f},     {120, 1.0f, "1/2", 1.0f},
      {120, 0.5f, "1/4T", 1.0f / 3.0f},  // 5.5 rounds away from zero to 6
      {60, 1.0f, "1/4", 1.0f},          {60, 0.5f, "3/32", 0.375f},
      {7.5, 0.0f, "1/32", 1.0f},        {7.5, 0.9f, "1/32", 1.0f},
      {300, 1.0f, "1/2", 0.4f},         {120, -3.0f, "1/32", 0.0625f},
      {120, 7.0f, "1/2", 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WobblitudeDSPKernel::delayDivisionName(c.value, c.tempo), c.name)
        << c.tempo << " BPM, value " << c.value;
    EXPECT_FLOAT_EQ(WobblitudeDSPKernel::quantizedDelayTime(c.value, c.tempo), c.seconds)
        << c.tempo << " BPM, value " << c.value;
  }
}

// At 7 BPM "1/32" lasts 60 / 7 × 0.125 ≈ 1.07 s, over one second; zero, negative and NaN tempos
// fit nothing either, so 0.3 comes back as 0.3 s.
TEST(DelayDivisions, WithoutAFittingDivisionTheValueIsTheTime) {
  for (double tempo : {7.0, 0.0, -120.0, kNaN}) {
    EXPECT_EQ(WobblitudeDSPKernel::delayDivisionName(0.3f, tempo), "1/32") << tempo;
    EXPECT_EQ(WobblitudeDSPKernel::quantizedDelayTime(0.3f, tempo), 0.3f) << tempo;
  }
}

TEST(DelayDivisions, ValuesThatAreNotNumbersPickADivisionWithoutFault) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(WobblitudeDSPKernel::delayDivisionName(nan, 120), "1/32");
  EXPECT_EQ(WobblitudeDSPKernel::delayDivisionName(inf, 120), "1/2");
  EXPECT_EQ(WobblitudeDSPKernel::delayDivisionName(-inf, 120), "1/32");
  // An infinite tempo fits every division, each lasting no time at all.
  EXPECT_EQ(WobblitudeDSPKernel::quantizedDelayTime(1.0f, kInf), 0.0f);
}

// The index is the curve times 15, rounded and limited to 0..15: 0.5 gives 7.5 and then 8, while
// NaN and −infinity give 0.
TEST(SyncDivisions, IndexRoundsHalvesAwayFromZeroAndIsLimited) {
  struct Case {
    double curve;
    std::size_t index;
  };
  const Case cases[] = {{0.0, 0},  {1.0, 15}, {0.5, 8},   {0.6, 9},   {1.2, 15},
                        {-0.2, 0}, {kNaN, 0}, {kInf, 15}, {-kInf, 0}, {1e300, 15}};
  for (const auto& c : cases) EXPECT_EQ(syncDivisionIndex(c.curve), c.index) << c.curve;
  EXPECT_EQ(syncDivisionNames[0], "8 bar");
  EXPECT_EQ(syncDivisionBeats[0], 32.0);
  EXPECT_EQ(syncDivisionNames[8], "3/8");
  EXPECT_EQ(syncDivisionBeats[8], 1.5);
  EXPECT_EQ(syncDivisionNames[15], "1/32");
  EXPECT_EQ(syncDivisionBeats[15], 0.125);
}

TEST(SyncDivisions, TheQuarterTripletLastsTwoThirdsOfABeat) {
  EXPECT_EQ(syncDivisionNames[10], "1/4T");
  EXPECT_EQ(syncDivisionBeats[10], 2.0 / 3.0);
  EXPECT_EQ(delayDivisionBeats[6], syncDivisionBeats[10]);
  for (std::size_t i = 1; i < syncDivisionBeats.size(); ++i)
    EXPECT_LT(syncDivisionBeats[i], syncDivisionBeats[i - 1]) << "row " << i;
}

}  // namespace
