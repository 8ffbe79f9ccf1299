/*
 * Keeps one process-wide application that hooks into windows when it is constructed. It takes key
 * events for menu shortcuts and open menus, and watches window closes to decide on termination. It
 * puts menu bars built from the main menu into windows, routes actions up the key window's
 * responder chain to itself and its delegate, and repeats the main run loop until terminate is
 * asked.
 */
#include "platform/ui/Application.h"

#include <errno.h>

#include "platform/ui/Bundle.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

constexpr const char* kTerminateAction = "terminate:";

MenuBarView* menuBarOf(const Window& window) {
  // Null both when the window has no bar and when its bar is another kind of view.
  return dynamic_cast<MenuBarView*>(window.menuBarView().get());
}

}  // namespace

void ApplicationDelegate::applicationDidFinishLaunching(const Notification&) {}

bool ApplicationDelegate::applicationShouldTerminateAfterLastWindowClosed(Application&) {
  return false;
}

Application& Application::sharedApplication() {
  // Never destroyed: windows may still close while the process exits.
  static Application* application = new Application();
  return *application;
}

Application::Application() {
  Window::setApplicationKeyHandler([](Window& window, const Event& event) {
    return sharedApplication().handleKeyEvent(window, event);
  });
  Window::addCloseObserver([](Window& window) { sharedApplication().windowDidClose(window); });
}

Application::~Application() = default;

void Application::setMainMenu(std::shared_ptr<Menu> menu) {
  mainMenu_ = std::move(menu);
  if (mainMenu_) {
    // The provider reads the shared main menu at call time rather than capturing this menu, so
    // later windows get whichever menu is current then.
    Window::setMenuBarProvider([](Window&) -> std::shared_ptr<View> {
      const auto& main = sharedApplication().mainMenu();
      return main ? std::make_shared<MenuBarView>(main) : nullptr;
    });
  } else {
    Window::setMenuBarProvider(nullptr);
  }
  for (const auto& window : Window::windows()) installMenuBar(*window);
}

void Application::installMenuBar(Window& window) {
  MenuBarView* bar = menuBarOf(window);
  if (bar && mainMenu_) {
    bar->setMenu(mainMenu_);
    return;
  }
  if (!bar && window.menuBarView()) return;  // someone else's bar
  // Reached when there is no bar at all, or when there is our bar and no main menu, in which case
  // the bar is removed.
  window.setMenuBarView(mainMenu_ ? std::make_shared<MenuBarView>(mainMenu_) : nullptr);
  // The window grows or shrinks by the bar; its content keeps its size.
  window.setContentSize(window.contentSize());
}

void Application::menuDidChange(Menu& root) {
  if (mainMenu_.get() != &root) return;
  for (const auto& window : Window::windows())
    if (MenuBarView* bar = menuBarOf(*window)) bar->menuDidChange();
}

std::string Application::applicationName() const {
  // The order is the bundle's non-empty name, then the last path component of the first argument,
  // then the process's short name; for example, /usr/bin/tool gives tool.
  if (const plist::Value* name = Bundle::mainBundle().objectForInfoDictionaryKey(BundleNameKey))
    if (const std::string* s = name->string(); s && !s->empty()) return *s;
  if (!arguments_.empty() && !arguments_[0].empty()) {
    const std::string& path = arguments_[0];
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  return program_invocation_short_name;
}

void Application::finishLaunching() {
  if (auto d = delegate())
    d->applicationDidFinishLaunching({ApplicationDidFinishLaunchingNotification, this});
}

void Application::run() {
  if (running_) return;
  running_ = true;
  terminateRequested_ = false;
  finishLaunching();
  // Something else may stop the run loop; only terminate() ends the app.
  while (!terminateRequested_) RunLoop::main().run();
  running_ = false;
}

void Application::terminate(MenuItem*) {
  terminateRequested_ = true;
  RunLoop::main().stop();
}

bool Application::tryToPerform(const std::string& action, MenuItem* sender) {
  if (action != kTerminateAction) return false;
  terminate(sender);
  return true;
}

bool Application::sendAction(const std::string& action, MenuItem* sender) {
  if (Window* key = Window::keyWindow()) {
    // The strong references keep the window and each view alive while a responder's action may
    // close or remove them.
    auto keepWindow = key->shared_from_this();
    // Each view is asked first and then its view controller, moving outward through superviews;
    // the first to accept stops the walk.
    for (View* v = key->firstResponder(); v; v = v->superview()) {
      auto keep = v->weak_from_this().lock();
      if (auto* responder = dynamic_cast<ActionResponder*>(v))
        if (responder->tryToPerform(action, sender)) return true;
      if (auto* responder = dynamic_cast<ActionResponder*>(v->viewController()))
        if (responder->tryToPerform(action, sender)) return true;
    }
  }
  // Next comes the application itself, which takes only the terminate action, and last the
  // delegate, if it is a responder.
  if (tryToPerform(action, sender)) return true;
  if (auto d = delegate())
    if (auto* responder = dynamic_cast<ActionResponder*>(d.get()))
      return responder->tryToPerform(action, sender);
  return false;
}

bool Application::handleKeyEvent(Window& window, const Event& event) {
  if (event.type != EventType::keyDown) return false;
  // Every window's open menu is closed before a shortcut runs; the menu is held in a local so that
  // a handler replacing the main menu cannot free it mid-call.
  if (mainMenu_ && mainMenu_->itemForKeyEquivalent(event)) {
    for (const auto& w : Window::windows())
      if (MenuBarView* bar = menuBarOf(*w)) bar->closeMenu();
    auto menu = mainMenu_;
    return menu->performKeyEquivalent(event);
  }
  if (MenuBarView* bar = menuBarOf(window); bar && bar->isMenuOpen()) return bar->handleKey(event);
  return false;
}

void Application::windowDidClose(Window& closed) {
  if (!running_) return;
  // The closed window is skipped by identity, so only other windows not yet closed keep the app
  // running.
  for (const auto& w : Window::windows())
    if (w.get() != &closed && !w->isClosed()) return;
  auto d = delegate();
  if (d && d->applicationShouldTerminateAfterLastWindowClosed(*this)) terminate(nullptr);
}

int applicationMain(int argc, char** argv) {
  Application& app = Application::sharedApplication();
  app.arguments_.clear();
  // A null argv and null entries are skipped, so the arguments may number fewer than argc.
  for (int i = 0; i < argc && argv; ++i)
    if (argv[i]) app.arguments_.emplace_back(argv[i]);
  app.run();
  return 0;
}

}  // namespace ui
