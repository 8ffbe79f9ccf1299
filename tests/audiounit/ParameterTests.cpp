/*
 * Checks the unit's parameter tree against its kernel: the fourteen entries and their metadata,
 * the start values, how writes through the tree reach the kernel's fields, how switch values snap
 * to on or off, the text shown for values, and what a tree does once its unit is gone. Each test
 * gets a new unit and kernel from UnitWithKernel. It reads or writes parameters by address through
 * param(). It then checks the kernel's accessors, or parametersChangedCalls, to see which writes
 * arrived and how many recomputes they caused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/audiounit/UnitTestSupport.h"

namespace {
struct Parameters : ::testing::Test, UnitWithKernel {};
// The gain expected for the default volume of 0.7: 10^0.7 is about 5.0119, so (5.0119 - 1) / 9 is
// about 0.4458, the figure the default-values test checks to 1e-5.
const float kDefaultGain = (std::pow(10.0f, 0.7f) - 1.0f) / 9.0f;
}  // namespace

TEST_F(Parameters, TheTreeListsFourteenParametersInAddressOrder) {
  const char* ids[] = {"bite",   "curve", "haze", "heft",  "scrub", "tilt",  "volume",
                       "bypass", "harsh", "numb", "tangy", "cheap", "dizzy", "sync"};
  const char* names[] = {"Bite",   "Curve", "Haze", "Heft",  "Scrub", "Tilt",  "Volume",
                         "Bypass", "Harsh", "Numb", "Tangy", "Cheap", "Dizzy", "Sync"};
  const auto& all = unit->parameterTree()->allParameters();
  ASSERT_EQ(all.size(), 14u);
  for (uint64_t i = 0; i < 14; ++i) {
    const auto& p = *all[i];
    EXPECT_EQ(p.address(), i);
    EXPECT_EQ(p.identifier(), ids[i]);
    EXPECT_EQ(p.displayName(), names[i]);
    // Addresses 0 to 6 are knobs and 7 to 13 switches; every entry spans 0 to 1 whatever its kind.
    EXPECT_EQ(p.unit(), i < 7 ? au::ParameterUnit::generic : au::ParameterUnit::boolean);
    EXPECT_EQ(p.minValue(), 0.0f);
    EXPECT_EQ(p.maxValue(), 1.0f);
    EXPECT_EQ(p.flags(), (1u << 30) | (1u << 31));
    EXPECT_FALSE(p.unitName());
    EXPECT_TRUE(p.valueStrings().empty());
    EXPECT_TRUE(p.dependentParameters().empty());
  }
  EXPECT_EQ(unit->parameterTree()->parameterWithAddress(14), nullptr);
}

TEST_F(Parameters, ANewUnitReadsTheDefaultsAndSyncingChangesNoKernelField) {
  // Start values: knobs at 0.5, volume (address 6) at 0.7, every switch off.
  for (uint64_t a = 0; a < 14; ++a)
    EXPECT_FLOAT_EQ(param(a)->value(), a < 6 ? 0.5f : a == 6 ? 0.7f : 0.0f) << a;
  EXPECT_NEAR(kernel->volume(), 0.44576f, 1e-5f);
  const float gain = kernel->volume();
  const int before = kernel->parametersChangedCalls;
  unit->syncKernelParameters();
  // Syncing pushes each of the fourteen parameters once, and pushing unchanged values leaves the
  // derived gain where it was.
  EXPECT_EQ(kernel->parametersChangedCalls - before, 14);
  EXPECT_NEAR(kernel->volume(), gain, 1e-7f);
  EXPECT_EQ(kernel->bite(), 0.5f);
  EXPECT_FALSE(kernel->harsh());
}

TEST_F(Parameters, VolumeFollowsTheVolumeLawBothWays) {
  struct Case {
    float value, gain;
  };
  // The three cases lie on (10^v - 1) / 9: 0 gives 0, 1 gives 1 and 0.7 gives kDefaultGain.
  // Reading the parameter back returns the value written, not the gain.
  for (const Case c : {Case{0.7f, kDefaultGain}, Case{0.0f, 0.0f}, Case{1.0f, 1.0f}}) {
    param(6)->setValue(c.value);
    EXPECT_NEAR(kernel->volume(), c.gain, 1e-6f) << c.value;
    EXPECT_NEAR(param(6)->value(), c.value, 1e-6f) << c.value;
  }
}

TEST_F(Parameters, SwitchesAreOnOnlyAboveOneHalf) {
  struct Case {
    float value;
    bool on;
  };
  // A NaN compares false against one half, so it turns the switch off; the tree then reads back
  // exactly 1 or 0.
  for (const Case c : {Case{0.5f, false}, Case{0.50001f, true}, Case{1.0f, true},
                       Case{std::nanf(""), false}, Case{0.0f, false}}) {
    param(9)->setValue(c.value);
    EXPECT_EQ(kernel->numb(), c.on) << c.value;
    EXPECT_EQ(param(9)->value(), c.on ? 1.0f : 0.0f) << c.value;
  }
}

TEST_F(Parameters, KnobValuesReachTheKernelUnchangedAndEachWriteRecomputesOnce) {
  const int before = kernel->parametersChangedCalls;
  // Writes through the tree are not clamped: 1.5 lies outside the 0 to 1 range yet arrives as is,
  // unlike a restored state.
  param(0)->setValue(1.5f);
  EXPECT_EQ(kernel->bite(), 1.5f);
  EXPECT_EQ(kernel->parametersChangedCalls - before, 1);
}

TEST_F(Parameters, AddressesAbove13AreIgnored) {
  const int before = kernel->parametersChangedCalls;
  unit->setKernelParameter(14, 1.0f);
  // Even the largest 64-bit address is dropped without a recompute.
  unit->setKernelParameter(~uint64_t{0}, 1.0f);
  EXPECT_EQ(kernel->parametersChangedCalls, before);
  // An unknown address reads as 0.
  EXPECT_EQ(unit->getKernelParameter(99), 0.0f);
}

TEST_F(Parameters, TheStringCallbackShowsOnOffOrThreeDecimals) {
  struct Case {
    uint64_t address;
    float value;
    const char* text;
  };
  // Switches print On only above one half, so 0.5 and NaN both print Off; knobs show three
  // decimals, so 0.1234 shows as 0.123.
  const Case cases[] = {{8, 1.0f, "On"},    {8, 0.5f, "Off"},      {8, 0.0f, "Off"},
                        {0, 0.5f, "0.500"}, {5, 0.1234f, "0.123"}, {7, std::nanf(""), "Off"}};
  for (const auto& c : cases) {
    float v = c.value;
    EXPECT_EQ(param(c.address)->stringFromValue(&v), c.text) << c.address << " " << c.value;
  }
  // With no value given, the callback formats the parameter's current value, 0.7 for a new unit's
  // volume.
  EXPECT_EQ(param(6)->stringFromValue(nullptr), "0.700");
}

TEST_F(Parameters, ATreeThatOutlivesItsUnitKeepsStoredValuesAndIgnoresWrites) {
  auto tree = unit->parameterTree();
  param(0)->setValue(0.25f);
  unit->setUserTempo(100);  // the kernel holds 0.25 for bite
  // Only the tree survives. Its parameters fall back to the values they stored, and those include
  // the 0.25 written before.
  unit.reset();
  EXPECT_EQ(tree->parameterWithAddress(0)->value(), 0.25f);
  EXPECT_EQ(tree->parameterWithAddress(6)->value(), 0.7f);  // stored start value
  tree->parameterWithAddress(1)->setValue(0.9f);            // no unit: only stored
  EXPECT_EQ(tree->parameterWithAddress(1)->value(), 0.9f);
  // The write made after the unit is gone stays in the tree, and the kernel keeps its start value
  // for curve.
  EXPECT_EQ(kernel->curve(), 0.5f);
}
