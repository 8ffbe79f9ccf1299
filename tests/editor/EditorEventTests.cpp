// The editor driven by injected pointer and keyboard events in a headless
// window on a stepped clock, as a user drives it.

#include <cmath>
#include <memory>

#include "tests/editor/EditorTestSupport.h"

#include "platform/ui/Color.h"
#include "platform/ui/EventInjector.h"

using edtest::EditorFixture;
using edtest::Writes;

namespace {

// SetUp connects a unit and shows the window before making the injector, which is built on the
// window's content view.
struct Events : EditorFixture {
  std::unique_ptr<ui::EventInjector> input;
  void SetUp() override {
    EditorFixture::SetUp();
    connect();
    show();
    input = std::make_unique<ui::EventInjector>(window->contentView());
  }
  void TearDown() override {
    input.reset();
    EditorFixture::TearDown();
  }
  static gfx::Point centre(const ui::View& view) {
    return {view.bounds().midX(), view.bounds().midY()};
  }
  // The last value written to an address, or -1.
  static float lastWrite(const Writes& writes, uint64_t address) {
    // -1 lies outside every value a control writes (0 to 1), so it marks an address never written;
    // a later write replaces an earlier one.
    float v = -1;
    for (const auto& [a, value] : writes)
      if (a == address) v = value;
    return v;
  }
};

}  // namespace

// Each of the five drag steps may write, all to address 2. The last write must equal both the knob
// and the tree, and running the queue only echoes that value back, which writes nothing.
TEST_F(Events, DraggingAKnobWritesItsParameterAsItTurns) {
  const auto& knob = *editor->hazeKnob();
  const gfx::Point c = centre(knob);
  // Right and up (y grows downward in the knob) turn the value up.
  input->drag(knob, c, {c.x + 20, c.y - 20}, 5);
  const Writes writes = log.take();
  ASSERT_FALSE(writes.empty());
  for (const auto& [address, value] : writes) EXPECT_EQ(address, 2u);
  EXPECT_GT(knob.value(), 0.5f);
  EXPECT_EQ(lastWrite(writes, 2), knob.value());
  EXPECT_EQ(param(2)->value(), knob.value());
  run();
  EXPECT_EQ(log.take(), Writes{});  // echoes end at the knob
}

// The knob first shows 0.8 from the tree, so the double click's reset to 0.5 is a change and
// writes once.
TEST_F(Events, DoubleClickingAKnobResetsIt) {
  param(1)->setValue(0.8f);
  run();
  log.take();
  input->doubleClick(*editor->curveKnob(), centre(*editor->curveKnob()));
  EXPECT_EQ(log.take(), (Writes{{1, 0.5f}}));
}

TEST_F(Events, ClickingASwitchFlipsItAndWritesIt) {
  const auto& dizzy = *editor->dizzyButton();
  input->click(dizzy, centre(dizzy));
  EXPECT_EQ(dizzy.state(), ui::ControlStateValueOn);
  EXPECT_EQ(log.take(), (Writes{{12, 1.0f}}));
  // The word beside it is only a picture.
  input->click(*editor->dizzyLabel(), centre(*editor->dizzyLabel()));
  EXPECT_EQ(log.take(), Writes{});
}

// The double click selects all five characters of "120.0", so typing "13" replaces them; "9.5"
// then appends, giving "139.5". Return commits it as the user tempo, the field stops being
// editable and the text turns black, while a host tempo shows gray, as the next test checks.
TEST_F(Events, DoubleClickTypeAndReturnSetsTheUserTempo) {
  const auto unit = editor->audioUnit();
  const auto& field = *editor->bpmField();
  input->doubleClick(field, centre(field));
  ASSERT_TRUE(field.currentEditor());
  EXPECT_TRUE(field.isEditable());
  EXPECT_EQ(field.currentEditor()->selectedRange(), (ui::FieldEditor::Range{0, 5}));  // "120.0"

  // A second double click while editing changes nothing.
  input->doubleClick(field, centre(field));
  EXPECT_EQ(field.stringValue(), "120.0");

  input->typeText("13");
  ui::RunLoop::main().runFor(1.0);  // the polling leaves the typed text alone
  EXPECT_EQ(field.stringValue(), "13");
  input->typeText("9.5");
  input->keyDown(ui::Key::returnKey);
  EXPECT_FALSE(field.currentEditor());
  EXPECT_FALSE(field.isEditable());
  EXPECT_EQ(unit->effectiveTempo(), 139.5);
  EXPECT_EQ(unit->tempoSource(), WobblitudeAudioUnit::TempoSource::user);
  EXPECT_EQ(field.stringValue(), "139.5");
  EXPECT_EQ(field.textColor(), ui::blackColor());
}

