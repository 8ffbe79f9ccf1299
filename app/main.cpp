// The host application's entry: one delegate for the whole process, then the
// application's main loop.

#include <cstdio>
#include <exception>
#include <memory>

#include "AppDelegate.h"
#include "platform/ui/Application.h"

namespace {
// Owns the delegate until the process ends; the application holds it weakly.
std::shared_ptr<AppDelegate> appDelegate;
}  // namespace

int main(int argc, char** argv) {
  try {
    appDelegate = std::make_shared<AppDelegate>();
    ui::Application::sharedApplication().setDelegate(appDelegate);
    ui::applicationMain(argc, argv);
  } catch (const std::exception& e) {
    // No window could be opened, or a library it draws with is missing.
    std::fprintf(stderr, "Wobblitude: %s\n", e.what());
    return 1;
  }
  return 0;
}
