/*
 * Runs the application's delegate with headless windows on a manual clock. It checks the window,
 * the stacked column of views, the menu, how the main loop ends, and a rendered snapshot. The
 * Launched fixture sets the clock and the delegate before each test. Afterwards it closes every
 * window, clears the menu and the delegate, resets the bundle's info dictionary and goes back to
 * the system clock, so no state held by the shared singletons reaches the next test. Most tests
 * call applicationDidFinishLaunching directly through launch; the main-loop test goes through
 * applicationMain.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "platform/graphics/CairoContext.h"
#include "platform/ui/UI.h"
#include "tests/support/WindowEvents.h"

namespace {

// Launches the application's delegate with headless windows on a stepped
// clock, and leaves nothing behind.
class Launched : public ::testing::Test {
 protected:
  void SetUp() override {
    // Headless mode is set before any window exists.
    ui::Window::setHeadless(true);
    ui::RunLoop::main().setClock(clock);
    // Whatever is already pending runs before this test's delegate is installed.
    ui::RunLoop::main().runPending();
    ui::Application::sharedApplication().setDelegate(delegate);
  }
  void TearDown() override {
    for (const auto& w : ui::Window::windows()) w->close();
    ui::Application::sharedApplication().setMainMenu(nullptr);
    ui::Application::sharedApplication().setDelegate({});
    ui::Bundle::mainBundle().resetInfoDictionary();
    ui::RunLoop::main().useSystemClock();
  }

  void launch() { delegate->applicationDidFinishLaunching({}); }
  ui::Window& window() { return *delegate->window(); }
  ui::View& content() { return *window().contentView(); }
  ui::StackView& stack() {
    // The column is taken to be the content view's first subview.
    auto* s = dynamic_cast<ui::StackView*>(content().subviews().at(0).get());
    EXPECT_NE(s, nullptr);
    return *s;
  }
  // A view's frame in the content view's coordinates.
  gfx::Rect inContent(const ui::View& v) { return content().convertRectFromView(v.bounds(), &v); }

  // The run loop uses this clock, so timers fire by its time.
  std::shared_ptr<ui::ManualClock> clock = std::make_shared<ui::ManualClock>(10.0);
  std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
};

}  // namespace

TEST_F(Launched, TheVersionLabelReadsTheBundlesVersionAndBuildWithAQuestionMarkForWhatIsMissing) {
  struct Case {
    const char* name;
    std::optional<plist::Dictionary> info;
    const char* label;
  };
  // A build number stored as a number, not a string, reads as missing, just as an absent key or
  // dictionary does.
  const std::vector<Case> cases = {
      {"both",
       plist::Dictionary{{"CFBundleShortVersionString", "2.3.1"}, {"CFBundleVersion", "57"}},
       "v2.3.1 (57)"},
      {"neither", plist::Dictionary{{"CFBundleName", "Wobblitude"}}, "v? (?)"},
      {"only the version", plist::Dictionary{{"CFBundleShortVersionString", "2.3.1"}},
       "v2.3.1 (?)"},
      {"build as a number",
       plist::Dictionary{{"CFBundleShortVersionString", "2.3.1"}, {"CFBundleVersion", 57}},
       "v2.3.1 (?)"},
      {"no dictionary", std::nullopt, "v? (?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case installs its own dictionary, launches again, and closes the window so the next
    // launch builds a fresh label. The label is the second arranged view.
    ui::Bundle::mainBundle().setInfoDictionary(c.info);
    launch();
    auto* label = dynamic_cast<ui::TextField*>(stack().arrangedSubviews().at(1).get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->stringValue(), c.label);
    window().close();
  }
  // By default: the build's version and build number.
  ui::Bundle::mainBundle().resetInfoDictionary();
  // With the dictionary reset, the label comes from the WOB_PROJECT_VERSION and WOB_BUILD_NUMBER
  // build definitions.
  launch();
  auto* label = dynamic_cast<ui::TextField*>(stack().arrangedSubviews().at(1).get());
  EXPECT_EQ(label->stringValue(),
            std::string("v") + WOB_PROJECT_VERSION + " (" + WOB_BUILD_NUMBER + ")");
}

TEST_F(Launched, TheWindowIsATitledClosableMiniaturizableFixedSizeWindowCentredAndShown) {
  launch();
  ui::Window& w = window();
  EXPECT_EQ(w.title(), "Wobblitude");
  // The whole mask is compared, and the resizable flag is also checked to be clear.
  EXPECT_EQ(w.styleMask(), 7u);
  EXPECT_FALSE(w.styleMask() & ui::WindowStyleMaskResizable);
  EXPECT_EQ(w.contentSize(), (gfx::Size{400, 300}));
  EXPECT_EQ(content().frame(), (gfx::Rect{0, 0, 400, 300}));
  ASSERT_TRUE(content().layer());
  EXPECT_EQ(content().layer()->backgroundColor(), (gfx::Color{1, 1, 1, 1}));
  // The window, menu bar and content together, in the middle of the
  // headless 1440 × 900 screen.
  EXPECT_EQ(w.menuBarHeight(), ui::MenuBarView::barHeight);
  const gfx::Rect r = w.contentRect();
  // 1440 / 2 = 720 across.
  EXPECT_EQ(r.midX(), 720);
  // The centred block is the menu bar plus the 300-point content, so its middle is the content's
  // bottom plus half of both: 450 on a 900-point screen.
  EXPECT_NEAR(r.minY() + (300 + w.menuBarHeight()) / 2, 450, 0.5);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.isKeyWindow());
  EXPECT_EQ(ui::Window::windows().size(), 1u);
}

TEST_F(Launched, TheColumnHoldsCapVersionSeparatorAndCaptionTenPointsApartInTheMiddle) {
  launch();
  // Frames are only set by layout, so it runs before any frame is read.
  content().layoutSubtreeIfNeeded();
  ui::StackView& s = stack();
  EXPECT_EQ(s.orientation(), ui::UserInterfaceLayoutOrientation::vertical);
  EXPECT_EQ(s.alignment(), ui::LayoutAttribute::centerX);
  const auto& views = s.arrangedSubviews();
  ASSERT_EQ(views.size(), 4u);

  auto* cap = dynamic_cast<ui::ImageView*>(views[0].get());
  auto* version = dynamic_cast<ui::TextField*>(views[1].get());
  ui::View* separator = views[2].get();
  auto* caption = dynamic_cast<ui::TextField*>(views[3].get());
  ASSERT_TRUE(cap && version && caption);
  ASSERT_TRUE(cap->image());
  EXPECT_EQ(cap->image()->size(), (gfx::Size{100, 100}));
  EXPECT_EQ(version->font()->pointSize(), 12);
  EXPECT_EQ(version->textColor(), (gfx::Color{0, 0, 0, 1}));
  EXPECT_EQ(caption->stringValue(), "Audio Unit Effect (AUv3)");
  EXPECT_EQ(caption->font()->pointSize(), 13);
  EXPECT_EQ(caption->alignment(), ui::TextAlignment::center);
  ASSERT_TRUE(separator->layer());
  EXPECT_EQ(separator->layer()->backgroundColor(), (gfx::Color{0, 0, 0, 0.3}));

  // Sizes: the cap and separator as fixed, the labels as their text.
  EXPECT_EQ(cap->frame().size, (gfx::Size{100, 100}));
  EXPECT_EQ(separator->frame().size, (gfx::Size{180, 1}));
  EXPECT_EQ(version->frame().size, version->intrinsicContentSize());
  EXPECT_EQ(caption->frame().size, caption->intrinsicContentSize());

  // Top to bottom, 10 points apart, each centred on the content's middle.
  std::vector<gfx::Rect> r;
  for (const auto& v : views) r.push_back(inContent(*v));
  for (std::size_t i = 1; i < r.size(); ++i) {
    // In the content's y-up coordinates, the gap is the upper view's bottom minus the lower view's
    // top.
    EXPECT_EQ(r[i - 1].minY() - r[i].maxY(), 10) << "gap above view " << i;
  }
  for (const auto& f : r) EXPECT_NEAR(f.midX(), 200, 0.5);
  const gfx::Rect column = inContent(s);
  // The column's top and bottom meet its first and last views, so it has no padding.
  EXPECT_EQ(column.maxY(), r.front().maxY());
  EXPECT_EQ(column.minY(), r.back().minY());
  EXPECT_NEAR(column.midX(), 200, 0.5);
  EXPECT_NEAR(column.midY(), 150, 0.5);
  EXPECT_LE(column.width(), 0.85 * 400);
  EXPECT_EQ(column.width(), 180);  // the separator is the widest view
}

TEST_F(Launched, TheMenuIsAnApplicationItemWhoseSubmenuQuitsWithCtrlQ) {
  launch();
  const auto& menu = ui::Application::sharedApplication().mainMenu();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->numberOfItems(), 1u);
  ui::MenuItem* appItem = menu->itemAtIndex(0);
  // The application item has no title of its own; the bar shows the name for it, as
  // displayTitle(0) checks below.
  EXPECT_EQ(appItem->title(), "");
  ASSERT_TRUE(appItem->submenu());
  ASSERT_EQ(appItem->submenu()->numberOfItems(), 1u);
  ui::MenuItem* quit = appItem->submenu()->itemAtIndex(0);
  EXPECT_EQ(quit->title(), "Quit Wobblitude");
  EXPECT_EQ(quit->action(), "terminate:");
  EXPECT_EQ(quit->keyEquivalent(), "q");
  EXPECT_FALSE(quit->hasTarget());
  EXPECT_EQ(quit->keyEquivalentDisplayString(), "Ctrl+Q");

  auto* bar = dynamic_cast<ui::MenuBarView*>(window().menuBarView().get());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->displayTitle(0), "Wobblitude");
  EXPECT_TRUE(delegate->applicationShouldTerminateAfterLastWindowClosed(
      ui::Application::sharedApplication()));
}

TEST_F(Launched, TheMainLoopEndsOnTheQuitCommandAndWhenTheWindowCloses) {
  struct Case {
    const char* name;
    std::function<void(ui::Window&)> end;
  };
  const std::vector<Case> cases = {
      {"Ctrl+Q", [](ui::Window& w) { w.sendEvent(keyEvent("q", ui::ModifierControl)); }},
      {"Quit chosen from the menu",
       [](ui::Window& w) {
         auto* bar = dynamic_cast<ui::MenuBarView*>(w.menuBarView().get());
         const gfx::Rect title = bar->convertRectToView(bar->titleRect(0), nullptr);
         const gfx::Point onTitle{title.midX(), title.midY()};
         w.sendEvent(mouseEvent(ui::EventType::leftMouseDown, onTitle));
         w.sendEvent(mouseEvent(ui::EventType::leftMouseUp, onTitle));
         const gfx::Rect item = bar->menuItemRectInWindow(0);
         const gfx::Point onItem{item.midX(), item.midY()};
         w.sendEvent(mouseEvent(ui::EventType::leftMouseDown, onItem));
         w.sendEvent(mouseEvent(ui::EventType::leftMouseUp, onItem));
       }},
      {"Ctrl+Q with the menu open",
       [](ui::Window& w) {
         auto* bar = dynamic_cast<ui::MenuBarView*>(w.menuBarView().get());
         bar->openMenu(0);
         w.sendEvent(keyEvent("q", ui::ModifierControl));
       }},
      {"the window closed", [](ui::Window& w) { w.performClose(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool timedOut = false;
    // What the user does, once the loop runs; and a way out if it fails.
    auto act = ui::Timer::scheduledTimerWithTimeInterval(0.5, false, [&](ui::Timer&) {
      ASSERT_TRUE(delegate->window());
      c.end(*delegate->window());
    });
    auto guard = ui::Timer::scheduledTimerWithTimeInterval(60, false, [&](ui::Timer&) {
      timedOut = true;
      ui::Application::sharedApplication().terminate();
    });
    // argv must point to writable chars and end with a null entry.
    char name[] = "Wobblitude";
    char* argv[] = {name, nullptr};
    const double start = clock->now();
    EXPECT_EQ(ui::applicationMain(1, argv), 0);
    EXPECT_FALSE(timedOut);
    // The loop must end soon after the action, well before the guard.
    EXPECT_LT(clock->now() - start, 1.0);
    EXPECT_FALSE(ui::Application::sharedApplication().isRunning());
    // The delegate keeps its window.
    EXPECT_TRUE(delegate->window());
    // Both timers are invalidated so neither fires in the next case's loop.
    act->invalidate();
    guard->invalidate();
    for (const auto& w : ui::Window::windows()) w->close();
  }
}

TEST_F(Launched, AWindowSnapshotAtScaleTwoShowsTheBarTheCapAndTheLine) {
  launch();
  ui::Window& w = window();
  const double bar = w.menuBarHeight();
  const gfx::Bitmap top = ui::snapshot(*w.menuBarView(), 2);
  const gfx::Bitmap body = ui::snapshot(content(), 2);
  // At scale 2 the 400 × 300 content snapshots to 800 × 600 pixels.
  ASSERT_EQ(body.width(), 800);
  ASSERT_EQ(body.height(), 600);
  gfx::Bitmap shot(800, static_cast<int>(2 * (300 + bar)));
  {
    // The context's scale 2 lets the rectangles below be given in points: the bar on top, the
    // content under it.
    gfx::CairoContext context(shot, 2);
    context.drawBitmap(top, {0, 0, 400, bar});
    context.drawBitmap(body, {0, bar, 400, 300});
  }
  // The shot is written to WOB_TEST_TMP so it can be looked at.
  EXPECT_TRUE(shot.writePNG(std::string(WOB_TEST_TMP) + "/app.png"));

  // Points of the content (y down from the content's top) in the shot.
  auto at = [&](double x, double y) {
    // x and y are points of the content, y down from its top, pushed down by the bar and doubled
    // into pixels.
    return shot.pixel(static_cast<int>(2 * x), static_cast<int>(2 * (bar + y)));
  };
  const gfx::Bitmap::Pixel white{255, 255, 255, 255};
  EXPECT_EQ(at(5, 5), white);
  EXPECT_EQ(at(395, 295), white);
  // The cap: its middle is a hole showing the white behind it; its rim is
  // black where a tooth stands (12 o'clock, just inside the group's top).
  ui::View& cap = *stack().arrangedSubviews()[0];
  const gfx::Rect capRect = inContent(cap);
  // The content's y runs up, so the cap's distance from the top is 300 minus its top edge.
  const double capTop = 300 - capRect.maxY();
  EXPECT_EQ(at(capRect.midX(), capTop + 53), white);
  EXPECT_EQ(at(capRect.midX(), capTop + 20.5), (gfx::Bitmap::Pixel{0, 0, 0, 255}));
  // The separator: 30 % black over white.
  ui::View& line = *stack().arrangedSubviews()[2];
  const gfx::Rect lineRect = inContent(line);
  // Half a point below the line's top lands inside its one-point height. 30 % black over white
  // gives 255 · 0.7 ≈ 179.
  const auto grey = at(lineRect.midX(), 300 - lineRect.maxY() + 0.5);
  EXPECT_NEAR(grey.r, 179, 2);
  // Equal red and blue means a neutral grey.
  EXPECT_EQ(grey.r, grey.b);
  // The bar is drawn above the content.
  EXPECT_NE(shot.pixel(780, static_cast<int>(bar)), white);
}
