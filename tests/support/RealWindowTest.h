#pragma once
// A fixture for tests of real windows: the tests of a suite share one
// private X display (SDL connects to a display once per process), run the
// main loop on the system clock and make real windows; without Xvfb they
// skip. A test may set WOB_UI_SCALE; it is unset after each.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/RunLoop.h"
#include "platform/ui/Window.h"
#include "tests/support/Xvfb.h"

namespace test {

class RealWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new Xvfb(); }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    if (!display_->ok()) GTEST_SKIP() << display_->error();
    ui::RunLoop::main().useSystemClock();
    ui::Window::setHeadless(false);
  }
  void TearDown() override {
    ui::Window::setHeadless(true);
    unsetenv("WOB_UI_SCALE");
  }
  static Xvfb& display() { return *display_; }

 private:
  static inline Xvfb* display_ = nullptr;
};

}  // namespace test
