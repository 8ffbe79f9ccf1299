#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/UI.h"
#include "tests/support/Xvfb.h"

namespace {

struct FlippedView : ui::View {
  using View::View;
  bool isFlipped() const override { return true; }
};

// Runs the main loop for a while on the real clock, letting the window
// system deliver what xdotool sent.
void pump(double seconds) {
  ui::RunLoop::main().runFor(seconds);
}

// Runs the main loop until `done` holds (or a generous time has passed, on a
// loaded machine), then a little longer for anything that follows.
template <class F>
void pumpUntil(F done) {
  for (int i = 0; i < 100 && !done(); ++i) pump(0.05);
  pump(0.1);
}

}  // namespace

TEST(RealWindow, OpensAtItsSizeAndMouseDragsAndDoubleClicksReachTheRecognisers) {
  test::Xvfb x;
  if (!x.ok()) GTEST_SKIP() << x.error();
  ui::Window::setHeadless(false);

  auto window =
      ui::Window::make({0, 0, 400, 230}, ui::WindowStyleMaskTitled | ui::WindowStyleMaskClosable |
                                             ui::WindowStyleMaskResizable);
  window->setTitle("ui real window");
  auto content = ui::View::make();
  content->setWantsLayer(true);
  content->layer()->setBackgroundColor(ui::whiteColor());
  auto target = std::make_shared<FlippedView>(gfx::Rect{100, 50, 100, 100});
  target->setWantsLayer(true);
  target->layer()->setBackgroundColor(ui::darkGrayColor());
  content->addSubview(target);

  std::vector<ui::GestureRecognizerState> pans;
  gfx::Point translation;
  auto pan = std::make_shared<ui::PanRecognizer>([&](ui::GestureRecognizer& r) {
    pans.push_back(r.state());
    translation = static_cast<ui::PanRecognizer&>(r).translationInView(target.get());
  });
  int doubleClicks = 0;
  auto click =
      std::make_shared<ui::ClickRecognizer>([&](ui::GestureRecognizer&) { ++doubleClicks; });
  click->setNumberOfClicksRequired(2);
  target->addGestureRecognizer(pan);
  target->addGestureRecognizer(click);
  window->setContentView(content);
  window->center();
  window->makeKeyAndOrderFront();
  pump(0.3);

  const std::string id = x.findWindow("ui real window");
  ASSERT_FALSE(id.empty());
  const std::string geometry = x.output("xdotool getwindowgeometry " + id);
  EXPECT_NE(geometry.find("Geometry: 400x230"), std::string::npos) << geometry;
  EXPECT_EQ(window->backingScaleFactor(), 1);
  EXPECT_GE(window->displayCount(), 1);

  // The target's centre is at (150, 100) in the window's coordinates: x 150,
  // y 230 − 100 = 130 pixels from the window's top left.
  std::ostringstream drag;
  drag << "mousemove --window " << id << " 150 130 mousedown 1";
  for (const char* to : {"155 128", "165 125", "175 120"})
    drag << " mousemove --window " << id << " " << to;
  drag << " mouseup 1";
  ASSERT_EQ(x.xdotool(drag.str()), 0);
  pumpUntil([&] { return !pans.empty() && pans.back() == ui::GestureRecognizerState::ended; });
  ASSERT_FALSE(pans.empty());
  EXPECT_EQ(pans.front(), ui::GestureRecognizerState::began);
  EXPECT_EQ(pans.back(), ui::GestureRecognizerState::ended);
  // Right 25 and up 10 on screen: y is down in the flipped target.
  EXPECT_EQ(translation, (gfx::Point{25, -10}));
  EXPECT_EQ(doubleClicks, 0);

  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // not a double click with the drag
  pans.clear();
  std::ostringstream clicks;
  clicks << "mousemove --window " << id << " 140 140 click --repeat 2 --delay 80 1";
  ASSERT_EQ(x.xdotool(clicks.str()), 0);
  pumpUntil([&] { return doubleClicks > 0; });
  EXPECT_EQ(doubleClicks, 1);
  EXPECT_TRUE(pans.empty());

  const gfx::Bitmap shot = window->snapshot();
  EXPECT_EQ(shot.width(), 400);
  EXPECT_TRUE(shot.writePNG(std::string(WOB_TEST_TMP) + "/real_window.png"));

  window->close();
  pump(0.05);
  ui::Window::setHeadless(true);
}
