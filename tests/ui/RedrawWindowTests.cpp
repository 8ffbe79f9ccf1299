// Real windows on a private X display: after each partial repaint the
// screen shows what a full redraw draws, at fractional and whole pixel
// scales, and pointer moves from the window system highlight menu items.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ui/UI.h"
#include "tests/support/RealWindowTest.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/RedrawScene.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Xlib on the test display, reading what a window shows.
class XScreen {
 public:
  XScreen() : x_(XOpenDisplay(nullptr)) {
    // A read of a window that is not shown finds nothing instead of ending
    // the process.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  ~XScreen() {
    if (x_) XCloseDisplay(x_);
  }
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;
  bool ok() const { return x_ != nullptr; }

  // "" when the window shows the bitmap's colours (premultiplied, as they
  // are copied to the screen) at every pixel; else what differs first.
  std::string difference(const std::string& id, const gfx::Bitmap& bitmap) {
    const ::Window window = std::stoul(id);
    XImage* image = XGetImage(x_, window, 0, 0, static_cast<unsigned>(bitmap.width()),
                              static_cast<unsigned>(bitmap.height()), AllPlanes, ZPixmap);
    if (!image) return "the window cannot be read";
    long count = 0;
    std::string first;
    for (int y = 0; y < bitmap.height(); ++y)
      for (int x = 0; x < bitmap.width(); ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        const auto b = bitmap.pixel(x, y);
        const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, bl = p & 0xff;
        if (r == b.r && g == b.g && bl == b.b) continue;
        if (count++ == 0) {
          char text[120];
          std::snprintf(text, sizeof text, "first at (%d, %d): %d %d %d against %d %d %d", x, y, r,
                        g, bl, b.r, b.g, b.b);
          first = text;
        }
      }
    XDestroyImage(image);
    return count ? std::to_string(count) + " pixels differ, " + first : std::string();
  }

 private:
  ::Display* x_;
};

// Runs the main loop on the real clock until `done` holds or about five
// seconds pass.
template <class F>
bool pumpUntil(F done) {
  for (int i = 0; i < 100 && !done(); ++i) ui::RunLoop::main().runFor(0.05);
  return done();
}

class RedrawWindow : public test::RealWindowTest {
 protected:
  void TearDown() override {
    ui::RunLoop::main().runFor(0.05);
    RealWindowTest::TearDown();
  }
};

}  // namespace

TEST_F(RedrawWindow, AfterEachPartialRepaintTheScreenShowsWhatAFullRedrawDraws) {
  XScreen screen;
  ASSERT_TRUE(screen.ok());
  for (const char* scale : {"1.5", "2", "1"}) {
    SCOPED_TRACE(std::string("scale ") + scale);
    setenv("WOB_UI_SCALE", scale, 1);
    redraw::Scene scene;
    ui::Window& window = *scene.window;
    ASSERT_EQ(window.backingScaleFactor(), std::atof(scale));
    const std::string id = display().findWindow("redraw scene");
    ASSERT_FALSE(id.empty());
    // Mapped and drawn whole.
    ui::RunLoop::main().runFor(0.2);
    window.displayIfNeeded();
    ASSERT_EQ(screen.difference(id, window.displayedBitmap()), "");
    const gfx::Bitmap& shown = window.displayedBitmap();
    const double whole = double(shown.width()) * shown.height();
    for (const auto& [name, change] : redraw::steps()) {
      SCOPED_TRACE(name);
      change(scene);
      window.displayIfNeeded();
      ASSERT_EQ(redraw::difference(window.displayedBitmap(), window.snapshot()), "");
      ASSERT_EQ(screen.difference(id, window.displayedBitmap()), "");
      if (name != "open the menu" && name != "close the menu") {
        EXPECT_LT(redraw::repaintedArea(window), whole / 2);
      }
    }
  }
}

TEST_F(RedrawWindow, ThePointerOverAnOpenMenuHighlightsTheItemUnderIt) {
  XScreen screen;
  ASSERT_TRUE(screen.ok());
  redraw::Scene scene;
  ui::Window& window = *scene.window;
  ui::MenuBarView& bar = *scene.bar;
  const std::string id = display().findWindow("redraw scene");
  ASSERT_FALSE(id.empty());
  ui::RunLoop::main().runFor(0.2);
  // Window points to the window's top-left based pixels (scale 1).
  const double height = window.contentSize().height + window.menuBarHeight();
  auto move = [&](gfx::Point p) {
    return "mousemove --window " + id + " " + std::to_string(int(p.x)) + " " +
           std::to_string(int(height - p.y));
  };
  const gfx::Rect title = bar.convertRectToView(bar.titleRect(0), nullptr);
  ASSERT_EQ(display().xdotool(move({title.midX(), title.midY()}) + " click 1"), 0);
  ASSERT_TRUE(pumpUntil([&] { return bar.isMenuOpen(); }));

  // A move over an item, no button held: it lights up on screen.
  ASSERT_EQ(display().xdotool(move(scene.itemCentre(1))), 0);
  ASSERT_TRUE(pumpUntil([&] { return bar.highlightedIndex() == 1u; }));
  EXPECT_EQ(screen.difference(id, window.snapshot()), "");
  ASSERT_EQ(display().xdotool(move(scene.itemCentre(2))), 0);
  ASSERT_TRUE(pumpUntil([&] { return bar.highlightedIndex() == 2u; }));
  EXPECT_EQ(screen.difference(id, window.snapshot()), "");

  // Off the items, inside the window: none lit.
  ASSERT_EQ(display().xdotool(move({300, 20})), 0);
  ASSERT_TRUE(pumpUntil([&] { return !bar.highlightedIndex(); }));
  EXPECT_EQ(screen.difference(id, window.snapshot()), "");

  // Out of the window altogether: none lit either.
  ASSERT_EQ(display().xdotool(move(scene.itemCentre(0))), 0);
  ASSERT_TRUE(pumpUntil([&] { return bar.highlightedIndex() == 0u; }));
  ASSERT_EQ(display().xdotool("mousemove 1000 20"), 0);
  ASSERT_TRUE(pumpUntil([&] { return !bar.highlightedIndex(); }));
  EXPECT_EQ(screen.difference(id, window.snapshot()), "");
  EXPECT_TRUE(bar.isMenuOpen());
}
