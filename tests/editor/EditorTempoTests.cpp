// The tempo field: display, polling, the double click and the end of editing.

#include <cmath>
#include <limits>
#include <string>

#include "tests/editor/EditorTestSupport.h"

#include "platform/ui/Color.h"
#include "platform/ui/EventInjector.h"
#include "platform/ui/Snapshot.h"

using edtest::EditorFixture;
using Editor = WobblitudeAUViewControllerMac;
using TempoSource = WobblitudeAudioUnit::TempoSource;

namespace {

struct TempoField : EditorFixture {
  // Types `text` into the field and ends the editing, as the user would
  // through the delegate notification.
  void typeAndEnd(const std::string& text) {
    editor->bpmField()->setStringValue(text);
    editor->controlTextDidEndEditing(
        {ui::ControlTextDidEndEditingNotification, editor->bpmField().get()});
  }
  const ui::TextField& field() { return *editor->bpmField(); }
};

}  // namespace

TEST_F(TempoField, BeforeAUnitItShows120InGrayAndIgnoresADoubleClick) {
  loadView();
  EXPECT_EQ(field().stringValue(), "120.0");
  EXPECT_EQ(field().textColor(), ui::grayColor());
  EXPECT_EQ(field().alignment(), ui::TextAlignment::center);
  EXPECT_FALSE(field().drawsBackground());
  EXPECT_FALSE(field().isBordered());
  EXPECT_FALSE(field().isBezeled());
  EXPECT_FALSE(field().isEditable());
  EXPECT_FALSE(field().isSelectable());
  EXPECT_EQ(field().delegate().get(), static_cast<ui::TextFieldDelegate*>(editor.get()));
  editor->bpmDoubleClicked();
  EXPECT_EQ(field().stringValue(), "120.0");
  EXPECT_FALSE(field().isEditable());
  // The end of editing without a unit only closes the field.
  typeAndEnd("140");
  EXPECT_EQ(field().stringValue(), "120.0");
  EXPECT_FALSE(field().isEditable());
}

TEST_F(TempoField, HostTempoInGrayUserTempoInBlackUntilTheHostReportsAgain) {
  auto unit = connect();
  edtest::renderWithHostTempo(*unit, 128);
  editor->refreshTempoDisplay();
  EXPECT_EQ(field().stringValue(), "128.0");
  EXPECT_EQ(field().textColor(), ui::grayColor());

  typeAndEnd("140");
  EXPECT_EQ(unit->effectiveTempo(), 140);
  EXPECT_EQ(unit->tempoSource(), TempoSource::user);
  EXPECT_EQ(field().stringValue(), "140.0");
  EXPECT_EQ(field().textColor(), ui::blackColor());

  edtest::renderWithHostTempo(*unit, 96.25);
  editor->refreshTempoDisplay();
  EXPECT_EQ(field().stringValue(), "96.2");  // printf's rounding of the exact tie
  EXPECT_EQ(field().textColor(), ui::grayColor());
}

