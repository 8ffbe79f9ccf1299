// The editor's tempo field in a real window on a private X display, opened
// with a double click and typed into by xdotool as a user would, at backing
// scale 1 and 2.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor/WobblitudeAUViewControllerMac.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/RunUntil.h"
#include "tests/support/RealWindowTest.h"
#include "tests/support/Xvfb.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

const au::ComponentDescription kDescription{au::kTypeEffect, au::fourCC("wobl"), au::fourCC("Wobb"),
                                            0, 0};

using test::runUntil;

class TempoFieldWindow : public test::RealWindowTest {
 protected:
  // The editor in a window on the display, and the window's X id.
  struct Opened {
    std::shared_ptr<WobblitudeAUViewControllerMac> editor;
    std::shared_ptr<ui::Window> window;
    std::string id;
  };
  static Opened showEditor(const std::string& title) {
    Opened o{std::make_shared<WobblitudeAUViewControllerMac>(),
             ui::Window::make({0, 0, 400, 230}, ui::WindowStyleMaskTitled), ""};
    o.editor->createAudioUnit(kDescription);
    o.window->setTitle(title);
    o.window->setContentViewController(o.editor);
    o.window->center();
    o.window->makeKeyAndOrderFront();
    EXPECT_TRUE(runUntil([&] { return o.window->displayCount() > 0; }));
    o.id = display().findWindow(title);
    EXPECT_FALSE(o.id.empty());
    return o;
  }

  // The editor in a window, its tempo field opened with a double click.
  static Opened openTempoField(const std::string& title) {
    Opened o = showEditor(title);
    const std::string& id = o.id;
    const auto& field = o.editor->bpmField();
    const gfx::Point centre =
        field->convertPointToView({field->bounds().midX(), field->bounds().midY()}, nullptr);
    // SDL counts a click within half a second of the last one near the same
    // place as the next of a series: an earlier test's clicks must not make
    // this double click a triple one.
    runUntil([] { return false; }, 0.6);
    std::ostringstream open;
    open << "mousemove --window " << id << " " << std::lround(centre.x) << " "
         << std::lround(230 - centre.y) << " click --repeat 2 --delay 80 1";
    EXPECT_EQ(display().xdotool(open.str()), 0);
    EXPECT_TRUE(runUntil([&] { return field->currentEditor() != nullptr; }));
    return o;
  }

  // Sets Num Lock as numlockx does, from a client of its own: no key event
  // reaches the window.
  static void lockNumLockFromOutside(bool on) {
    ::Display* x = XOpenDisplay(display().display().c_str());
    ASSERT_NE(x, nullptr);
    const unsigned numLock = XkbKeysymToModifiers(x, XK_Num_Lock);
    EXPECT_TRUE(XkbLockModifiers(x, XkbUseCoreKbd, numLock, on ? numLock : 0));
    XCloseDisplay(x);
  }

  // Types "1234" over everything, then the keys (xdotool's names), and
  // answers the text once it is `expected` (or after a while).
  static std::string typeOver(const ui::TextField& field, const std::string& keys,
                              const std::string& expected) {
    field.currentEditor()->selectAll();
    EXPECT_EQ(display().xdotool("type 1234"), 0);
    EXPECT_TRUE(runUntil([&] { return field.stringValue() == "1234"; }));
    EXPECT_EQ(display().xdotool("key " + keys), 0);
    runUntil([&] { return field.stringValue() == expected; }, 2);
    return field.stringValue();
  }
};

