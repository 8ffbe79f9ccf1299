// The editor's controls and the parameter tree: the connection in both orders
// of view and unit, the observer, the echo rule, and the knobs' and switches'
// writes.

#include "tests/editor/EditorTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"

using edtest::EditorFixture;
using edtest::Writes;

namespace {

using Binding = EditorFixture;

std::vector<float> knobValues(const WobblitudeAUViewControllerMac& e) {
  std::vector<float> v;
  for (uint64_t i = 0; i < 6; ++i) v.push_back(e.knobAt(i)->value());
  return v;
}

std::vector<int> switchStates(const WobblitudeAUViewControllerMac& e) {
  std::vector<int> v;
  for (uint64_t a = 8; a <= 13; ++a) v.push_back(e.switchFor(a)->state());
  return v;
}

}  // namespace

TEST_F(Binding, TheViewIsWhiteFlexibleAndHoldsEveryControlInOrder) {
  ui::View& root = loadView();
  EXPECT_EQ(root.frame(), gfx::Rect(0, 0, 400, 230));
  ASSERT_TRUE(root.layer());
  EXPECT_EQ(root.layer()->backgroundColor(), ui::colorWithRed(1, 1, 1, 1));
  EXPECT_EQ(root.autoresizingMask(), ui::ViewWidthSizable | ui::ViewHeightSizable);
  EXPECT_EQ(editor->preferredContentSize(), gfx::Size(400, 230));

  // Back to front: knobs, switches, labels, rate labels, tempo field.
  std::vector<const ui::View*> expected;
  for (uint64_t i = 0; i < 6; ++i) expected.push_back(editor->knobAt(i).get());
  for (uint64_t a = 8; a <= 13; ++a) expected.push_back(editor->switchFor(a).get());
  for (uint64_t a = 8; a <= 13; ++a) expected.push_back(editor->labelFor(a).get());
  expected.push_back(editor->syncRateLabel().get());
  expected.push_back(editor->scrubRateLabel().get());
  expected.push_back(editor->heftRateLabel().get());
  expected.push_back(editor->bpmField().get());
  std::vector<const ui::View*> actual;
  for (const auto& v : root.subviews()) actual.push_back(v.get());
  EXPECT_EQ(actual, expected);

  // Right after creation every knob holds 0.5 and every switch is off.
  EXPECT_EQ(knobValues(*editor), std::vector<float>(6, 0.5f));
  EXPECT_EQ(switchStates(*editor), std::vector<int>(6, ui::ControlStateValueOff));
  for (uint64_t i = 0; i < 6; ++i) {
    const auto& knob = *editor->knobAt(i);
    EXPECT_EQ(knob.lowerBound(), 0.0f);
    EXPECT_EQ(knob.upperBound(), 1.0f);
    EXPECT_EQ(knob.resetValue(), 0.5f);
  }
  for (uint64_t a = 8; a <= 13; ++a) {
    const auto& b = *editor->switchFor(a);
    EXPECT_EQ(b.tag(), static_cast<long>(a));
    EXPECT_EQ(b.buttonType(), ui::ButtonType::toggle);
    EXPECT_EQ(b.bezelStyle(), ui::BezelStyle::badge);
    EXPECT_FALSE(b.isBordered());
    EXPECT_EQ(b.title(), "");
    EXPECT_EQ(b.imagePosition(), ui::ImagePosition::imageOnly);
    EXPECT_EQ(b.imageScaling(), ui::ImageScaling::proportionallyUpOrDown);
    EXPECT_EQ(editor->labelFor(a)->imageScaling(), ui::ImageScaling::proportionallyUpOrDown);
  }
}

TEST_F(Binding, UnitFirstViewLaterConnectsOnceWhenTheViewLoads) {
  makeUnit();
  param(2)->setValue(0.8f);
  param(12)->setValue(1.0f);
  log.take();
  EXPECT_EQ(run(), 1u);  // the scheduled connection finds no view
  EXPECT_TRUE(editor->paramObserverToken().empty());

  loadView();
  EXPECT_FALSE(editor->paramObserverToken().empty());
  EXPECT_EQ(editor->hazeKnob()->value(), 0.8f);
  EXPECT_EQ(editor->dizzyButton()->state(), ui::ControlStateValueOn);
  // The haze knob moved, so it wrote its value back once; 0.5 knobs wrote nothing.
  EXPECT_EQ(log.take(), (Writes{{2, 0.8f}}));
  run();  // that write's echo changes nothing
  EXPECT_EQ(log.take(), Writes{});
}

