#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UI.h"
#include "tests/support/WindowEvents.h"

namespace {

// Records the actions it performs.
struct Recorder : ui::ActionResponder {
  explicit Recorder(std::string handles) : handles_(std::move(handles)) {}
  bool tryToPerform(const std::string& action, ui::MenuItem* sender) override {
    if (action != handles_) return false;
    performed.push_back(sender ? sender->title() : "");
    return true;
  }
  std::string handles_;
  std::vector<std::string> performed;
};

// A view that answers actions and counts the presses that reach it.
struct ResponderView : ui::View, ui::ActionResponder {
  using View::View;
  bool acceptsFirstResponder() const override { return true; }
  bool tryToPerform(const std::string& action, ui::MenuItem*) override {
    if (action != "copy:") return false;
    ++copies;
    return true;
  }
  void mouseDown(const ui::Event&) override { ++presses; }
  int copies = 0;
  int presses = 0;
};

struct Delegate : ui::ApplicationDelegate {
  void applicationDidFinishLaunching(const ui::Notification& n) override {
    ++launches;
    if (onLaunch) onLaunch(n);
  }
  bool applicationShouldTerminateAfterLastWindowClosed(ui::Application&) override {
    return quitAfterLastWindow;
  }
  int launches = 0;
  bool quitAfterLastWindow = true;
  std::function<void(const ui::Notification&)> onLaunch;
};

class App : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Window::setHeadless(true);
    ui::RunLoop::main().setClock(clock);
    ui::RunLoop::main().runPending();
  }
  void TearDown() override {
    for (const auto& w : ui::Window::windows()) w->close();
    app().setMainMenu(nullptr);
    app().setDelegate({});
    ui::Bundle::mainBundle().resetInfoDictionary();
    ui::RunLoop::main().useSystemClock();
  }
  static ui::Application& app() { return ui::Application::sharedApplication(); }

  // A main menu: the application's item ("") with "Quit" (terminate:,
  // Ctrl+Q), and "Edit" with "Copy" (copy:, Ctrl+C) and "Record" (a
  // recorder's action, Ctrl+R).
  std::shared_ptr<ui::Menu> makeMenu() {
    auto main = ui::Menu::make();
    auto appItem = ui::MenuItem::make();
    auto appMenu = ui::Menu::make();
    appMenu->addItem(ui::MenuItem::make("Quit", "terminate:", "q"));
    appItem->setSubmenu(appMenu);
    main->addItem(appItem);
    auto editItem = ui::MenuItem::make("Edit");
    auto editMenu = ui::Menu::make("Edit");
    editMenu->addItem(ui::MenuItem::make("Copy", "copy:", "c"));
    auto record = ui::MenuItem::make("Record", "record:", "r");
    record->setTarget(recorder);
    editMenu->addItem(record);
    editItem->setSubmenu(editMenu);
    main->addItem(editItem);
    return main;
  }

  // A shown window of 300 × 200 whose content view answers "copy:".
  std::shared_ptr<ui::Window> makeWindow() {
    auto w = ui::Window::make({0, 0, 300, 200}, ui::WindowStyleMaskTitled);
    content = std::make_shared<ResponderView>();
    w->setContentView(content);
    w->makeKeyAndOrderFront();
    return w;
  }

  // Runs the application's main loop, doing `act` 0.5 s in; answers
  // whether it ended by itself within a minute.
  bool runEnds(std::function<void()> act) {
    bool timedOut = false;
    auto first = ui::Timer::scheduledTimerWithTimeInterval(0.5, false, [&](ui::Timer&) { act(); });
    auto guard = ui::Timer::scheduledTimerWithTimeInterval(60, false, [&](ui::Timer&) {
      timedOut = true;
      app().terminate();
    });
    char name[] = "apptest";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(ui::applicationMain(1, argv), 0);
    first->invalidate();
    guard->invalidate();
    return !timedOut;
  }

  std::shared_ptr<ui::ManualClock> clock = std::make_shared<ui::ManualClock>(10.0);
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>("record:");
  std::shared_ptr<ResponderView> content;
};

}  // namespace