TEST_F(TempoFieldWindow, ALongTypedTempoShowsItsEndAndHomeAndEndMoveTheView) {
  test::Xvfb& x = display();
  const std::string kLong = "1234567890ABCDEFG";

  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(std::string("scale ") + scale);
    setenv("WOB_UI_SCALE", scale, 1);
    const double s = std::atof(scale);
    const auto [editor, window, id] = showEditor(std::string("tempo field window test ") + scale);
    ASSERT_EQ(window->backingScaleFactor(), s);
    ASSERT_FALSE(id.empty());

    const auto& field = editor->bpmField();
    // A point of the field in pixels from the window's top left.
    auto pixelOf = [&](const gfx::Point& inField) {
      const gfx::Point p = field->convertPointToView(inField, nullptr);
      return gfx::Point{p.x * s, (230 - p.y) * s};
    };
    // Whether the window shows the caret: inside the field, its column dark
    // halfway up.
    auto caretShown = [&] {
      const gfx::Rect caret = field->caretRect();
      if (caret.minX() < 0 || caret.maxX() > field->bounds().width()) return false;
      const gfx::Point p = pixelOf({caret.minX() + 0.5, caret.midY()});
      const gfx::Bitmap& shown = window->displayedBitmap();
      return shown.pixel(static_cast<int>(p.x), static_cast<int>(p.y)).r < 100;
    };
    const gfx::Point centre = pixelOf({field->bounds().midX(), field->bounds().midY()});
    std::ostringstream open;
    open << "mousemove --window " << id << " " << std::lround(centre.x) << " "
         << std::lround(centre.y) << " click --repeat 2 --delay 80 1";
    ASSERT_EQ(x.xdotool(open.str()), 0);
    ASSERT_TRUE(runUntil([&] { return field->currentEditor() != nullptr; }));

    ASSERT_EQ(x.xdotool("type --delay 20 " + kLong), 0);
    ASSERT_TRUE(runUntil([&] { return field->stringValue() == kLong; }));
    const double left = std::round(field->textRect().minX());
    const double right = std::round(field->textRect().maxX());
    EXPECT_EQ(field->caretRect().minX(), right);
    EXPECT_TRUE(runUntil(caretShown, 1));
    EXPECT_TRUE(window->displayedBitmap().writePNG(std::string(WOB_TEST_TMP) +
                                                   "/tempo_field_typed_" + scale + ".png"));

    ASSERT_EQ(x.xdotool("key Home"), 0);
    EXPECT_TRUE(runUntil([&] { return field->caretRect().minX() == left; }));
    EXPECT_TRUE(runUntil(caretShown, 1));
    EXPECT_TRUE(window->displayedBitmap().writePNG(std::string(WOB_TEST_TMP) +
                                                   "/tempo_field_home_" + scale + ".png"));

    ASSERT_EQ(x.xdotool("key End"), 0);
    EXPECT_TRUE(runUntil([&] { return field->caretRect().minX() == right; }));
    EXPECT_TRUE(runUntil(caretShown, 1));

    // Not a tempo: Return closes the field on the tempo in effect.
    ASSERT_EQ(x.xdotool("key Return"), 0);
    EXPECT_TRUE(runUntil([&] { return field->currentEditor() == nullptr; }));
    EXPECT_EQ(field->stringValue(), "120.0");

    window->close();
    runUntil([] { return false; }, 0.05);
  }
}

