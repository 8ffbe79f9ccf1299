/*
 * Tests timers, main-queue tasks and alpha animations against a manual clock. The SteppedClock
 * fixture gives the main run loop a ManualClock starting at 100 and restores the system clock in
 * TearDown. Because runFor steps that clock, fire times and animation values can be checked
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/ui/UI.h"

namespace {

// Runs the main run loop on a stepped clock for the test's duration.
class SteppedClock : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::RunLoop::main().setClock(clock);
    ui::RunLoop::main().runPending();
  }
  void TearDown() override { ui::RunLoop::main().useSystemClock(); }
  std::shared_ptr<ui::ManualClock> clock = std::make_shared<ui::ManualClock>(100.0);
};

}  // namespace

TEST_F(SteppedClock, RepeatingTimersFireAtTheirIntervalUntilInvalidated) {
  std::vector<double> fired;
  auto timer = ui::Timer::scheduledTimerWithTimeInterval(
      0.25, true, [&](ui::Timer&) { fired.push_back(clock->now()); });
  int once = 0;
  ui::Timer::scheduledTimerWithTimeInterval(0.6, false, [&](ui::Timer&) { ++once; });
  ui::RunLoop::main().runFor(1.0);
  // With a 0.25 s interval from 100, one second gives four fires, the last at exactly 101.0, so a
  // fire that lands on the end of runFor still happens. The one-shot fires once, at 100.6.
  EXPECT_EQ(fired, (std::vector<double>{100.25, 100.5, 100.75, 101.0}));
  EXPECT_EQ(once, 1);

  timer->invalidate();
  ui::RunLoop::main().runFor(1.0);
  EXPECT_EQ(fired.size(), 4u);
  EXPECT_FALSE(timer->isValid());
}

TEST_F(SteppedClock, ATimerInvalidatedByItsOwnBlockStops) {
  int ticks = 0;
  ui::Timer::scheduledTimerWithTimeInterval(0.1, true, [&](ui::Timer& t) {
    // Invalidating from inside its own block ends the timer: ticks stays at 3, although one second
    // would allow ten fires.
    if (++ticks == 3) t.invalidate();
  });
  ui::RunLoop::main().runFor(1.0);
  EXPECT_EQ(ticks, 3);
}

TEST_F(SteppedClock, MainQueueTasksRunOnTheNextPassInOrder) {
  std::vector<int> order;
  ui::MainQueue::async([&] { order.push_back(1); });
  ui::MainQueue::async([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  // A single pass with no wait is enough to run both queued tasks, in the order they were queued.
  ui::RunLoop::main().runOnce(0);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(SteppedClock, AlphaAnimatesOverTheGroupsDurationAndANewFadeTakesOver) {
  auto label = ui::TextField::labelWithString("1/4");
  label->setAlphaValue(0);
  bool fadedIn = false;
  ui::Animation::runAnimationGroup(
      [&](ui::AnimationContext& context) {
        context.setDuration(0.15);
        label->animator().setAlphaValue(1);
      },
      [&] { fadedIn = true; });
  EXPECT_EQ(label->alphaValue(), 0);  // nothing moves until the loop steps
  ui::RunLoop::main().runFor(0.075);
  // Halfway through the duration, 0.075 of 0.15 s, the value is exactly halfway, 0.5.
  EXPECT_NEAR(label->alphaValue(), 0.5, 1e-9);
  EXPECT_FALSE(fadedIn);
  ui::RunLoop::main().runFor(0.075);
  EXPECT_EQ(label->alphaValue(), 1);
  EXPECT_TRUE(fadedIn);
  EXPECT_EQ(ui::Animation::runningCount(), 0);

  // Fade out over 0.25 s; half way a fade in starts from where it is.
  ui::Animation::runAnimationGroup([&](ui::AnimationContext& context) {
    context.setDuration(0.25);
    label->animator().setAlphaValue(0);
  });
  ui::RunLoop::main().runFor(0.125);
  EXPECT_NEAR(label->alphaValue(), 0.5, 1e-9);
  ui::Animation::runAnimationGroup([&](ui::AnimationContext& context) {
    context.setDuration(0.15);
    label->animator().setAlphaValue(1);
  });
  // The new fade replaces the fade-out rather than running beside it, so only one animation is
  // counted.
  EXPECT_EQ(ui::Animation::runningCount(), 1);
  ui::RunLoop::main().runFor(0.075);
  // It starts from the current 0.5, so halfway through its 0.15 s it stands at 0.5 + (1 − 0.5) / 2
  // = 0.75.
  EXPECT_NEAR(label->alphaValue(), 0.75, 1e-9);
  ui::RunLoop::main().runFor(1.0);
  EXPECT_EQ(label->alphaValue(), 1);
}

TEST_F(SteppedClock, AFadeEndsAtItsEndTimeWhereverTheClockStands) {
  // At 1000 + 0.15 the elapsed fraction rounds to just below 1; the fade must
  // still end there rather than ask for the same instant again and again.
  clock->set(1000.0);
  auto view = ui::View::make({0, 0, 10, 10});
  view->setAlphaValue(0);
  ui::Animation::runAnimationGroup([&](ui::AnimationContext& context) {
    context.setDuration(0.15);
    view->animator().setAlphaValue(1);
  });
  ui::RunLoop::main().runFor(0.5);
  EXPECT_EQ(view->alphaValue(), 1.0);
  EXPECT_EQ(ui::Animation::runningCount(), 0);
}