TEST_F(App, KeyEquivalentsAreCtrlAndTheKeyWithShiftForAnUppercaseOne) {
  ui::MenuItem quit("Quit", "terminate:", "q");
  ui::MenuItem redo("Redo", "redo:", "Z");
  EXPECT_EQ(quit.keyEquivalentDisplayString(), "Ctrl+Q");
  EXPECT_EQ(redo.keyEquivalentDisplayString(), "Ctrl+Shift+Z");
  struct Case {
    const ui::MenuItem* item;
    ui::Event event;
    bool matches;
  };
  using ui::ModifierControl, ui::ModifierShift, ui::ModifierOption;
  const std::vector<Case> cases = {
      {&quit, keyEvent("q", ModifierControl), true},
      {&quit, keyEvent("q"), false},
      {&quit, keyEvent("w", ModifierControl), false},
      {&quit, keyEvent("q", ModifierControl | ModifierShift), false},
      {&quit, keyEvent("q", ModifierControl | ModifierOption), false},
      {&redo, keyEvent("z", ModifierControl | ModifierShift), true},
      {&redo, keyEvent("z", ModifierControl), false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].item->matchesKeyEquivalent(cases[i].event), cases[i].matches);
  }
}

TEST_F(App, ActionsGoToTheirTargetOrUpTheResponderChain) {
  auto menu = makeMenu();
  app().setMainMenu(menu);
  auto window = makeWindow();
  ui::Menu& edit = *menu->itemAtIndex(1)->submenu();

  // No target: the first responder (then its superviews, the application).
  ASSERT_TRUE(window->makeFirstResponder(content.get()));
  EXPECT_TRUE(edit.performActionForItemAtIndex(0));
  EXPECT_EQ(content->copies, 1);
  window->makeFirstResponder(nullptr);
  EXPECT_FALSE(edit.performActionForItemAtIndex(0));
  EXPECT_EQ(content->copies, 1);

  // A target: only the target, and nothing once it has gone.
  EXPECT_TRUE(menu->performKeyEquivalent(keyEvent("r", ui::ModifierControl)));
  EXPECT_EQ(recorder->performed, (std::vector<std::string>{"Record"}));
  recorder.reset();
  EXPECT_FALSE(edit.performActionForItemAtIndex(1));

  // A disabled item sends nothing and has no key equivalent.
  window->makeFirstResponder(content.get());
  edit.itemAtIndex(0)->setEnabled(false);
  EXPECT_FALSE(menu->performKeyEquivalent(keyEvent("c", ui::ModifierControl)));
  EXPECT_EQ(content->copies, 1);
}

TEST_F(App, TheMainMenuIsABarAboveTheContentOfEachNewWindow) {
  ui::Bundle::mainBundle().setInfoDictionary(plist::Dictionary{{"CFBundleName", "Tremolo"}});
  app().setMainMenu(makeMenu());
  auto window = makeWindow();
  auto* bar = dynamic_cast<ui::MenuBarView*>(window->menuBarView().get());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(window->menuBarHeight(), ui::MenuBarView::barHeight);
  EXPECT_EQ(bar->frame(), (gfx::Rect{0, 200, 300, ui::MenuBarView::barHeight}));
  EXPECT_EQ(window->contentView()->frame(), (gfx::Rect{0, 0, 300, 200}));
  EXPECT_EQ(window->snapshot().height(), 200 + ui::MenuBarView::barHeight);
  // The untitled first item shows the application's name.
  EXPECT_EQ(bar->displayTitle(0), "Tremolo");
  EXPECT_EQ(bar->displayTitle(1), "Edit");
  EXPECT_LT(bar->titleRect(0).maxX(), bar->titleRect(1).minX() + 0.5);

  // Without a name in the bundle: the program's name.
  ui::Bundle::mainBundle().setInfoDictionary(std::nullopt);
  EXPECT_FALSE(app().applicationName().empty());
  EXPECT_EQ(bar->displayTitle(0), app().applicationName());
}