// The click at (200, 228) lands on the content view, not the field, and ends editing; "fast" is
// not a number, so the tempo stays the host's 120.
TEST_F(Events, ClickingElsewhereEndsEditingAndARejectedTextShowsTheTempoAgain) {
  const auto& field = *editor->bpmField();
  input->doubleClick(field, centre(field));
  input->typeText("fast");
  input->click(*window->contentView(), {200, 228});
  EXPECT_FALSE(field.currentEditor());
  EXPECT_EQ(field.stringValue(), "120.0");
  EXPECT_EQ(field.textColor(), ui::grayColor());
  EXPECT_EQ(editor->audioUnit()->tempoSource(), WobblitudeAudioUnit::TempoSource::host);
}

// The knob starts at 0.5, and round(0.5 × 15) = 8 names "3/8". The label is about halfway in after
// 75 ms and full by 175 ms. After release it fades out, and a new drag during the fade-out takes
// it back to full; 0.3 s after the last release it is gone.
TEST_F(Events, WithSyncOnADragFadesTheRateLabelInAndOut) {
  input->click(*editor->syncButton(), centre(*editor->syncButton()));
  ASSERT_EQ(editor->syncButton()->state(), ui::ControlStateValueOn);
  const auto& knob = *editor->curveKnob();
  const auto& label = *editor->syncRateLabel();
  const gfx::Point c = centre(knob);

  input->mouseDown(knob, c);
  input->mouseDragged(knob, {c.x + 5, c.y});  // the pan begins
  EXPECT_EQ(label.stringValue(), "3/8");
  ui::RunLoop::main().runFor(0.075);
  EXPECT_NEAR(label.alphaValue(), 0.5, 0.12);
  ui::RunLoop::main().runFor(0.1);
  EXPECT_EQ(label.alphaValue(), 1.0);
  input->mouseDragged(knob, {c.x + 30, c.y - 30});
  EXPECT_NE(label.stringValue(), "3/8");
  EXPECT_EQ(label.stringValue(), WobblitudeDSPKernel::syncDivisionNames[static_cast<std::size_t>(
                                     std::round(knob.value() * 15.0f))]);

  input->mouseUp(knob, {c.x + 30, c.y - 30});
  ui::RunLoop::main().runFor(0.125);
  EXPECT_NEAR(label.alphaValue(), 0.5, 0.12);
  // A drag that begins during the fade-out brings the label back.
  input->mouseDown(knob, c);
  input->mouseDragged(knob, {c.x + 5, c.y});
  ui::RunLoop::main().runFor(0.2);
  EXPECT_EQ(label.alphaValue(), 1.0);
  input->mouseUp(knob, {c.x + 5, c.y});
  ui::RunLoop::main().runFor(0.3);
  EXPECT_EQ(label.alphaValue(), 0.0);
}

// Escape during the drag puts the knob back at its starting 0.5 and writes that value; the heft
// rate label is fully hidden half a second after release.
TEST_F(Events, ACancelledDragPutsTheValueBackAndHidesTheLabel) {
  input->click(*editor->syncButton(), centre(*editor->syncButton()));
  log.take();
  const auto& knob = *editor->heftKnob();
  const gfx::Point c = centre(knob);
  input->mouseDown(knob, c);
  input->mouseDragged(knob, {c.x + 5, c.y});
  input->mouseDragged(knob, {c.x + 25, c.y});
  EXPECT_NE(knob.value(), 0.5f);
  input->keyDown(ui::Key::escape);
  EXPECT_EQ(knob.value(), 0.5f);
  EXPECT_EQ(lastWrite(log.take(), 3), 0.5f);
  input->mouseUp(knob, c);
  ui::RunLoop::main().runFor(0.5);
  EXPECT_EQ(editor->heftRateLabel()->alphaValue(), 0.0);
}

// At 230 × 400 the editor switches to portrait, with the switches in the left column. The double
// click first resets tilt to 0.5, so the drag left and down must take it below that.
TEST_F(Events, ResizingTheWindowRelaysOutTheEditor) {
  window->setContentSize({230, 400});
  ui::RunLoop::main().runFor(0.02);  // a pass lays the window out
  EXPECT_EQ(editor->knobSize(), 92);
  EXPECT_DOUBLE_EQ(editor->tangyButton()->frame().origin.x, 9.2);  // portrait: left column
  // The controls still work where they now stand.
  const auto& tilt = *editor->tiltKnob();
  input->doubleClick(tilt, centre(tilt));
  input->drag(tilt, centre(tilt), {centre(tilt).x - 20, centre(tilt).y + 20}, 4);
  EXPECT_LT(tilt.value(), 0.5f);
  EXPECT_EQ(lastWrite(log.take(), 5), tilt.value());
}