// Two quick clicks are a double click only where the second lands within a
// few points of the first, as in an entry: at rest one opens the field, and
// while it is open one selects everything, so that the next digit replaces
// the whole tempo. SDL alone counts them so up to 32 pixels apart. The
// distance is in points, at backing scale 1 and 2.
TEST_F(TempoFieldWindow, TwoQuickClicksAreADoubleClickOnlyWithinAFewPoints) {
  struct Case {
    const char* name;
    bool editing;         // the field open before the clicks
    gfx::Point from, to;  // the presses, from the field's centre in points (y up)
    bool doubleClick;
  };
  const std::vector<Case> cases = {
      {"at rest, 3 points apart", false, {-1.5, 0}, {1.5, 0}, true},
      {"at rest, the first 24 points above", false, {0, 24}, {0, 0}, false},
      {"editing, 3 points apart", true, {-1.5, 0}, {1.5, 0}, true},
      {"editing, 9 points apart", true, {-6, 0}, {3, 0}, false},
  };
  for (const char* scale : {"1", "2"}) {
    setenv("WOB_UI_SCALE", scale, 1);
    const double s = std::atof(scale);
    const auto [editor, window, id] = showEditor(std::string("tempo field clicks test ") + scale);
    ASSERT_FALSE(id.empty());
    const auto& field = editor->bpmField();
    const gfx::Point centre =
        field->convertPointToView({field->bounds().midX(), field->bounds().midY()}, nullptr);
    // xdotool's move to a point `d` from the field's centre, in pixels from
    // the window's top left.
    auto moveTo = [&](const gfx::Point& d) {
      std::ostringstream move;
      move << " mousemove --window " << id << " " << std::lround((centre.x + d.x) * s) << " "
           << std::lround((230 - centre.y - d.y) * s);
      return move.str();
    };
    // Clicks far enough apart in time from the last not to count with it.
    auto pause = [] { runUntil([] { return false; }, 0.6); };

    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + scale);
      if (c.editing && !field->currentEditor()) {
        pause();
        ASSERT_EQ(display().xdotool(moveTo({0, 0}) + " click --repeat 2 --delay 80 1"), 0);
        ASSERT_TRUE(runUntil([&] { return field->currentEditor() != nullptr; }));
      } else if (!c.editing && field->currentEditor()) {
        ASSERT_EQ(display().xdotool("key Return"), 0);
        ASSERT_TRUE(runUntil([&] { return field->currentEditor() == nullptr; }));
      }
      pause();
      if (c.editing) field->setStringValue("25.5");
      const std::string clicks = moveTo(c.from) + " click 1" + moveTo(c.to) + " click 1";
      if (!c.editing) {
        ASSERT_EQ(display().xdotool(clicks), 0);
        EXPECT_EQ(runUntil([&] { return field->currentEditor() != nullptr; }, 1), c.doubleClick);
        continue;
      }
      // A digit typed after the clicks replaces what they selected.
      ASSERT_EQ(display().xdotool(clicks + " type 7"), 0);
      ASSERT_TRUE(runUntil([&] { return field->stringValue().find('7') != std::string::npos; }));
      if (c.doubleClick)
        EXPECT_EQ(field->stringValue(), "7");
      else
        EXPECT_EQ(field->stringValue().size(), 5u) << field->stringValue();
    }
    window->close();
    runUntil([] { return false; }, 0.05);
  }
}

// X makes text of most keys held with Alt, Super or Control ("x" for Alt+X,
// "1" for Ctrl+1); none of it reaches the field. Shift types.
TEST_F(TempoFieldWindow, KeysWithControlAltOrSuperTypeNothing) {
  test::Xvfb& x = display();
  const auto [editor, window, id] = openTempoField("tempo field modifier keys test");
  const auto& field = editor->bpmField();
  ASSERT_TRUE(field->currentEditor() != nullptr);

  ASSERT_EQ(x.xdotool("type 1"), 0);
  ASSERT_EQ(x.xdotool("key alt+x alt+5 super+q ctrl+1 ctrl+period shift+alt+x shift+e"), 0);
  ASSERT_EQ(x.xdotool("type 2"), 0);
  EXPECT_TRUE(runUntil([&] { return field->stringValue().ends_with("2"); }));
  EXPECT_EQ(field->stringValue(), "1E2");

  window->close();
  runUntil([] { return false; }, 0.05);
}

