// A knob in a real window on a private X display, turned by xdotool as a
// user would turn it.

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "editor/AURotaryControl.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/RunUntil.h"
#include "tests/support/Xvfb.h"

namespace {

using test::runUntil;

TEST(KnobWindow, OpensAtItsSizeTurnsUnderADragAndResetsOnADoubleClick) {
  test::Xvfb x;
  if (!x.ok()) GTEST_SKIP() << x.error();
  ui::RunLoop::main().useSystemClock();
  ui::Window::setHeadless(false);

  // A 300 x 200 window with a 100-point knob whose centre is 150 points
  // from the left and 100 from the top.
  const std::string title = "knob window test";
  auto window =
      ui::Window::make({0, 0, 300, 200}, ui::WindowStyleMaskTitled | ui::WindowStyleMaskClosable);
  window->setTitle(title);
  auto root = ui::View::make();
  auto knob = std::make_shared<AURotaryControl>(gfx::Rect{100, 50, 100, 100}, 0.f, 1.f, 0.5f, 0.5f);
  root->addSubview(knob);
  int changes = 0, began = 0, ended = 0;
  knob->setOnValueChanged([&] { ++changes; });
  knob->setOnDragBegan([&] { ++began; });
  knob->setOnDragEnded([&] { ++ended; });
  window->setContentView(root);
  window->center();
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(runUntil([&] { return window->displayCount() > 0; }));

  const std::string id = x.findWindow(title);
  ASSERT_FALSE(id.empty());
  const std::string geometry = x.output("xdotool getwindowgeometry " + id);
  EXPECT_NE(geometry.find("Geometry: 300x200"), std::string::npos) << geometry;
  // xdotool arguments: moves to points of the window's top-left based
  // pixels, with `then` after each.
  auto at = [&id](std::initializer_list<std::pair<const char*, const char*>> steps) {
    std::ostringstream args;
    for (const auto& [point, then] : steps)
      args << " mousemove --window " << id << " " << point << " " << then;
    return args.str();
  };

  // Press at the centre, move 25 points to the right in two steps, release.
  ASSERT_EQ(x.xdotool(at({{"150 100", "mousedown 1"}, {"162 100", ""}, {"175 100", "mouseup 1"}})),
            0);
  ASSERT_TRUE(runUntil([&] { return ended == 1; }));
  EXPECT_EQ(began, 1);
  EXPECT_FLOAT_EQ(knob->angle(), 40.51424f);
  EXPECT_EQ(knob->value(), 0.626607f);
  EXPECT_GT(changes, 0);
  const gfx::Bitmap turned = window->snapshot();
  EXPECT_EQ(turned.width(), 300);
  EXPECT_EQ(turned.height(), 200);

  // Up and to the left, along the other diagonal: no turn.
  const int changesAfterTurn = changes;
  ASSERT_EQ(x.xdotool(at({{"150 100", "mousedown 1"}, {"140 90", ""}, {"130 80", "mouseup 1"}})),
            0);
  ASSERT_TRUE(runUntil([&] { return ended == 2; }));
  EXPECT_EQ(knob->value(), 0.626607f);
  EXPECT_EQ(changes, changesAfterTurn);

  // Far enough in time from the last press not to count with it.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_EQ(x.xdotool(at({{"150 100", "click --repeat 2 --delay 80 1"}})), 0);
  ASSERT_TRUE(runUntil([&] { return knob->value() == 0.5f; }));
  EXPECT_EQ(changes, changesAfterTurn + 1);
  EXPECT_EQ(began, 2);  // clicks begin no drag

  // Two quick clicks 10 points apart are two single clicks: no reset.
  knob->setValue(0.25f);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_EQ(x.xdotool(at({{"145 100", "click 1"}, {"155 100", "click 1"}})), 0);
  EXPECT_FALSE(runUntil([&] { return knob->value() == 0.5f; }, 1));

  window->close();
  runUntil([] { return false; }, 0.05);
  ui::Window::setHeadless(true);
}

}  // namespace
