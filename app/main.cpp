// The host application's entry: one delegate for the whole process, then the
// application's main loop.

#include <memory>

#include "AppDelegate.h"
#include "platform/ui/Application.h"

namespace {
// Owns the delegate until the process ends; the application holds it weakly.
std::shared_ptr<AppDelegate> appDelegate;
}  // namespace

int main(int argc, char** argv) {
  appDelegate = std::make_shared<AppDelegate>();
  ui::Application::sharedApplication().setDelegate(appDelegate);
  ui::applicationMain(argc, argv);
  return 0;
}
