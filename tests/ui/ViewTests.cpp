#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/UI.h"

namespace {

struct FlippedView : ui::View {
  using View::View;
  bool isFlipped() const override { return true; }
};

// Records layout passes.
struct LayoutView : ui::View {
  using View::View;
  int layouts = 0;
  void layout() override {
    View::layout();
    ++layouts;
  }
};

// Records the pointer's comings and goings ("a entered", "a moved", ...).
struct PointerView : ui::View {
  PointerView(std::string name, const gfx::Rect& frame, std::vector<std::string>& log)
      : View(frame), name_(std::move(name)), log_(log) {}
  void mouseEntered(const ui::Event&) override { log_.push_back(name_ + " entered"); }
  void mouseMoved(const ui::Event&) override { log_.push_back(name_ + " moved"); }
  void mouseExited(const ui::Event&) override { log_.push_back(name_ + " exited"); }
  std::string name_;
  std::vector<std::string>& log_;
};

}  // namespace

TEST(View, LaterSubviewsAreAboveAndAreHitFirst) {
  auto root = ui::View::make({0, 0, 100, 100});
  auto a = ui::View::make({0, 0, 60, 60});
  auto b = ui::View::make({40, 40, 60, 60});
  root->addSubview(a);
  root->addSubview(b);
  ASSERT_EQ(root->subviews().size(), 2u);
  EXPECT_EQ(root->subviews()[0], a);
  EXPECT_EQ(root->subviews()[1], b);
  EXPECT_EQ(root->hitTest({50, 50}), b.get());  // the overlap goes to the later one
  EXPECT_EQ(root->hitTest({10, 10}), a.get());
  EXPECT_EQ(root->hitTest({90, 10}), root.get());
  EXPECT_EQ(root->hitTest({150, 10}), nullptr);

  // Re-adding moves a view to the front; hidden and transparent views take no hits.
  root->addSubview(a);
  EXPECT_EQ(root->subviews()[1], a);
  EXPECT_EQ(root->hitTest({50, 50}), a.get());
  a->setAlphaValue(0);
  EXPECT_EQ(root->hitTest({50, 50}), b.get());
  b->setHidden(true);
  EXPECT_EQ(root->hitTest({50, 50}), root.get());
}

TEST(View, FlippedViewsHaveTheirOriginAtTheTopLeft) {
  auto root = ui::View::make({0, 0, 200, 100});  // y up
  auto knob = std::make_shared<FlippedView>(gfx::Rect{20, 10, 50, 40});
  auto plain = ui::View::make({5, 5, 10, 10});
  root->addSubview(knob);
  knob->addSubview(plain);  // frame in the flipped view's coordinates

  // The knob's own (0, 0) is its top-left corner: (20, 50) in the root.
  EXPECT_EQ(knob->convertPointToView({0, 0}, root.get()), (gfx::Point{20, 50}));
  EXPECT_EQ(knob->convertPointToView({10, 30}, nullptr), (gfx::Point{30, 20}));
  EXPECT_EQ(knob->convertPointFromView({30, 20}, root.get()), (gfx::Point{10, 30}));
  // A plain view inside a flipped one: its bottom-left is at its frame's
  // bottom edge, y = 15 in the knob, which is y = 35 in the root.
  EXPECT_EQ(plain->convertPointToView({0, 0}, knob.get()), (gfx::Point{5, 15}));
  EXPECT_EQ(plain->convertPointToView({0, 0}, nullptr), (gfx::Point{25, 35}));
  EXPECT_EQ(plain->convertRectToView(plain->bounds(), nullptr), (gfx::Rect{25, 35, 10, 10}));
  EXPECT_EQ(root->hitTest({28, 40}), plain.get());
}

TEST(View, AutoresizingFollowsTheSuperviewAndMarksLayout) {
  auto root = std::make_shared<LayoutView>(gfx::Rect{0, 0, 400, 230});
  auto fill = std::make_shared<LayoutView>(gfx::Rect{0, 0, 400, 230});
  fill->setAutoresizingMask(ui::ViewWidthSizable | ui::ViewHeightSizable);
  auto pinned = ui::View::make({10, 10, 20, 20});  // no mask: stays put
  auto right = ui::View::make({370, 10, 20, 20});
  right->setAutoresizingMask(ui::ViewMinXMargin);
  root->addSubview(fill);
  root->addSubview(pinned);
  root->addSubview(right);
  root->layoutSubtreeIfNeeded();
  const int before = fill->layouts;

  root->setFrameSize({500, 300});
  EXPECT_EQ(fill->frame(), (gfx::Rect{0, 0, 500, 300}));
  EXPECT_EQ(pinned->frame(), (gfx::Rect{10, 10, 20, 20}));
  EXPECT_EQ(right->frame(), (gfx::Rect{470, 10, 20, 20}));
  EXPECT_TRUE(fill->needsLayout());
  root->layoutSubtreeIfNeeded();
  EXPECT_EQ(fill->layouts, before + 1);
  // No size change, no pass; a request makes one.
  root->setFrameOrigin({5, 5});
  root->layoutSubtreeIfNeeded();
  EXPECT_EQ(fill->layouts, before + 1);
  fill->setNeedsLayout(true);
  root->layoutSubtreeIfNeeded();
  EXPECT_EQ(fill->layouts, before + 2);
}