// The end of editing with the host tempo 120 in effect.
TEST_F(TempoField, TypedTextsAndWhatTheyDo) {
  const double kNoChange = -1;
  struct Case {
    const char* text;
    double tempo;  // the user tempo that results, or kNoChange
  };
  const Case cases[] = {
      {"140", 140},
      {"  140 ", 140},
      {"\t140\t", 140},
      {"\xC2\xA0"
       "140\xE3\x80\x80",
       140},  // no-break and ideographic spaces
      {"+141.5", 141.5},
      {"10", 20},
      {"-5", 20},
      {"1e3", 300},
      {"0x8C", 140},
      {"inf", 300},
      {"-infinity", 20},
      {"4.9e-324", 20},  // a range error that is neither zero nor infinity
      {"nan", kNoChange},
      {"140bpm", kNoChange},
      {"1 40", kNoChange},
      {"", kNoChange},
      {"   ", kNoChange},
      {"1,5", kNoChange},    // read in the C locale
      {"\n140", kNoChange},  // line breaks are not trimmed
      {"140\n", kNoChange},
      {"\r140", kNoChange},
      {"\v140", kNoChange},
      {"1e400", kNoChange},   // overflow
      {"1e-400", kNoChange},  // underflow to zero
      {"120", kNoChange},
      {"120.00005", kNoChange},
      {"119.99995", kNoChange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed '") + c.text + "'");
    editor.reset();
    editor = std::make_shared<Editor>();
    auto unit = connect();
    typeAndEnd(c.text);
    if (c.tempo == kNoChange) {
      EXPECT_EQ(unit->tempoSource(), TempoSource::host);
      EXPECT_EQ(unit->effectiveTempo(), 120);
      EXPECT_EQ(field().textColor(), ui::grayColor());
    } else {
      EXPECT_EQ(unit->tempoSource(), TempoSource::user);
      EXPECT_EQ(unit->effectiveTempo(), c.tempo);
    }
    // The field is closed and shows the tempo in effect.
    EXPECT_FALSE(field().isEditable());
    EXPECT_FALSE(field().isSelectable());
    EXPECT_EQ(field().stringValue(), Editor::formatTempoDisplay(unit->effectiveTempo()));
  }
  // An embedded NUL is not read past.
  double read = 0;
  EXPECT_FALSE(Editor::parseTempoText(std::string("140\0"
                                                  "5",
                                                  5),
                                      read));
}

TEST_F(TempoField, OnlyTheTempoFieldsNotificationIsHeard) {
  auto unit = connect();
  auto other = ui::TextField::textFieldWithString("150");
  editor->bpmField()->setStringValue("140");
  editor->controlTextDidEndEditing({ui::ControlTextDidEndEditingNotification, other.get()});
  editor->controlTextDidEndEditing({ui::ControlTextDidEndEditingNotification, nullptr});
  EXPECT_EQ(unit->tempoSource(), TempoSource::host);
  EXPECT_EQ(field().stringValue(), "140");  // not even closed or refreshed
}

TEST_F(TempoField, TheDoubleClickOpensTheFieldWithTheShortestExactText) {
  auto unit = connect();
  show();
  unit->setUserTempo(400.0 / 3.0);
  editor->bpmDoubleClicked();
  EXPECT_EQ(field().stringValue(), "133.33333333333334");
  EXPECT_EQ(field().textColor(), ui::blackColor());
  EXPECT_TRUE(field().isEditable());
  EXPECT_TRUE(field().isSelectable());
  EXPECT_EQ(window->firstResponder(), editor->bpmField().get());
}

TEST_F(TempoField, TextForEditingAndForDisplay) {
  for (const auto& [bpm, text] : {std::pair{120.0, "120.0"},
                                  {97.5, "97.5"},
                                  {400.0 / 3.0, "133.33333333333334"},
                                  {20.0, "20.0"},
                                  {300.0, "300.0"},
                                  {0.1 + 0.2, "0.30000000000000004"},
                                  {100000.0, "100000.0"}})
    EXPECT_EQ(Editor::formatTempoForEditing(bpm), text) << bpm;
  for (const auto& [bpm, text] : {std::pair{120.0, "120.0"},
                                  {400.0 / 3.0, "133.3"},
                                  {0.25, "0.2"},
                                  {0.35, "0.3"},  // 0.35 is a little below 0.35
                                  {99.96, "100.0"},
                                  {1e20, "100000000000000000000.0"}})
    EXPECT_EQ(Editor::formatTempoDisplay(bpm), text) << bpm;
  EXPECT_EQ(Editor::trimmedTempoText("\t \xE2\x80\x83x y\xE2\x80\xAF \t"), "x y");
  EXPECT_EQ(Editor::trimmedTempoText("\n 1 \n"), "\n 1 \n");
  EXPECT_EQ(Editor::trimmedTempoText("\xE2\x80"), "\xE2\x80");  // a cut sequence stays
}

TEST_F(TempoField, PollingRefreshesFourTimesASecondWhileVisible) {
  auto unit = connect();
  show();
  ASSERT_TRUE(editor->tempoPollTimer());
  EXPECT_TRUE(editor->tempoPollTimer()->isValid());
  EXPECT_DOUBLE_EQ(editor->tempoPollTimer()->timeInterval(), 0.25);

  unit->kernel()->setHostTempo(133);  // as a host would, between polls
  ui::RunLoop::main().runFor(0.2);
  EXPECT_EQ(field().stringValue(), "120.0");
  ui::RunLoop::main().runFor(0.1);
  EXPECT_EQ(field().stringValue(), "133.0");

  // Starting the polling again leaves exactly one timer.
  const auto first = editor->tempoPollTimer();
  editor->startTempoPolling();
  EXPECT_FALSE(first->isValid());
  EXPECT_TRUE(editor->tempoPollTimer()->isValid());

  // Hidden: the timer stops and the field no longer follows.
  window->orderOut();
  EXPECT_FALSE(editor->tempoPollTimer());
  unit->kernel()->setHostTempo(90);
  ui::RunLoop::main().runFor(1.0);
  EXPECT_EQ(field().stringValue(), "133.0");
  // Shown again: refreshed at once and polled again.
  window->makeKeyAndOrderFront();
  EXPECT_EQ(field().stringValue(), "90.0");
  ASSERT_TRUE(editor->tempoPollTimer());
}

TEST_F(TempoField, TheTimerOfAGoneEditorStops) {
  connect();
  show();
  std::weak_ptr<ui::Timer> timer = editor->tempoPollTimer();
  window->setContentViewController(nullptr);
  window->close();
  window.reset();
  editor.reset();
  ui::RunLoop::main().runFor(1.0);
  auto t = timer.lock();
  EXPECT_TRUE(!t || !t->isValid());
}

// A tempo longer than the field scrolls as it is typed: the caret stays in
// the field and is drawn; Home shows the start, End the end again; Return
// puts the field back at rest.
TEST_F(TempoField, ALongTypedTempoKeepsTheCaretInTheField) {
  connect();
  show();
  auto bpm = editor->bpmField();
  ui::EventInjector input(window->contentView());
  input.doubleClick(*bpm, {bpm->bounds().midX(), bpm->bounds().midY()});
  ASSERT_NE(field().currentEditor(), nullptr);
  input.typeText("1234567890ABCDEFG");
  ASSERT_EQ(field().stringValue(), "1234567890ABCDEFG");
  ASSERT_GT(field().effectiveFont()->sizeOfString(field().stringValue()).width,
            field().textRect().width());
  const double left = std::round(field().textRect().minX());
  const double right = std::round(field().textRect().maxX());
  EXPECT_EQ(field().caretRect().minX(), right);
  for (const double scale : {1.0, 2.0}) {
    const gfx::Bitmap shot = ui::snapshot(*bpm, scale);
    const int x = static_cast<int>((field().caretRect().minX() + 0.5) * scale);
    EXPECT_GT(shot.pixel(x, shot.height() / 2).a, 200) << "scale " << scale;  // the caret's ink
  }
  input.keyDown(ui::Key::home);
  EXPECT_EQ(field().caretRect().minX(), left);
  input.keyDown(ui::Key::end);
  EXPECT_EQ(field().caretRect().minX(), right);
  input.keyDown(ui::Key::returnKey);
  EXPECT_EQ(field().currentEditor(), nullptr);
  EXPECT_EQ(field().stringValue(), "120.0");
  EXPECT_EQ(field().caretRect(), gfx::Rect{});
}

// The caret is drawn on whole device pixels wherever the layout puts the
// field: at every size and scale the pixels around it are either the caret's
// (the text's black) or the white behind it, none part covered, and the bar is
// a point wide.
TEST_F(TempoField, TheCaretIsDrawnOnWholeDevicePixels) {
  connect();
  show();
  auto bpm = editor->bpmField();
  ui::EventInjector input(window->contentView());
  input.doubleClick(*bpm, {bpm->bounds().midX(), bpm->bounds().midY()});
  ASSERT_NE(field().currentEditor(), nullptr);
  // The caret between spaces, with no ink beside it.
  input.typeText("1    1");
  for (int i = 0; i < 3; ++i) input.keyDown(ui::Key::left);
  ASSERT_EQ(field().currentEditor()->caretLocation(), 3u);

  for (const auto& [w, h] :
       {std::pair{400.0, 230.0}, {600.0, 300.0}, {517.0, 293.0}, {800.0, 460.0}, {230.0, 400.0}})
    for (const double scale : {1.0, 1.5, 2.0}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at scale " +
                   std::to_string(scale));
      window->setContentSize({w, h});
      window->contentView()->layoutSubtreeIfNeeded();
      ASSERT_NE(field().currentEditor(), nullptr);
      const gfx::Rect caret = bpm->convertRectToView(field().caretRect(), nullptr);
      const gfx::Bitmap shot = ui::snapshot(*window->contentView(), scale);
      // The caret's pixels, a few either side and above and below.
      const int x0 = static_cast<int>(std::floor(caret.minX() * scale)) - 3;
      const int x1 = static_cast<int>(std::ceil(caret.maxX() * scale)) + 3;
      const int y0 = static_cast<int>(std::floor((h - caret.maxY()) * scale)) - 2;
      const int y1 = static_cast<int>(std::ceil((h - caret.minY()) * scale)) + 2;
      int partial = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const gfx::Bitmap::Pixel p = shot.pixel(x, y);
          const bool ink = p.r == 0 && p.g == 0 && p.b == 0 && p.a == 255;
          const bool paper = p.r == 255 && p.g == 255 && p.b == 255 && p.a == 255;
          if (!ink && !paper) ++partial;
        }
      EXPECT_EQ(partial, 0);
      int inkColumns = 0;
      const int middle = static_cast<int>((h - caret.midY()) * scale);
      for (int x = x0; x < x1; ++x) inkColumns += shot.pixel(x, middle).r == 0;
      EXPECT_EQ(inkColumns, static_cast<int>(std::round(scale)));
    }
}