TEST_F(Binding, ViewFirstUnitLaterConnectsThroughTheScheduledTask) {
  loadView();
  EXPECT_TRUE(editor->paramObserverToken().empty());
  auto unit = makeUnit();
  param(1)->setValue(0.7f);
  param(13)->setValue(0.51f);
  log.take();
  EXPECT_TRUE(editor->paramObserverToken().empty());
  run();
  EXPECT_FALSE(editor->paramObserverToken().empty());
  EXPECT_EQ(editor->curveKnob()->value(), 0.7f);
  EXPECT_EQ(editor->syncButton()->state(), ui::ControlStateValueOn);
  EXPECT_EQ(log.take(), (Writes{{1, 0.7f}}));
}

TEST_F(Binding, AViewLoadedBeforeTheScheduledConnectionIsConnectedTwiceAndObservedOnce) {
  makeUnit();
  loadView();  // first connection, registers the observer
  const au::ObserverToken token = editor->paramObserverToken();
  ASSERT_FALSE(token.empty());
  run();  // the scheduled connection loads the values again
  EXPECT_EQ(editor->paramObserverToken(), token);
  log.take();

  param(4)->setValue(0.25f);
  EXPECT_EQ(ui::MainQueue::pendingCount(), 1u);  // one observer, one update
  run();
  EXPECT_EQ(editor->scrubKnob()->value(), 0.25f);
}

TEST_F(Binding, ASwitchIsOnOnlyAboveOneHalf) {
  connect();
  for (const auto& [value, state] : {std::pair{0.5f, 0}, {0.51f, 1}, {0.0f, 0}, {1.0f, 1}}) {
    param(10)->setValue(value);
    run();
    EXPECT_EQ(editor->tangyButton()->state(), state) << value;
  }
}

TEST_F(Binding, NotificationsForVolumeBypassAndUnknownAddressesChangeNothing) {
  connect();
  const auto knobs = knobValues(*editor);
  const auto switches = switchStates(*editor);
  param(6)->setValue(0.9f);
  param(7)->setValue(1.0f);
  run();
  editor->updateControl(14, 1.0f);
  editor->updateControl(~0ull, 1.0f);
  EXPECT_EQ(knobValues(*editor), knobs);
  EXPECT_EQ(switchStates(*editor), switches);
  EXPECT_EQ(log.take(), (Writes{{6, 0.9f}, {7, 1.0f}}));
}

TEST_F(Binding, AUserTurnWritesOnceAndItsEchoEndsAtTheKnob) {
  connect();
  editor->hazeKnob()->setValue(0.8f);
  EXPECT_EQ(log.take(), (Writes{{2, 0.8f}}));
  run();
  EXPECT_EQ(editor->hazeKnob()->value(), 0.8f);
  EXPECT_EQ(log.take(), Writes{});
  // An unchanged value writes nothing at all.
  editor->hazeKnob()->setValue(0.8f);
  EXPECT_EQ(log.take(), Writes{});
}

TEST_F(Binding, AHostChangeMovesTheKnobWhichWritesItBackOnce) {
  connect();
  param(1)->setValue(0.3f);
  EXPECT_EQ(log.take(), (Writes{{1, 0.3f}}));
  run();
  EXPECT_EQ(editor->curveKnob()->value(), 0.3f);
  EXPECT_EQ(log.take(), (Writes{{1, 0.3f}}));
  run();
  EXPECT_EQ(log.take(), Writes{});
  EXPECT_EQ(ui::MainQueue::pendingCount(), 0u);
}

// Several writes in flight must not make a knob echo its older values back
// and forth: each update that a later notification for its address has
// overtaken does nothing, and the knob settles on the last value written.
TEST_F(Binding, WritesInFlightSettleOnTheLastValue) {
  connect();
  const auto& knob = editor->hazeKnob();
  knob->setValue(0.6f);  // two drag steps before the main queue runs
  knob->setValue(0.7f);
  EXPECT_EQ(log.take(), (Writes{{2, 0.6f}, {2, 0.7f}}));
  run();
  EXPECT_EQ(knob->value(), 0.7f);
  EXPECT_EQ(param(2)->value(), 0.7f);
  EXPECT_EQ(log.take(), Writes{});

  // A host writing three times before the queue runs.
  for (float v : {0.1f, 0.2f, 0.3f}) param(2)->setValue(v);
  log.take();
  run();
  EXPECT_EQ(knob->value(), 0.3f);
  EXPECT_EQ(log.take(), (Writes{{2, 0.3f}}));  // the knob moved once and wrote back once
  run();
  EXPECT_EQ(log.take(), Writes{});
  EXPECT_EQ(param(2)->value(), 0.3f);
}

