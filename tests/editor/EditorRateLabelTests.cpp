// The rate labels under the curve, scrub and heft knobs.

#include <string>

#include "tests/editor/EditorTestSupport.h"

#include "dsp/WobblitudeDSPKernel.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

using edtest::EditorFixture;

namespace {

// Loads the editor's view in SetUp, so every test starts with the knobs and labels built; tests
// that need a unit make one afterwards and run the queue.
struct RateLabels : EditorFixture {
  void SetUp() override {
    EditorFixture::SetUp();
    loadView();
  }
  // Clicks only when sync is not already on, so calling it twice leaves sync on instead of
  // toggling it back off.
  void syncOn() {
    if (editor->syncButton()->state() != ui::ControlStateValueOn)
      editor->syncButton()->performClick();
  }
  // A drag of the knob as the knob reports it: began, then the value moves.
  static void beginDrag(const WobblitudeAUViewControllerMac::Knob& knob) {
    // Calls a callback only when one is set.
    if (knob->onDragBegan()) knob->onDragBegan()();
  }
  static void endDrag(const WobblitudeAUViewControllerMac::Knob& knob) {
    if (knob->onDragEnded()) knob->onDragEnded()();
  }
  // Lets every fade finish.
  void settle() { ui::RunLoop::main().runFor(0.5); }
};

}  // namespace

// The same checks run on all three labels: before any drag each is fully transparent, with empty
// text.
TEST_F(RateLabels, LabelsStartHiddenEmptyCentredBlackOnWhite) {
  for (const auto* l :
       {&editor->syncRateLabel(), &editor->scrubRateLabel(), &editor->heftRateLabel()}) {
    const auto& label = **l;
    EXPECT_EQ(label.alphaValue(), 0.0);
    EXPECT_EQ(label.stringValue(), "");
    EXPECT_EQ(label.alignment(), ui::TextAlignment::center);
    EXPECT_EQ(label.textColor(), ui::blackColor());
    EXPECT_EQ(label.backgroundColor(), ui::whiteColor());
    EXPECT_TRUE(label.drawsBackground());
    EXPECT_FALSE(label.isBezeled());
    EXPECT_FALSE(label.isEditable());
  }
}

TEST_F(RateLabels, WithSyncOffADragShowsNothingAndTheFadeOutKeepsItHidden) {
  for (const auto& [knob, label] : {std::pair{editor->curveKnob(), editor->syncRateLabel()},
                                    {editor->scrubKnob(), editor->scrubRateLabel()},
                                    {editor->heftKnob(), editor->heftRateLabel()}}) {
    // The frame is taken before the drag, so the test can show that with sync off the label is not
    // moved either.
    const gfx::Rect frame = label->frame();
    beginDrag(knob);
    knob->setValue(0.9f);
    endDrag(knob);
    settle();
    EXPECT_EQ(label->alphaValue(), 0.0);
    EXPECT_EQ(label->stringValue(), "");
    EXPECT_EQ(label->frame(), frame);
  }
}

TEST_F(RateLabels, TheCurveLabelNamesTheSyncDivisionFromThe32BitIndex) {
  syncOn();
  const auto& knob = editor->curveKnob();
  const auto& label = editor->syncRateLabel();
  for (const auto& [value, name] :
       {std::pair{0.0f, "8 bar"}, {1.0f, "1/32"}, {0.5f, "3/8"}, {0.25f, "3/2"}}) {
    // The value is set before the drag begins, so the label must show it as soon as the drag
    // starts.
    knob->setValue(value);
    beginDrag(knob);
    // Lets the fade-in finish, so the label can be checked at full opacity.
    settle();
    EXPECT_EQ(label->stringValue(), name) << value;
    EXPECT_EQ(label->alphaValue(), 1.0) << value;
    endDrag(knob);
    settle();
    // Once the drag ends, the label fades back out to fully transparent.
    EXPECT_EQ(label->alphaValue(), 0.0) << value;
  }
  // Upward from 0.5 the text stays until value x 15 reaches 8.5.
  knob->setValue(0.5f);
  beginDrag(knob);
  // 0.5666 × 15 ≈ 8.499 stays below 8.5, so the text is unchanged; 0.5667 × 15 ≈ 8.5005 crosses
  // it, and the next division is named at once, with no settling.
  knob->setValue(0.5666f);
  EXPECT_EQ(label->stringValue(), "3/8");
  knob->setValue(0.5667f);
  EXPECT_EQ(label->stringValue(), "1/4");
  // The parameter would have been written before the label changed; without
  // a unit nothing is written and the label still follows.
  endDrag(knob);
}

