#pragma once
// The application object: one per process. It holds the delegate and the
// main menu, runs the main loop, and ends it when told to terminate or when
// the last window has closed and the delegate agrees.
//
// Lifecycle:
//   1. The program makes its delegate, sets it on sharedApplication() and
//      calls applicationMain(argc, argv).
//   2. The main loop starts: the delegate hears
//      applicationDidFinishLaunching once, then the run loop runs
//      (events, timers, drawing).
//   3. terminate() (the "terminate:" action, e.g. the Quit menu item or its
//      key equivalent), or the close of the last window when the delegate's
//      applicationShouldTerminateAfterLastWindowClosed answers true, ends the
//      loop; applicationMain returns 0.
//
// The main menu is shown as a menu bar along the top of every window made
// after it is set (and of windows already shown when it is set); its key
// equivalents are Ctrl + key and work in every window, whether or not a menu
// is open. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Notification.h"

namespace ui {

class Application;
class Window;

// Posted when the main loop has started and launching is over.
inline constexpr const char* ApplicationDidFinishLaunchingNotification =
    "ApplicationDidFinishLaunchingNotification";

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  // Launching is over; the main loop runs next. The notification's object is
  // the application.
  virtual void applicationDidFinishLaunching(const Notification& notification);
  // Asked when the last window has closed; true ends the main loop. The
  // default keeps running.
  virtual bool applicationShouldTerminateAfterLastWindowClosed(Application& sender);
};

class Application : public ActionResponder {
 public:
  static Application& sharedApplication();

  // Held weakly: the program owns its delegate.
  void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }

  // The menu shown as each window's menu bar (null: none).
  const std::shared_ptr<Menu>& mainMenu() const { return mainMenu_; }
  void setMainMenu(std::shared_ptr<Menu> menu);

  // The name shown for the application (the main menu's untitled first
  // item): the main bundle's "CFBundleName", else the program's file name.
  std::string applicationName() const;
  // The process's arguments, as given to applicationMain.
  const std::vector<std::string>& arguments() const { return arguments_; }

  // Tells the delegate that launching has finished (run() does it first).
  void finishLaunching();
  // Runs the main loop until terminate(): finishLaunching, then the run
  // loop. A terminate() during launching ends it before the loop starts.
  void run();
  bool isRunning() const { return running_; }
  // Ends the main loop after the current pass (the "terminate:" action).
  void terminate(MenuItem* sender = nullptr);

  // Sends an action up the responder chain (see Menu.h); answers whether
  // someone performed it.
  bool sendAction(const std::string& action, MenuItem* sender);
  // Performs "terminate:".
  bool tryToPerform(const std::string& action, MenuItem* sender) override;

  // Sees each key event of every window before its views: key equivalents
  // of the main menu, and the keys of an open menu.
  bool handleKeyEvent(Window& window, const Event& event);
  // The main menu (or something in it) changed: menu bars show it anew.
  void menuDidChange(Menu& root);

  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

 private:
  friend int applicationMain(int argc, char** argv);
  Application();
  ~Application() override;
  void windowDidClose(Window& window);
  void installMenuBar(Window& window);

  std::weak_ptr<ApplicationDelegate> delegate_;
  std::shared_ptr<Menu> mainMenu_;
  std::vector<std::string> arguments_;
  bool running_ = false;
  bool terminateRequested_ = false;
};

// Runs the application's main loop with the process's arguments and
// answers 0 when it has ended (see Application).
int applicationMain(int argc, char** argv);

}  // namespace ui
