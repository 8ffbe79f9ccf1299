#include <memory>
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/UI.h"

namespace {

struct Headless : ::testing::Test {
  void SetUp() override { ui::Window::setHeadless(true); }
};

}  // namespace

TEST_F(Headless, AWindowRedrawsOnlyWhenSomethingChanged) {
  auto window = ui::Window::make({0, 0, 200, 100}, ui::WindowStyleMaskTitled);
  auto content = ui::View::make();
  auto label = ui::TextField::labelWithString("x");
  content->addSubview(label);
  window->setContentView(content);
  window->makeKeyAndOrderFront();
  const long first = window->displayCount();
  EXPECT_EQ(first, 1);
  ui::RunLoop::main().runOnce(0);
  ui::RunLoop::main().runOnce(0);
  EXPECT_EQ(window->displayCount(), first);
  label->setStringValue("y");
  ui::RunLoop::main().runOnce(0);
  EXPECT_EQ(window->displayCount(), first + 1);
  ui::RunLoop::main().runOnce(0);
  EXPECT_EQ(window->displayCount(), first + 1);
  window->close();
}

TEST_F(Headless, AMenuBarSitsAboveTheContentAndTheApplicationSeesKeysFirst) {
  auto window = ui::Window::make({0, 0, 400, 300}, ui::WindowStyleMaskTitled);
  auto content = ui::View::make();
  auto field = ui::TextField::textFieldWithString("");
  field->setFrame({10, 10, 100, 22});
  content->addSubview(field);
  window->setContentView(content);
  auto bar = ui::View::make({0, 0, 10, 24});
  window->setMenuBarView(bar);
  EXPECT_EQ(window->menuBarHeight(), 24);
  EXPECT_EQ(bar->frame(), (gfx::Rect{0, 300, 400, 24}));
  EXPECT_EQ(content->frame(), (gfx::Rect{0, 0, 400, 300}));
  EXPECT_EQ(window->hitTest({5, 310}), bar.get());
  EXPECT_EQ(window->snapshot().height(), 324);

  std::vector<std::string> seen;
  ui::Window::setApplicationKeyHandler([&](ui::Window&, const ui::Event& e) {
    if (!(e.modifierFlags & ui::ModifierControl)) return false;
    seen.push_back(e.characters);
    return true;
  });
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  ui::Event ctrlQ;
  ctrlQ.type = ui::EventType::keyDown;
  ctrlQ.key = ui::Key::character;
  ctrlQ.characters = "q";
  ctrlQ.modifierFlags = ui::ModifierControl;
  window->sendEvent(ctrlQ);
  EXPECT_EQ(seen, (std::vector<std::string>{"q"}));
  ui::Window::setApplicationKeyHandler(nullptr);

  // Observers stay registered for the process, so this one owns what it counts.
  auto closed = std::make_shared<int>(0);
  ui::Window::addCloseObserver([closed, target = window.get()](ui::Window& w) {
    if (&w == target) ++*closed;
  });
  window->performClose();
  EXPECT_EQ(*closed, 1);
  EXPECT_TRUE(ui::Window::windows().empty());
}

TEST_F(Headless, CentringPutsTheContentInTheMiddleOfTheScreen) {
  auto window = ui::Window::make({0, 0, 400, 300}, ui::WindowStyleMaskTitled);
  window->center();
  const gfx::Rect r = window->contentRect();
  EXPECT_EQ(r.size, (gfx::Size{400, 300}));
  EXPECT_EQ(r.origin, (gfx::Point{520, 300}));  // on the nominal 1440 × 900 screen
}

TEST_F(Headless, AnOverlayIsHitFirstOnlyWhereItHasAView) {
  auto window = ui::Window::make({0, 0, 200, 100}, ui::WindowStyleMaskTitled);
  auto content = ui::View::make();
  window->setContentView(content);
  // A transparent full-window overlay holding one pop-up.
  struct PassThrough : ui::View {
    using View::View;
    View* hitTest(const gfx::Point& p) override {
      View* hit = View::hitTest(p);
      return hit == this ? nullptr : hit;
    }
  };
  auto overlay = std::make_shared<PassThrough>(gfx::Rect{0, 0, 200, 100});
  auto popup = ui::View::make({10, 10, 50, 50});
  overlay->addSubview(popup);
  window->setOverlayView(overlay);
  EXPECT_EQ(window->hitTest({20, 20}), popup.get());
  EXPECT_EQ(window->hitTest({150, 50}), content.get());
}
