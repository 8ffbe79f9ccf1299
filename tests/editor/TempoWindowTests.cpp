// The editor's tempo field in a real window on a private X display, opened
// with a double click and typed into by xdotool as a user would, at backing
// scale 1 and 2.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "editor/WobblitudeAUViewControllerMac.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/RunUntil.h"
#include "tests/support/RealWindowTest.h"
#include "tests/support/Xvfb.h"

namespace {

const au::ComponentDescription kDescription{au::kTypeEffect, au::fourCC("wobl"), au::fourCC("Wobb"),
                                            0, 0};

using test::runUntil;

class TempoFieldWindow : public test::RealWindowTest {};

TEST_F(TempoFieldWindow, ALongTypedTempoShowsItsEndAndHomeAndEndMoveTheView) {
  test::Xvfb& x = display();
  const std::string kLong = "1234567890ABCDEFG";

  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(std::string("scale ") + scale);
    setenv("WOB_UI_SCALE", scale, 1);
    const double s = std::atof(scale);
    auto editor = std::make_shared<WobblitudeAUViewControllerMac>();
    editor->createAudioUnit(kDescription);
    const std::string title = std::string("tempo field window test ") + scale;
    auto window = ui::Window::make({0, 0, 400, 230}, ui::WindowStyleMaskTitled);
    window->setTitle(title);
    window->setContentViewController(editor);
    window->center();
    window->makeKeyAndOrderFront();
    ASSERT_EQ(window->backingScaleFactor(), s);
    ASSERT_TRUE(runUntil([&] { return window->displayCount() > 0; }));
    const std::string id = x.findWindow(title);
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

// X makes text of most keys held with Alt, Super or Control ("x" for Alt+X,
// "1" for Ctrl+1); none of it reaches the field. Shift types.
TEST_F(TempoFieldWindow, KeysWithControlAltOrSuperTypeNothing) {
  test::Xvfb& x = display();
  auto editor = std::make_shared<WobblitudeAUViewControllerMac>();
  editor->createAudioUnit(kDescription);
  const std::string title = "tempo field modifier keys test";
  auto window = ui::Window::make({0, 0, 400, 230}, ui::WindowStyleMaskTitled);
  window->setTitle(title);
  window->setContentViewController(editor);
  window->center();
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(runUntil([&] { return window->displayCount() > 0; }));
  const std::string id = x.findWindow(title);
  ASSERT_FALSE(id.empty());

  const auto& field = editor->bpmField();
  const gfx::Point centre =
      field->convertPointToView({field->bounds().midX(), field->bounds().midY()}, nullptr);
  std::ostringstream open;
  open << "mousemove --window " << id << " " << std::lround(centre.x) << " "
       << std::lround(230 - centre.y) << " click --repeat 2 --delay 80 1";
  ASSERT_EQ(x.xdotool(open.str()), 0);
  ASSERT_TRUE(runUntil([&] { return field->currentEditor() != nullptr; }));

  ASSERT_EQ(x.xdotool("type 1"), 0);
  ASSERT_EQ(x.xdotool("key alt+x alt+5 super+q ctrl+1 ctrl+period shift+alt+x shift+e"), 0);
  ASSERT_EQ(x.xdotool("type 2"), 0);
  EXPECT_TRUE(runUntil([&] { return field->stringValue().ends_with("2"); }));
  EXPECT_EQ(field->stringValue(), "1E2");

  window->close();
  runUntil([] { return false; }, 0.05);
}

}  // namespace