TEST_F(App, AClickOnATitleOpensItsMenuWhoseItemsAreChosenByClickOrKeys) {
  app().setMainMenu(makeMenu());
  auto window = makeWindow();
  auto* bar = dynamic_cast<ui::MenuBarView*>(window->menuBarView().get());
  ASSERT_NE(bar, nullptr);
  auto click = [&](gfx::Point p) {
    window->sendEvent(mouseEvent(ui::EventType::leftMouseDown, p));
    window->sendEvent(mouseEvent(ui::EventType::leftMouseUp, p));
  };
  auto centre = [](const gfx::Rect& r) { return gfx::Point{r.midX(), r.midY()}; };
  const gfx::Point editTitle = centre(bar->convertRectToView(bar->titleRect(1), nullptr));

  // Open: the menu hangs from the title over the content.
  click(editTitle);
  ASSERT_TRUE(bar->isMenuOpen());
  EXPECT_EQ(bar->openIndex(), 1u);
  const gfx::Rect box = bar->menuRectInWindow();
  EXPECT_EQ(box.maxY(), 200);
  EXPECT_NEAR(box.minX(), bar->convertRectToView(bar->titleRect(1), nullptr).minX(), 0.5);
  EXPECT_EQ(bar->menuItemRectInWindow(1).height(), ui::MenuBarView::itemHeight);
  ASSERT_NE(bar->menuPanel(), nullptr);
  EXPECT_EQ(window->overlayView().get(), bar->menuPanel());

  // A click elsewhere closes it and does not reach the content.
  click({280, 20});
  EXPECT_FALSE(bar->isMenuOpen());
  EXPECT_EQ(bar->menuPanel(), nullptr);
  EXPECT_EQ(window->overlayView(), nullptr);
  EXPECT_EQ(content->presses, 0);
  click({280, 20});
  EXPECT_EQ(content->presses, 1);

  // A click on an item chooses it and closes the menu.
  click(editTitle);
  click(centre(bar->menuItemRectInWindow(1)));
  EXPECT_FALSE(bar->isMenuOpen());
  EXPECT_EQ(recorder->performed.size(), 1u);

  // Press on the title, drag to the item, let go: chosen too.
  window->sendEvent(mouseEvent(ui::EventType::leftMouseDown, editTitle));
  ASSERT_TRUE(bar->isMenuOpen());
  const gfx::Point onRecord = centre(bar->menuItemRectInWindow(1));
  window->sendEvent(mouseEvent(ui::EventType::leftMouseDragged, onRecord));
  EXPECT_EQ(bar->highlightedIndex(), 1u);
  window->sendEvent(mouseEvent(ui::EventType::leftMouseUp, onRecord));
  EXPECT_EQ(recorder->performed.size(), 2u);

  // Keys while it is open: Down twice and Return choose the second item;
  // Escape closes; other keys go nowhere else.
  click(editTitle);
  window->makeFirstResponder(content.get());
  window->sendEvent(keyEvent("", 0, ui::Key::down));
  window->sendEvent(keyEvent("", 0, ui::Key::down));
  EXPECT_EQ(bar->highlightedIndex(), 1u);
  window->sendEvent(keyEvent("", 0, ui::Key::returnKey));
  EXPECT_EQ(recorder->performed.size(), 3u);
  click(editTitle);
  window->sendEvent(keyEvent("", 0, ui::Key::left));
  EXPECT_EQ(bar->openIndex(), 0u);
  window->sendEvent(keyEvent("", 0, ui::Key::escape));
  EXPECT_FALSE(bar->isMenuOpen());

  // A key equivalent works with the menu open, and closes it.
  click(editTitle);
  window->sendEvent(keyEvent("r", ui::ModifierControl));
  EXPECT_FALSE(bar->isMenuOpen());
  EXPECT_EQ(recorder->performed.size(), 4u);
}

TEST_F(App, AnOpenMenuHighlightsTheItemUnderThePointerAsItMoves) {
  app().setMainMenu(makeMenu());
  auto window = makeWindow();
  auto* bar = dynamic_cast<ui::MenuBarView*>(window->menuBarView().get());
  ASSERT_NE(bar, nullptr);
  auto centre = [](const gfx::Rect& r) { return gfx::Point{r.midX(), r.midY()}; };
  auto send = [&](ui::EventType type, gfx::Point p) { window->sendEvent(mouseEvent(type, p)); };
  auto moveTo = [&](gfx::Point p) {
    send(ui::EventType::mouseMoved, p);
    return bar->highlightedIndex();
  };
  // Whether the item shows highlighted on screen: its left end, inside.
  auto lit = [&](std::size_t i) {
    window->displayIfNeeded();
    const gfx::Rect r = bar->menuItemRectInWindow(i);
    const double height = window->contentSize().height + window->menuBarHeight();
    const auto p = window->displayedBitmap().pixelAtPoint(r.minX() + 3, height - r.midY());
    return p.b > 200 && p.r < 100;
  };
  const gfx::Point editTitle = centre(bar->convertRectToView(bar->titleRect(1), nullptr));
  send(ui::EventType::leftMouseDown, editTitle);
  send(ui::EventType::leftMouseUp, editTitle);
  ASSERT_TRUE(bar->isMenuOpen());
  EXPECT_EQ(moveTo(editTitle), std::nullopt);

  const gfx::Point copy = centre(bar->menuItemRectInWindow(0));
  const gfx::Point record = centre(bar->menuItemRectInWindow(1));
  EXPECT_EQ(moveTo(record), 1u);
  EXPECT_TRUE(lit(1));
  EXPECT_FALSE(lit(0));
  EXPECT_EQ(moveTo({record.x + 5, record.y - 3}), 1u);
  EXPECT_EQ(moveTo(copy), 0u);
  EXPECT_TRUE(lit(0));
  EXPECT_FALSE(lit(1));
  // Off the items: below the menu, back onto the bar, out of the window.
  const gfx::Rect box = bar->menuRectInWindow();
  EXPECT_EQ(moveTo({box.midX(), box.minY() - 10}), std::nullopt);
  EXPECT_FALSE(lit(0));
  EXPECT_EQ(moveTo(copy), 0u);
  EXPECT_EQ(moveTo(editTitle), std::nullopt);
  EXPECT_EQ(moveTo(record), 1u);
  send(ui::EventType::mouseExited, {});
  EXPECT_EQ(bar->highlightedIndex(), std::nullopt);
  EXPECT_FALSE(lit(1));
  EXPECT_TRUE(bar->isMenuOpen());

  // A click on the item under the pointer still chooses it.
  EXPECT_EQ(moveTo(record), 1u);
  send(ui::EventType::leftMouseDown, record);
  send(ui::EventType::leftMouseUp, record);
  EXPECT_FALSE(bar->isMenuOpen());
  EXPECT_EQ(recorder->performed, (std::vector<std::string>{"Record"}));
  // With the menu closed, moves highlight nothing and reach the content.
  EXPECT_EQ(moveTo(record), std::nullopt);
}