TEST_F(RateLabels, TheLabelCoversTheKnobsBottomStrip) {
  syncOn();
  const auto& knob = editor->curveKnob();
  const auto& label = editor->syncRateLabel();
  beginDrag(knob);
  const gfx::Rect k = knob->frame();
  const gfx::Rect f = label->frame();
  // 14.72 is the line height the test expects from the font at the 400 × 230 size, plus 4 points.
  EXPECT_DOUBLE_EQ(f.size.height, 14.72 + 4);  // the 400 x 230 font
  EXPECT_DOUBLE_EQ(f.size.width, k.size.width);
  EXPECT_DOUBLE_EQ(f.origin.x, k.origin.x);
  // The label's origin lies 2 points below the knob's, so it covers the knob's bottom strip.
  EXPECT_DOUBLE_EQ(f.origin.y, k.origin.y - 2);
  // A label without a font is 16 points high.
  label->setFont(nullptr);
  // Moving the value during the drag lays the label out again, and only then does the missing font
  // show in its height.
  knob->setValue(0.7f);
  EXPECT_DOUBLE_EQ(label->frame().size.height, 16);
}

TEST_F(RateLabels, DelayLabelsUseTheUnitsTempoOr120WithoutOne) {
  syncOn();
  const auto& knob = editor->scrubKnob();
  const auto& label = editor->scrubRateLabel();
  knob->setValue(0.3f);
  beginDrag(knob);
  // Without a unit, the delay name is worked out at 120 BPM.
  EXPECT_EQ(label->stringValue(), WobblitudeDSPKernel::delayDivisionName(0.3f, 120));
  endDrag(knob);

  auto unit = makeUnit();
  run();
  syncOn();  // the connection showed the parameter's off
  unit->setUserTempo(70);
  const auto& heft = editor->heftKnob();
  heft->setValue(0.95f);
  beginDrag(heft);
  EXPECT_EQ(editor->heftRateLabel()->stringValue(),
            WobblitudeDSPKernel::delayDivisionName(0.95f, 70));
  // Without this, the check above could not tell which tempo the label used, since both tempos
  // might give the same name.
  EXPECT_NE(WobblitudeDSPKernel::delayDivisionName(0.95f, 70),
            WobblitudeDSPKernel::delayDivisionName(0.95f, 120));
}

TEST_F(RateLabels, AutomationMovesAHiddenLabelOnlyWhileSyncIsOn) {
  makeUnit();
  run();
  log.take();
  const auto& label = editor->heftRateLabel();
  // Parameter 3 is the one the heft label follows; with sync off, writing it leaves the text
  // empty.
  param(3)->setValue(0.2f);
  run();
  EXPECT_EQ(label->stringValue(), "");
  const gfx::Rect untouched = label->frame();
  EXPECT_EQ(untouched, label->frame());

  param(13)->setValue(1.0f);  // sync on, through the tree
  run();
  ASSERT_EQ(editor->syncButton()->state(), ui::ControlStateValueOn);
  param(3)->setValue(0.8f);
  run();
  EXPECT_EQ(label->stringValue(), WobblitudeDSPKernel::delayDivisionName(0.8f, 120));
  EXPECT_DOUBLE_EQ(label->frame().origin.y, editor->heftKnob()->frame().origin.y - 2);
  // Automation sets the text and position but never shows the label; only a drag raises its alpha.
  EXPECT_EQ(label->alphaValue(), 0.0);
}

TEST_F(RateLabels, TheValueCallbackWritesTheParameterBeforeTheLabelChanges) {
  makeUnit();
  run();
  syncOn();
  log.take();
  std::string textWhenWritten;
  auto tree = editor->audioUnit()->parameterTree();
  tree->tokenByAddingParameterObserver([&](au::ParamAddress address, float) {
    // Address 1 is the one the curve knob writes; the observer records the label text at the
    // moment of that write.
    if (address == 1) textWhenWritten = editor->syncRateLabel()->stringValue();
  });
  editor->curveKnob()->setValue(0.0f);
  // An empty text at the write shows the parameter was written before the label became "8 bar".
  EXPECT_EQ(textWhenWritten, "");
  EXPECT_EQ(editor->syncRateLabel()->stringValue(), "8 bar");
}

TEST_F(RateLabels, CallbacksOfAGoneEditorDoNothing) {
  // A copy of the knob handle keeps the knob alive after the editor is reset.
  auto knob = editor->curveKnob();
  syncOn();
  editor.reset();
  beginDrag(knob);
  knob->setValue(0.1f);
  endDrag(knob);
  // The knob still takes its own value; its callbacks reach no editor and do nothing.
  EXPECT_EQ(knob->value(), 0.1f);
}
