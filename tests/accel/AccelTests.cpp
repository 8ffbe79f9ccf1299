/*
 * Checks the accel kernels against values worked by hand and against a scalar reference computed
 * sample by sample. It also checks how pick chooses between the AVX2 build and the baseline one.
 */
#include "platform/accel/Accel.h"
#include "platform/accel/Dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(Deq22, RunsTheRecursionFromTheCarriedSamples) {
  // y[j] = x[j] + 0.5 x[j-1] - 0.25 y[j-1], starting from carried x = (0, 1), y = (0, 2).
  const float b[5] = {1.0f, 0.5f, 0.0f, 0.25f, 0.0f};
  std::vector<float> a = {0.0f, 1.0f, 2.0f, 0.0f};
  std::vector<float> c = {0.0f, 2.0f, 99.0f, 99.0f};
  // Only the first two entries of each array are carried history. The 99s must be overwritten:
  // c[2] = 2 + 0.5·1 − 0.25·2 = 2, and c[3] = 0 + 0.5·2 − 0.25·2 = 0.5.
  accel::deq22(a.data(), b, c.data(), 2);
  EXPECT_FLOAT_EQ(c[2], 2.0f + 0.5f - 0.5f);
  EXPECT_FLOAT_EQ(c[3], 0.0f + 1.0f - 0.25f * c[2]);
}

TEST(Vtabi, InterpolatesAndHoldsTheEnds) {
  const float table[3] = {-1.0f, 0.0f, 4.0f};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, expected;
  };
  // With scale 1 and offset 0 the position is x itself. So 0.5 lies halfway between −1 and 0,
  // giving −0.5, and 1.25 gives 0 + 0.25·4 = 1. Positions below 0 hold the first entry, and those
  // at 2 or above hold the last.
  const Case cases[] = {{-5.0f, -1.0f}, {0.0f, -1.0f}, {0.5f, -0.5f},      {1.25f, 1.0f},
                        {2.0f, 4.0f},   {9.0f, 4.0f},  {-INFINITY, -1.0f}, {INFINITY, 4.0f}};
  for (const auto& c : cases) {
    // The 7 would remain if a case wrote nothing.
    float y = 7.0f;
    accel::vtabi(&c.x, 1.0f, 0.0f, table, 3, &y, 1);
    EXPECT_FLOAT_EQ(y, c.expected) << "x = " << c.x;
  }
  float y = 7.0f;
  accel::vtabi(&nan, 1.0f, 0.0f, table, 3, &y, 1);
  EXPECT_TRUE(std::isfinite(y));
}

TEST(MeanMagnitudeAndScale, WorkInPlace) {
  std::vector<float> x = {1.0f, -3.0f, 2.0f};
  EXPECT_FLOAT_EQ(accel::meamgv(x.data(), 3), 2.0f);
  // With no samples the mean is 0, not a division by zero.
  EXPECT_EQ(accel::meamgv(x.data(), 0), 0.0f);
  // Input and output are the same buffer.
  accel::vsmul(x.data(), -2.0f, x.data(), 3);
  EXPECT_EQ(x, (std::vector<float>{-2.0f, 6.0f, -4.0f}));
}

TEST(Vtabi, LongBlocksGiveTheSampleBySampleResults) {
  // Long enough for the wide path; every kind of position, in place and not;
  // tables held in registers (up to 33 entries) and gathered ones.
  for (std::ptrdiff_t m : {2, 9, 17, 32, 33, 34, 100}) {
    std::vector<float> table(static_cast<std::size_t>(m));
    for (std::size_t i = 0; i < table.size(); ++i)
      table[i] = std::sin(0.4f * static_cast<float>(i)) - 0.1f;
    std::vector<float> x;
    for (int i = -400; i <= 400; ++i) x.push_back(static_cast<float>(i) * 0.0137f);
    for (float e : {-INFINITY, INFINITY, std::numeric_limits<float>::quiet_NaN(), 0.0f, -0.0f, 3.0f,
                    -3.0f, 2.99999f, 1e30f, -1e30f})
      x.push_back(e);
    const float last = static_cast<float>(m - 1);
    // The scale and offset map x in [−3, 3] onto [0, last]. With 9 entries, last is 8, and x = 3
    // gives 3·(8/6) + 4 = 8, the last entry; 2.99999 lands just before it.
    const float scale = last / 6.0f, offset = last / 2.0f;
    std::vector<float> expected(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      const float p = x[i] * scale + offset;
      if (p < 0.0f || std::isnan(p)) {
        expected[i] = table[0];
      } else if (p >= last) {
        expected[i] = table.back();
      } else {
        const auto q = static_cast<std::size_t>(p);
        const float r = p - static_cast<float>(q);
        expected[i] = (1.0f - r) * table[q] + r * table[q + 1];
      }
    }
    std::vector<float> y(x.size());
    accel::vtabi(x.data(), scale, offset, table.data(), m, y.data(),
                 static_cast<std::ptrdiff_t>(x.size()));
    // The comparison is exact, so the wide path must round as the scalar formula does.
    EXPECT_EQ(y, expected) << m << " entries";
    // This runs after the other check because it overwrites x with the results.
    accel::vtabi(x.data(), scale, offset, table.data(), m, x.data(),
                 static_cast<std::ptrdiff_t>(x.size()));
    EXPECT_EQ(x, expected) << m << " entries, in place";
  }
}

TEST(Dispatch, PicksTheAvx2BuildOnlyWhereItMayRun) {
  int (*const wide)() = [] { return 1; };
  int (*const baseline)() = [] { return 0; };
#if defined(__x86_64__)
  __builtin_cpu_init();
  EXPECT_EQ(accel::machineHasAvx2(), __builtin_cpu_supports("avx2") != 0);
#endif
  EXPECT_EQ(accel::wideInstructions(), accel::machineHasAvx2());
  // pick returns the wide function only while wideInstructions is on.
  EXPECT_EQ(accel::pick(wide, baseline)(), accel::machineHasAvx2() ? 1 : 0);
  accel::setWideInstructions(false);
  EXPECT_FALSE(accel::wideInstructions());
  EXPECT_EQ(accel::pick(wide, baseline)(), 0);
  accel::setWideInstructions(true);
  // Turning it back on gives AVX2 only on a machine that has it, so the test ends where it began.
  EXPECT_EQ(accel::wideInstructions(), accel::machineHasAvx2());
}
