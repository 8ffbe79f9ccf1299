#pragma once
// The host application's delegate. When launching has finished it builds
// the main menu (a Quit item, Ctrl+Q) and the one window: the knob cap, the
// version and the words "Audio Unit Effect (AUv3)" in a column in the
// middle of a white 400 × 300 content area. Closing that window ends the
// application.

#include <memory>

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

class AppDelegate : public ui::ApplicationDelegate {
 public:
  AppDelegate();
  ~AppDelegate() override;
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The application's window: empty until launching has finished, then kept
  // for the delegate's life. [main thread]
  const std::shared_ptr<ui::Window>& window() const { return window_; }
  void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }

  // Builds the menu and the window. [main thread]
  void applicationDidFinishLaunching(const ui::Notification& notification) override;
  // True: the application ends when its last window has closed. [main thread]
  bool applicationShouldTerminateAfterLastWindowClosed(ui::Application& sender) override;

 private:
  std::shared_ptr<ui::Window> window_;
};
