/*
 * Tests preset selection and state saving. It covers the seven factory presets and their value
 * table, the full-state dictionary that holds every parameter under its identifier, and how a
 * restored state is type-checked and clamped. It also covers the user tempo, which only the
 * document state carries. The Presets fixture adds a helper that runs one render cycle with a host
 * tempo, because a render cycle is what hands tempo control back to the host. Most cases build a
 * new UnitWithKernel so that one case's restored values cannot leak into the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/audiounit/UnitTestSupport.h"

using plist::Dictionary;
using plist::Value;
using TempoSource = WobblitudeAudioUnit::TempoSource;

namespace {

// Reads the tree in its address order, so index i of the result is address i.
std::vector<float> valuesOf(WobblitudeAudioUnit& u) {
  std::vector<float> v;
  for (const auto& p : u.parameterTree()->allParameters()) v.push_back(p->value());
  return v;
}

struct Presets : ::testing::Test, UnitWithKernel {
  std::vector<float> values() const { return valuesOf(*unit); }

  // Allocates and runs one empty render cycle whose musical context reports bpm.
  int32_t renderCycleWithHostTempo(double bpm) {
    // The block fills in only the tempo and returns true, which the unit takes as a valid host
    // tempo.
    unit->setMusicalContextBlock(
        [bpm](double* tempo, double*, int64_t*, double*, int64_t*, double*) {
          *tempo = bpm;
          return true;
        });
    unit->allocateRenderResources();
    // An empty buffer list: the cycle processes no audio but still reads the musical context.
    au::BufferList none;
    au::RenderActionFlags flags = 0;
    au::TimeStamp ts;
    const au::PullInputBlock pull = [](au::RenderActionFlags*, const au::TimeStamp*, uint32_t,
                                       int64_t, au::BufferList*) { return au::status::ok; };
    // Eight frames and no events; the result is the render status, 0 on success.
    return unit->internalRenderBlock()(&flags, &ts, 8, 0, &none, nullptr, &pull);
  }
};

// Start values by address, the same as a new unit reports.
const std::vector<float> kDefaults = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.7f,
                                      0,    0,    0,    0,    0,    0,    0};

// Wraps a parameter dictionary under the key the unit reads and writes its parameters from.
Dictionary withParams(Dictionary params) {
  return Dictionary{{"wobblitude_params", Value(std::move(params))}};
}

void expectValues(const std::vector<float>& got, const std::vector<float>& want) {
  // Sizes are asserted first so the loop never indexes past either vector.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-6f) << "address " << i;
}

}  // namespace

TEST_F(Presets, SevenFactoryPresetsAreMadeAnewOnEveryRead) {
  const char* names[] = {"Default",        "Captain Tremolo",
                         "Broken Leslie",  "Delayed Gratification",
                         "London Orbital", "The Lost Art of Forgetting",
                         "Death Spiral"};
  // Two reads, to show that each one builds new preset objects.
  const auto a = unit->factoryPresets(), b = unit->factoryPresets();
  ASSERT_EQ(a.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(a[i]->number, i);
    EXPECT_EQ(a[i]->name, names[i]);
    // Distinct objects with equal contents: nothing is cached between calls.
    EXPECT_NE(a[i], b[i]);
    EXPECT_EQ(a[i]->name, b[i]->name);
  }
}

TEST_F(Presets, ChoosingAPresetSetsItsRowThroughTheTreeAndKeepsTheObject) {
  int told = 0;
  // Counts tree notifications to show that the preset's values go through the tree, not straight
  // into the kernel.
  unit->parameterTree()->tokenByAddingParameterObserver([&](au::ParamAddress, float) { ++told; });
  const auto preset = unit->factoryPresets()[2];
  unit->setCurrentPreset(preset);
  expectValues(values(), {1, 0.539f, 0.226f, 0.1152f, 0.205f, 0.8438f, 0.7f, 0, 1, 0, 1, 1, 1, 0});
  EXPECT_TRUE(kernel->harsh() && kernel->tangy() && kernel->cheap() && kernel->dizzy());
  EXPECT_EQ(unit->currentPreset(), preset);
  // Fourteen notifications: the row sets every address, including volume, whose 0.7 does not
  // change.
  EXPECT_EQ(told, 14);
}

TEST_F(Presets, EveryPresetRowMatchesItsTable) {
  for (int k = 0; k < 7; ++k) {
    // A new unit for each row, so earlier presets leave no values behind.
    UnitWithKernel fresh;
    fresh.unit->applyFactoryPreset(k);
    for (const auto& [address, value] : WobblitudeAudioUnit::factoryPresetValues[k])
      EXPECT_NEAR(fresh.param(address)->value(), value, 1e-6f) << k << " " << address;
  }
  // The loop only compares the unit with the table; these two checks pin entries of the table
  // itself.
  EXPECT_EQ(WobblitudeAudioUnit::factoryPresetValues[1][1].value, 0.8613f);
  EXPECT_EQ(WobblitudeAudioUnit::factoryPresetValues[5][0].value, 0.6999f);
}

TEST_F(Presets, PresetsWithoutARowAreOnlyStoredAndNoneChangesNothing) {
  // 7 is one past the last factory number and negatives have no row, so these presets become
  // current but set no values.
  for (int64_t number : {7, -1, -100}) {
    UnitWithKernel fresh;
    fresh.param(0)->setValue(0.3f);
    auto p = au::makePreset(number, "user");
    fresh.unit->setCurrentPreset(p);
    EXPECT_EQ(fresh.unit->currentPreset(), p);
    EXPECT_EQ(fresh.param(0)->value(), 0.3f);
    // A null preset is ignored, and the previous one stays current.
    fresh.unit->setCurrentPreset(nullptr);
    EXPECT_EQ(fresh.unit->currentPreset(), p);
  }
  unit->applyFactoryPreset(-1);  // no row: nothing happens
  expectValues(values(), kDefaults);
}

TEST_F(Presets, DefaultOnANewUnitChangesNothing) {
  unit->setCurrentPreset(unit->factoryPresets()[0]);
  expectValues(values(), kDefaults);
}

TEST_F(Presets, FullStateHoldsTheBaseEntriesAndAll14Parameters) {
  const auto state = unit->fullState();
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->count("type") && state->count("subtype") && state->count("manufacturer"));
  // The plain full state carries no user tempo; only the document state can hold it.
  EXPECT_FALSE(state->count("wobblitude_user_tempo"));
  const auto* params = state->at("wobblitude_params").dictionary();
  ASSERT_TRUE(params);
  ASSERT_EQ(params->size(), 14u);
  // kWobblitudeParameters gives each identifier and start value, so a new unit's dictionary holds
  // exactly these keys at these values.
  for (const auto& info : kWobblitudeParameters) {
    const float* v = params->at(info.identifier).float32();
    ASSERT_TRUE(v) << info.identifier;  // written as 32-bit floats
    EXPECT_NEAR(*v, info.startValue, 1e-6f) << info.identifier;
  }
}

TEST_F(Presets, RestoringStateSetsOnlyWellTypedKnownEntries) {
  struct Case {
    const char* what;
    std::optional<Dictionary> state;
    float bite, curve;
  };
  // Any numeric kind is accepted and converted. Keys match case-sensitively. One value of the
  // wrong type rejects the whole dictionary, while an unknown key is skipped and the rest applied.
  // A missing, empty or wrongly typed params entry, or no state at all, changes nothing.
  const Case cases[] = {
      {"bite only", withParams({{"bite", Value(0.25f)}}), 0.25f, 0.5f},
      {"numbers of other kinds", withParams({{"bite", Value(0.25)}, {"curve", Value(1)}}), 0.25f,
       1.0f},
      {"case-sensitive key", withParams({{"Bite", Value(0.25f)}}), 0.5f, 0.5f},
      {"one bad value spoils all", withParams({{"bite", Value(0.25f)}, {"curve", Value("x")}}),
       0.5f, 0.5f},
      {"params not a dictionary", Dictionary{{"wobblitude_params", Value(0.25f)}}, 0.5f, 0.5f},
      {"no params", Dictionary{{"other", Value(1)}}, 0.5f, 0.5f},
      {"empty", Dictionary{}, 0.5f, 0.5f},
      {"none", std::nullopt, 0.5f, 0.5f},
      {"unknown key skipped", withParams({{"nope", Value(1.0f)}, {"curve", Value(0.125f)}}), 0.5f,
       0.125f},
  };
  for (const auto& c : cases) {
    UnitWithKernel fresh;
    fresh.unit->setFullState(c.state);
    EXPECT_EQ(fresh.param(0)->value(), c.bite) << c.what;
    EXPECT_EQ(fresh.param(1)->value(), c.curve) << c.what;
    // Volume is in none of these states, so it stays at its start value in every case.
    EXPECT_NEAR(fresh.param(6)->value(), 0.7f, 1e-6f) << c.what;
  }
}

TEST_F(Presets, TheUserTempoIsSavedInDocumentsOnlyWhileUserSet) {
  // A new unit takes its tempo from the host side, so its document has no tempo entry.
  EXPECT_FALSE(unit->fullStateForDocument()->count("wobblitude_user_tempo"));
  unit->setUserTempo(140);
  const auto doc = unit->fullStateForDocument();
  ASSERT_TRUE(doc->count("wobblitude_user_tempo"));
  EXPECT_EQ(*doc->at("wobblitude_user_tempo").float64(), 140.0);
  // The plain full state never carries the tempo, even while it is user set.
  EXPECT_FALSE(unit->fullState()->count("wobblitude_user_tempo"));

  // A host tempo makes the source `host` again: nothing to save.
  ASSERT_EQ(renderCycleWithHostTempo(100), 0);
  EXPECT_FALSE(unit->fullStateForDocument()->count("wobblitude_user_tempo"));
}

TEST_F(Presets, RestoringADocumentTempoClampsItAndMakesItUser) {
  struct Case {
    const char* what;
    std::optional<Value> tempo;
    double expected;
    TempoSource source;
  };
  // User tempos are capped at 300, so 500 becomes 300, and a NaN comes out as 20. A string is
  // ignored and leaves the default 120 with the host as source, the same as a missing key.
  const Case cases[] = {{"500 clamps", Value(500.0), 300, TempoSource::user},
                        {"integer accepted", Value(int64_t{90}), 90, TempoSource::user},
                        {"NaN gives 20", Value(std::nan("")), 20, TempoSource::user},
                        {"string ignored", Value("140"), 120, TempoSource::host},
                        {"missing", std::nullopt, 120, TempoSource::host}};
  for (const auto& c : cases) {
    UnitWithKernel fresh;
    Dictionary d = withParams({{"bite", Value(0.25f)}});
    if (c.tempo) d.emplace("wobblitude_user_tempo", *c.tempo);
    fresh.unit->setFullStateForDocument(d);
    EXPECT_EQ(fresh.unit->effectiveTempo(), c.expected) << c.what;
    EXPECT_EQ(fresh.unit->tempoSource(), c.source) << c.what;
    // The parameters are restored in every case, whatever happens to the tempo.
    EXPECT_EQ(fresh.param(0)->value(), 0.25f) << c.what;
  }
  unit->setUserTempo(150);
  // A document without the tempo key leaves an earlier user tempo in place, and restoring no
  // document changes nothing.
  unit->setFullStateForDocument(withParams({}));
  EXPECT_EQ(unit->effectiveTempo(), 150.0);
  EXPECT_EQ(unit->tempoSource(), TempoSource::user);
  unit->setFullStateForDocument(std::nullopt);
  EXPECT_EQ(unit->effectiveTempo(), 150.0);
}

TEST_F(Presets, ADocumentRoundTripRestoresParametersAndUserTempo) {
  // Preset 4 plus one edited knob gives values that differ from the defaults, so the copy is
  // checked against the source unit's actual values and not a fixed list.
  unit->setCurrentPreset(unit->factoryPresets()[4]);
  param(3)->setValue(0.0625f);
  unit->setUserTempo(133.5);
  const auto saved = unit->fullStateForDocument();

  UnitWithKernel other;
  other.unit->setFullStateForDocument(saved);
  expectValues(valuesOf(*other.unit), values());
  EXPECT_EQ(other.unit->effectiveTempo(), 133.5);
  EXPECT_EQ(other.unit->tempoSource(), TempoSource::user);
}

TEST_F(Presets, AStateFromADocumentWithATempoDoesNotResurfaceAfterAHostTempo) {
  // The base keeps nothing of a written state, so a tempo restored once is not
  // saved again after the host has taken over.
  unit->setFullStateForDocument(Dictionary{{"wobblitude_user_tempo", Value(140.0)}});
  ASSERT_EQ(renderCycleWithHostTempo(100), 0);
  EXPECT_FALSE(unit->fullStateForDocument()->count("wobblitude_user_tempo"));
  EXPECT_FALSE(unit->fullState()->count("wobblitude_user_tempo"));
}

TEST_F(Presets, RestoredValuesAreLimitedToTheirParametersRanges) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    const char* id;
    Value value;
    uint64_t address;
    float expected;
  };
  // Out-of-range values of every numeric kind are clamped into 0 to 1. 1e300 does not fit in a
  // float yet still ends at 1, and minus infinity ends at 0.
  const Case cases[] = {
      {"volume far above", "volume", Value(39.0f), 6, 1.0f},
      {"volume above", "volume", Value(5), 6, 1.0f},
      {"volume below", "volume", Value(-8.0), 6, 0.0f},
      {"knob above", "bite", Value(1.5f), 0, 1.0f},
      {"knob below", "tilt", Value(-0.25f), 5, 0.0f},
      {"too large for a float", "curve", Value(1e300), 1, 1.0f},
      {"minus infinity", "haze", Value(-inf), 2, 0.0f},
      {"switch above", "bypass", Value(7.0f), 7, 1.0f},
      {"in range, unchanged", "scrub", Value(0.3f), 4, 0.3f},
  };
  for (const auto& c : cases) {
    UnitWithKernel fresh;
    fresh.unit->setFullState(withParams({{c.id, c.value}}));
    EXPECT_EQ(fresh.param(c.address)->value(), c.expected) << c.what;
    // Saving again writes the clamped value, so the out-of-range input does not survive a round
    // trip.
    const auto saved = fresh.unit->fullState();
    EXPECT_EQ(*saved->at("wobblitude_params").dictionary()->at(c.id).float32(), c.expected)
        << c.what;
  }

  // A NaN restores nothing for its parameter; the others are restored.
  unit->setFullState(withParams({{"bite", Value(std::nanf(""))}, {"curve", Value(0.25f)}}));
  // Unlike a value of the wrong type, a NaN spoils only its own entry: bite keeps 0.5 while curve
  // is set.
  EXPECT_EQ(param(0)->value(), 0.5f);
  EXPECT_EQ(param(1)->value(), 0.25f);
}

TEST_F(Presets, ABypassedStateWithAnOutOfRangeVolumePassesTheInputAtFullGain) {
  // Volume 39 is clamped to 1, full gain, while bypass is on.
  unit->setFullState(withParams({{"volume", Value(39.0f)}, {"bypass", Value(1.0f)}}));
  unit->allocateRenderResources();
  std::vector<float> left = {0.5f, -0.25f, 0.0f, 1.0f}, right = {0.0f, 0.125f, -1.0f, 0.75f};
  const std::vector<float> inL = left, inR = right;
  // The kernel is run directly and in place, with the same pointers for input and output.
  kernel->process(left.data(), right.data(), left.data(), right.data(), 4);
  // Exact equality: the bypassed kernel passes every sample unchanged, including 1.0 and -1.0.
  EXPECT_EQ(left, inL);
  EXPECT_EQ(right, inR);
}
