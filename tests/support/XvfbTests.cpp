// The private display of the real-window tests: a program under test
// connects while the test's own xdotool calls come and go, and must never
// find its connection dropped.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/Xvfb.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xlib.h>

TEST(Xvfb, AConnectionIsNotLostWhileOtherClientsComeAndGo) {
  test::Xvfb x;
  if (!x.ok()) GTEST_SKIP() << x.error();
  ASSERT_NE(XInitThreads(), 0);
  // An X server resets when its last client leaves, and drops a client that
  // is connecting meanwhile: SDL then finds no X display.
  std::atomic<bool> churning{true};
  std::thread churn([&] {
    while (churning.load()) {
      if (Display* d = XOpenDisplay(x.display().c_str())) XCloseDisplay(d);
    }
  });
  int lost = 0;
  constexpr int kConnections = 300;
  for (int i = 0; i < kConnections; ++i) {
    if (Display* d = XOpenDisplay(x.display().c_str()))
      XCloseDisplay(d);
    else
      ++lost;
  }
  churning = false;
  churn.join();
  EXPECT_EQ(lost, 0) << "of " << kConnections;
}