// The keypad as in an entry: with Num Lock off, or with Shift held, its keys
// are Home, End, the arrows and Delete (X makes no text of them); with Num
// Lock on they type digits and the period. Num Lock is read from each key
// event's own state, so a change made from outside the window (numlockx, a
// daemon), which SDL never sees, counts as well as its key pressed in the
// window. Each case's last key types, so that the text shows every key before
// it has arrived.
TEST_F(TempoFieldWindow, TheKeypadMovesAndDeletesWithNumLockOffAndTypesWithItOn) {
  struct Case {
    const char* name;
    bool key;          // Num Lock's key pressed in the window first (and after)
    int outside;       // then Num Lock set (+1) or cleared (-1) from outside
    const char* keys;  // after "1234"
    const char* text;
  };
  const std::vector<Case> cases = {
      {"Num Lock off", false, 0, "KP_Home KP_Right KP_Delete KP_End 5", "1345"},
      {"Num Lock off, Shift", false, 0, "KP_Left shift+KP_Home 9 shift+KP_End 8", "98"},
      {"Num Lock on", true, 0, "KP_Home KP_Delete KP_End", "12347.1"},
      {"Num Lock on, Shift", true, 0, "shift+KP_Left shift+KP_Left 9", "129"},
      {"Num Lock set from outside", false, +1, "KP_Home KP_Delete KP_End", "12347.1"},
      {"Num Lock cleared from outside after its key", true, -1,
       "KP_Home KP_Right KP_Delete KP_End 5", "1345"},
  };
  Opened o = openTempoField("tempo field keypad test");
  const auto& field = o.editor->bpmField();
  ASSERT_NE(field->currentEditor(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Num Lock's own key, pressed in the window, so that SDL sees it change.
    if (c.key) {
      ASSERT_EQ(display().xdotool("key Num_Lock"), 0);
    }
    if (c.outside != 0) lockNumLockFromOutside(c.outside > 0);
    EXPECT_EQ(typeOver(*field, c.keys, c.text), c.text);
    // Num Lock off again, for X and for SDL.
    if (c.key) {
      ASSERT_EQ(display().xdotool("key Num_Lock"), 0);
    }
    if (c.outside != 0) lockNumLockFromOutside(false);
  }
  o.window->close();
  runUntil([] { return false; }, 0.05);
}

// AltGr, the layout's third-level shift, types: on German and French layouts
// the right Alt key (keycode 108 in Xvfb's keymap) is AltGr, "@" with Q on a
// German one. The same key is Alt on US and Russian layouts and, as Alt,
// types nothing, not even what Shift gives with it; nor does AltGr with
// Control or Alt, nor left Alt, Control or Super on a German layout.
TEST_F(TempoFieldWindow, AltGrTypesItsLayoutsCharactersAndRightAltAsAltTypesNothing) {
  if (display().output("command -v setxkbmap").empty())
    GTEST_SKIP() << "needs setxkbmap (x11-xkb-utils, scripts/setup --tests)";
  struct Case {
    const char* name;
    const char* layout;
    const char* keys;  // after "1234"
    const char* text;
  };
  const std::vector<Case> cases = {
      {"AltGr on a German layout", "de", "108+q 108+7 108+e shift+108+q 0", "1234@{€Ω0"},
      // The keys of 0, E and 3: "@", "€" and "#" with AltGr; "0" with Shift.
      {"AltGr on a French layout", "fr", "108+19 108+26 108+12 shift+19", "1234@€#0"},
      {"AltGr with Control or Alt", "de", "ctrl+108+q alt+108+q 0", "12340"},
      {"Alt, Control and Super on a German layout", "de", "alt+x shift+alt+5 ctrl+1 super+q 0",
       "12340"},
      {"right Alt as Alt on a US layout", "us",
       "108+x 108+5 shift+108+x shift+108+5 shift+108+1 shift+108+slash shift+108+minus 0",
       "12340"},
      // The key of Q: "й", and "Й" with Shift.
      {"right Alt as Alt on a Russian layout", "ru", "108+24 shift+108+24 0", "12340"},
  };
  // The display's layout is the suite's: US again however this test ends.
  struct Restore {
    ~Restore() { display().output("setxkbmap us"); }
  } restore;
  Opened o = openTempoField("tempo field AltGr test");
  const auto& field = o.editor->bpmField();
  ASSERT_NE(field->currentEditor(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(display().output(std::string("setxkbmap ") + c.layout + " && echo set"), "set\n");
    EXPECT_EQ(typeOver(*field, c.keys, c.text), c.text);
  }
  o.window->close();
  runUntil([] { return false; }, 0.05);
}

}  // namespace
