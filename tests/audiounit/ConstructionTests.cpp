/*
 * Checks WobblitudeAudioUnit as built through UnitWithKernel. A fresh unit has one stereo 44.1 kHz
 * bus each way, a host tempo of 120 and no preset. User tempos are clamped and passed on to the
 * kernel. Bypass is sent both to the kernel and through parameter 7. A fault injected into the
 * base or a bus escapes create before the kernel hears of any parameter change. Fault points are
 * disarmed after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/audio/Error.h"
#include "platform/audio/Fault.h"
#include "tests/audiounit/UnitTestSupport.h"

using TempoSource = WobblitudeAudioUnit::TempoSource;

namespace {
struct Construction : ::testing::Test, UnitWithKernel {
  void TearDown() override { au::fault::disarmAll(); }
};
}  // namespace

TEST_F(Construction, AFreshUnitHasOneStereoFloatBusEachWayAndHostTempo120) {
  for (const auto& busses : {unit->inputBusses(), unit->outputBusses()}) {
    ASSERT_TRUE(busses);
    ASSERT_EQ(busses->count(), 1u);
    EXPECT_EQ(busses->ownerAudioUnit(), unit.get());
    const au::Format& f = busses->at(0)->format();
    EXPECT_EQ(f.sampleRate(), 44100.0);
    EXPECT_EQ(f.channelCount(), 2u);
    EXPECT_TRUE(f.isStandard());
  }
  EXPECT_EQ(unit->inputBusses()->busType(), au::BusType::input);
  EXPECT_EQ(unit->outputBusses()->busType(), au::BusType::output);
  // With no host context yet, both tempos read 120 and the source is the host.
  EXPECT_EQ(unit->effectiveTempo(), 120.0);
  EXPECT_EQ(unit->currentTempo(), 120.0);
  EXPECT_EQ(unit->tempoSource(), TempoSource::host);
  EXPECT_EQ(unit->channelCapabilities(), (std::vector<int>{2, 2}));
  EXPECT_EQ(unit->latency(), 0.0);
  EXPECT_EQ(unit->tailTime(), 0.0);
  EXPECT_EQ(unit->currentPreset(), nullptr);
}

// Values below 20, NaN and -inf become 20, while values above 300 and inf become 300. Each case
// uses a fresh unit, so the source starts as host and must turn to user.
TEST_F(Construction, UserTempoIsClampedTo20To300AndMarksTheSourceUser) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in, out;
  };
  const Case cases[] = {{10, 20},           {500, 300}, {140.5, 140.5}, {20, 20}, {300, 300},
                        {std::nan(""), 20}, {inf, 300}, {-inf, 20},     {-5, 20}};
  for (const auto& c : cases) {
    UnitWithKernel fresh;
    fresh.unit->setUserTempo(c.in);
    EXPECT_EQ(fresh.unit->effectiveTempo(), c.out) << c.in;
    EXPECT_EQ(fresh.unit->currentTempo(), c.out) << c.in;
    EXPECT_EQ(fresh.kernel->hostTempo(), c.out) << c.in;
    EXPECT_EQ(fresh.unit->tempoSource(), TempoSource::user) << c.in;
  }
}

TEST_F(Construction, BypassGoesToTheKernelAndThroughTheTree) {
  int told = 0;
  unit->parameterTree()->tokenByAddingParameterObserver([&](au::ParamAddress a, float v) {
    EXPECT_EQ(a, 7u);
    // The observer must see address 7, first with 1 for bypassing and then with 0.
    EXPECT_EQ(v, told == 0 ? 1.0f : 0.0f);
    ++told;
  });
  unit->setShouldBypassEffect(true);
  EXPECT_TRUE(kernel->bypass());
  EXPECT_TRUE(unit->shouldBypassEffect());
  EXPECT_EQ(param(7)->value(), 1.0f);
  unit->setShouldBypassEffect(false);
  EXPECT_FALSE(kernel->bypass());
  EXPECT_EQ(param(7)->value(), 0.0f);
  EXPECT_EQ(told, 2);
}

TEST_F(Construction, AFailingBaseOrBusMakesConstructionThrowThatError) {
  struct Case {
    au::fault::Point point;
    int skip;
    const char* what;
  };
  // A busInit skip of 0 fails the input bus and a skip of 1 fails the output bus, which shows that
  // the input is built first.
  const Case cases[] = {{au::fault::Point::audioUnitInit, 0, "base"},
                        {au::fault::Point::busInit, 0, "input bus"},
                        {au::fault::Point::busInit, 1, "output bus"}};
  for (const auto& c : cases) {
    au::fault::arm(c.point, au::Error(-4242, c.what), c.skip);
    auto k = std::make_shared<RecordingKernel>();
    try {
      WobblitudeAudioUnit::create(kTestDescription, au::InstantiationOptions::none, k);
      ADD_FAILURE() << c.what << ": constructed";
    } catch (const au::Error& e) {
      EXPECT_EQ(e.code(), -4242);
      EXPECT_STREQ(e.what(), c.what);
    }
    // No tree was built, so nothing reached the kernel.
    EXPECT_EQ(k->parametersChangedCalls.load(), 0) << c.what;
    // Disarming per case lets the next case arm its own point fresh.
    au::fault::disarmAll();
  }
}