TEST_F(App, TheMainLoopTellsTheDelegateOfLaunchingAndEndsOnTerminate) {
  auto delegate = std::make_shared<Delegate>();
  const void* object = nullptr;
  delegate->onLaunch = [&](const ui::Notification& n) { object = n.object; };
  app().setDelegate(delegate);
  EXPECT_TRUE(runEnds([] { app().terminate(); }));
  EXPECT_EQ(delegate->launches, 1);
  EXPECT_EQ(object, &app());
  EXPECT_EQ(app().arguments(), (std::vector<std::string>{"apptest"}));

  // The Quit item's action ("terminate:") ends it, through the key
  // equivalent in any window.
  app().setMainMenu(makeMenu());
  auto window = makeWindow();
  EXPECT_TRUE(runEnds([&] { window->sendEvent(keyEvent("q", ui::ModifierControl)); }));

  // A terminate during launching ends the loop before it waits at all.
  const double start = clock->now();
  delegate->onLaunch = [](const ui::Notification&) { app().terminate(); };
  EXPECT_TRUE(runEnds([] {}));
  EXPECT_EQ(clock->now(), start);
}

TEST_F(App, ClosingTheLastWindowEndsTheLoopWhenTheDelegateAgrees) {
  auto delegate = std::make_shared<Delegate>();
  app().setDelegate(delegate);
  std::shared_ptr<ui::Window> first, second;
  delegate->onLaunch = [&](const ui::Notification&) {
    if (first) return;
    first = makeWindow();
    second = makeWindow();
  };
  // Two windows: the first close leaves one, the second ends it.
  EXPECT_FALSE(runEnds([&] { first->performClose(); }));
  EXPECT_TRUE(runEnds([&] { second->performClose(); }));

  // A delegate that says no keeps the loop running.
  delegate->quitAfterLastWindow = false;
  first.reset();
  delegate->onLaunch = [&](const ui::Notification&) { first = makeWindow(); };
  EXPECT_FALSE(runEnds([&] { first->performClose(); }));

  // Without a delegate the application keeps running too.
  app().setDelegate({});
  first = makeWindow();
  EXPECT_FALSE(runEnds([&] { first->performClose(); }));
}

TEST_F(App, TheMainBundleCarriesTheBuildsNameVersionAndBuildNumberUnlessReplaced) {
  ui::Bundle& bundle = ui::Bundle::mainBundle();
  ASSERT_NE(bundle.infoDictionary(), nullptr);
  const auto text = [&](const char* key) {
    const plist::Value* v = bundle.objectForInfoDictionaryKey(key);
    return v && v->string() ? *v->string() : std::string("(none)");
  };
  EXPECT_EQ(text("CFBundleName"), WOB_PROJECT_NAME);
  EXPECT_EQ(text("CFBundleShortVersionString"), WOB_PROJECT_VERSION);
  EXPECT_EQ(text("CFBundleVersion"), WOB_BUILD_NUMBER);

  bundle.setInfoDictionary(plist::Dictionary{{"CFBundleVersion", 7}});
  EXPECT_EQ(text("CFBundleVersion"), "(none)");
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleShortVersionString"), nullptr);
  bundle.setInfoDictionary(std::nullopt);
  EXPECT_EQ(bundle.infoDictionary(), nullptr);
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion"), nullptr);
  bundle.resetInfoDictionary();
  EXPECT_EQ(text("CFBundleVersion"), WOB_BUILD_NUMBER);
}