TEST_F(Binding, APresetShowsOnEveryControl) {
  auto unit = connect();
  unit->setCurrentPreset(unit->factoryPresets()[3]);
  run();
  for (uint64_t i = 0; i < 6; ++i) EXPECT_EQ(editor->knobAt(i)->value(), param(i)->value()) << i;
  for (uint64_t a = 8; a <= 13; ++a)
    EXPECT_EQ(editor->switchFor(a)->state(), param(a)->value() > 0.5f ? 1 : 0) << a;
  run();
  EXPECT_EQ(ui::MainQueue::pendingCount(), 0u);
}

TEST_F(Binding, ADoubleClickOnAKnobResetsItWithOneWrite) {
  connect();
  auto knob = editor->biteKnob();
  knob->setValue(0.8f);
  run();
  log.take();
  knob->handleDoubleClick(*knob->doubleClickRecognizer());
  EXPECT_EQ(log.take(), (Writes{{0, 0.5f}}));
  run();
  knob->handleDoubleClick(*knob->doubleClickRecognizer());
  EXPECT_EQ(log.take(), Writes{});
}

TEST_F(Binding, EachKnobWritesItsOwnAddressOnly) {
  connect();
  editor->biteKnob()->setValue(0.9f);
  run();
  log.take();
  editor->tiltKnob()->setValue(0.9f);  // the same value as bite
  EXPECT_EQ(log.take(), (Writes{{5, 0.9f}}));
  for (uint64_t i = 0; i < 6; ++i) {
    editor->knobAt(i)->setValue(0.12f * static_cast<float>(i + 1));
    EXPECT_EQ(log.take(), (Writes{{i, 0.12f * static_cast<float>(i + 1)}})) << i;
  }
}

TEST_F(Binding, ClickingASwitchWritesItsNewStateAndNoOtherSwitchChanges) {
  connect();
  editor->dizzyButton()->performClick();
  EXPECT_EQ(editor->dizzyButton()->state(), ui::ControlStateValueOn);
  EXPECT_EQ(log.take(), (Writes{{12, 1.0f}}));
  run();
  EXPECT_EQ(switchStates(*editor), (std::vector<int>{0, 0, 0, 0, 1, 0}));
  editor->dizzyButton()->performClick();
  EXPECT_EQ(log.take(), (Writes{{12, 0.0f}}));
  run();
  EXPECT_EQ(switchStates(*editor), std::vector<int>(6, 0));
  EXPECT_EQ(log.take(), Writes{});
}

TEST_F(Binding, WithoutAUnitControlsChangeOnlyThemselvesUntilTheConnection) {
  loadView();
  editor->numbButton()->performClick();
  editor->heftKnob()->setValue(0.9f);
  EXPECT_EQ(editor->numbButton()->state(), ui::ControlStateValueOn);
  EXPECT_EQ(editor->heftKnob()->value(), 0.9f);
  makeUnit();
  run();
  EXPECT_EQ(editor->numbButton()->state(), ui::ControlStateValueOff);
  EXPECT_EQ(editor->heftKnob()->value(), 0.5f);
  EXPECT_EQ(log.take(), (Writes{{3, 0.5f}}));  // the knob moved back and wrote once
}

TEST_F(Binding, UpdatesForAGoneEditorRunAndDoNothing) {
  auto unit = connect();
  std::weak_ptr<WobblitudeAUViewControllerMac> weak = editor;
  param(0)->setValue(0.2f);
  param(9)->setValue(1.0f);
  EXPECT_EQ(ui::MainQueue::pendingCount(), 2u);
  editor.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(run(), 2u);
  // The observer went with the editor: later writes schedule nothing.
  unit->parameterTree()->parameterWithAddress(0)->setValue(0.3f);
  EXPECT_EQ(ui::MainQueue::pendingCount(), 0u);
}

TEST_F(Binding, ASecondUnitTakesTheObserverWithIt) {
  auto first = connect();
  auto second = makeUnit();
  EXPECT_NE(first, second);
  run();
  EXPECT_FALSE(editor->paramObserverToken().empty());
  first->parameterTree()->parameterWithAddress(2)->setValue(0.9f);
  EXPECT_EQ(ui::MainQueue::pendingCount(), 0u);
  second->parameterTree()->parameterWithAddress(2)->setValue(0.7f);
  run();
  EXPECT_EQ(editor->hazeKnob()->value(), 0.7f);
}
