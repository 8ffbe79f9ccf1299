/*
 * Makes timers whose fire date is set from the main run loop's clock, and runs their blocks; the
 * scheduled form also hands the new timer to that loop.
 */
#include "platform/ui/Timer.h"

#include "platform/ui/RunLoop.h"

namespace ui {

Timer::Timer(double interval, bool repeats, Block block)
    : interval_(interval), repeats_(repeats), block_(std::move(block)) {}

std::shared_ptr<Timer> Timer::timerWithTimeInterval(double interval, bool repeats, Block block) {
  auto timer = std::make_shared<Timer>(interval, repeats, std::move(block));
  timer->fireDate_ = RunLoop::main().now() + interval;
  return timer;
}

std::shared_ptr<Timer> Timer::scheduledTimerWithTimeInterval(double interval, bool repeats,
                                                             Block block) {
  auto timer = timerWithTimeInterval(interval, repeats, std::move(block));
  RunLoop::main().addTimer(timer);
  return timer;
}

void Timer::invalidate() {
  valid_ = false;
  block_ = nullptr;
}

void Timer::fire() {
  if (!valid_) return;
  // The self-reference and the copied block outlive invalidate(), which clears block_, and any
  // release of the timer by the block itself; a one-shot timer is already invalid when its block
  // runs. shared_from_this needs the timer to be held by a shared_ptr.
  auto keep = shared_from_this();
  Block block = block_;
  if (!repeats_) invalidate();
  if (block) block(*this);
}

}  // namespace ui