namespace {
struct Lifecycle : ui::ViewController {
  std::vector<std::string> calls;
  void loadView() override {
    calls.push_back("loadView");
    setView(ui::View::make({0, 0, 400, 230}));
  }
  void viewDidLoad() override { calls.push_back("viewDidLoad"); }
  void viewDidLayout() override { calls.push_back("viewDidLayout"); }
  void viewDidAppear() override { calls.push_back("viewDidAppear"); }
  void viewDidDisappear() override { calls.push_back("viewDidDisappear"); }
};
}  // namespace

TEST(ViewController, LoadsLaysOutAppearsAndDisappearsWithItsWindow) {
  ui::Window::setHeadless(true);
  auto controller = std::make_shared<Lifecycle>();
  controller->setPreferredContentSize({400, 230});
  auto window = ui::Window::make({0, 0, 100, 100}, ui::WindowStyleMaskTitled);
  window->setContentViewController(controller);
  EXPECT_EQ(window->contentSize(), (gfx::Size{400, 230}));
  EXPECT_EQ(controller->calls, (std::vector<std::string>{"loadView", "viewDidLoad"}));

  window->makeKeyAndOrderFront();  // shows, lays out, draws
  EXPECT_EQ(controller->calls, (std::vector<std::string>{"loadView", "viewDidLoad", "viewDidLayout",
                                                         "viewDidAppear"}));
  controller->calls.clear();
  window->setContentSize({500, 300});  // a resize: the content view follows, then layout
  window->displayIfNeeded();
  EXPECT_EQ(controller->view()->frame(), (gfx::Rect{0, 0, 500, 300}));
  EXPECT_EQ(controller->calls, (std::vector<std::string>{"viewDidLayout"}));
  controller->calls.clear();
  window->close();
  EXPECT_EQ(controller->calls, (std::vector<std::string>{"viewDidDisappear"}));
  EXPECT_TRUE(window->isClosed());
  EXPECT_TRUE(ui::Window::windows().empty());
}

TEST(View, ThePointerMovingWithNoButtonEntersMovesInAndExitsTheDeepestViewUnderIt) {
  using Log = std::vector<std::string>;
  for (const bool inWindow : {false, true}) {
    SCOPED_TRACE(inWindow ? "in a window" : "without a window");
    Log log;
    auto root = std::make_shared<PointerView>("root", gfx::Rect{0, 0, 200, 100}, log);
    auto a = std::make_shared<PointerView>("a", gfx::Rect{10, 10, 80, 80}, log);
    auto b = std::make_shared<PointerView>("b", gfx::Rect{20, 20, 30, 30}, log);
    auto hidden = std::make_shared<PointerView>("hidden", gfx::Rect{100, 0, 100, 100}, log);
    hidden->setHidden(true);
    a->addSubview(b);
    root->addSubview(a);
    root->addSubview(hidden);
    std::shared_ptr<ui::Window> window;
    if (inWindow) {
      ui::Window::setHeadless(true);
      window = ui::Window::make({0, 0, 200, 100}, ui::WindowStyleMaskTitled);
      window->setContentView(root);
      window->makeKeyAndOrderFront();
    }
    ui::EventInjector input(root);
    auto moveTo = [&](gfx::Point p) {
      input.mouseMoved(*root, p);
      return std::exchange(log, {});
    };

    EXPECT_EQ(moveTo({5, 5}), (Log{"root entered", "root moved"}));
    EXPECT_EQ(moveTo({6, 5}), (Log{"root moved"}));
    EXPECT_EQ(moveTo({15, 15}), (Log{"root exited", "a entered", "a moved"}));
    EXPECT_EQ(moveTo({35, 35}), (Log{"a exited", "b entered", "b moved"}));
    // The hidden view takes nothing: the root is under the pointer there.
    EXPECT_EQ(moveTo({150, 50}), (Log{"b exited", "root entered", "root moved"}));

    // A press and its drags go to the pressed view, as ever, and tell no
    // view of the pointer; the next move catches up.
    EXPECT_EQ(moveTo({35, 35}), (Log{"root exited", "b entered", "b moved"}));
    input.drag(*root, {35, 35}, {150, 50});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(moveTo({151, 50}), (Log{"b exited", "root entered", "root moved"}));

    // Leaving the window is leaving the view (once).
    EXPECT_EQ(moveTo({35, 35}), (Log{"root exited", "b entered", "b moved"}));
    input.mouseExitedWindow();
    EXPECT_EQ(std::exchange(log, {}), (Log{"b exited"}));
    input.mouseExitedWindow();
    EXPECT_TRUE(log.empty());

    // A view taken out of the tree is forgotten: it hears nothing more.
    EXPECT_EQ(moveTo({35, 35}), (Log{"b entered", "b moved"}));
    b->removeFromSuperview();
    EXPECT_EQ(moveTo({36, 36}), (Log{"a entered", "a moved"}));
    if (window) window->close();
  }
}
