/*
 * Runs the process's one main run loop: a mutex-guarded task queue that MainQueue::async fills
 * from any thread, a list of timers and a replaceable clock, all driven by runOnce on the main
 * thread. Each pass takes a deadline from its timeout, the earliest timer and the next animation
 * step. It waits only when no task is queued and no wake is pending, or, with a ManualClock, moves
 * the clock to that deadline instead of sleeping. It then clears the wake flag and runs tasks,
 * window events, tasks again, due timers, the animation step and redraw. run and runUntil repeat
 * passes until stop sets an atomic flag and wakes the loop.
 */
#include "platform/ui/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/ui/Animation.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Window.h"

namespace ui {

double SystemClock::now() const {
  using namespace std::chrono;
  // Seconds since the steady clock's epoch; only differences between readings carry meaning.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct RunLoop::Impl {
  // Guards `tasks` and `woken`; posting threads take it, the main thread
  // takes it to pop a task and to wait.
  std::mutex mutex;
  // The fallback wait in runOnce sleeps on this when the window system does not wait itself.
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  // Set by wakeUp and cleared once per pass after the wait; while it is set, runOnce does not
  // wait.
  bool woken = false;
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  // True when the clock is a ManualClock or a subclass of it; runOnce then sets the clock instead
  // of sleeping.
  bool manual = false;
  // A timer stays here until it is invalid; runOnce drops invalid timers after each round of
  // firing.
  std::vector<std::shared_ptr<Timer>> timers;
  // Atomic because stop() may be called from any thread while the main thread reads it between
  // passes.
  std::atomic<bool> stopRequested{false};
};

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {}
RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
  static RunLoop* loop = new RunLoop();  // never destroyed: tasks may post at exit
  return *loop;
}

Clock& RunLoop::clock() const {
  return *impl_->clock;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
  // A null clock puts back the system clock.
  if (!clock) return useSystemClock();
  impl_->manual = dynamic_cast<ManualClock*>(clock.get()) != nullptr;
  impl_->clock = std::move(clock);
}

void RunLoop::useSystemClock() {
  impl_->clock = std::make_shared<SystemClock>();
  impl_->manual = false;
}

void MainQueue::async(std::function<void()> task) {
  RunLoop& loop = RunLoop::main();
  {
    // The lock covers only the push: wakeUp takes the same non-recursive mutex, so calling it
    // while holding the lock would deadlock.
    std::lock_guard lock(loop.impl_->mutex);
    loop.impl_->tasks.push_back(std::move(task));
  }
  loop.wakeUp();
}

std::size_t MainQueue::pendingCount() {
  RunLoop& loop = RunLoop::main();
  std::lock_guard lock(loop.impl_->mutex);
  return loop.impl_->tasks.size();
}

// Each task is popped under the lock and run with the lock released, so a task can post more (they
// run in this same call) and other threads can post meanwhile. An empty function is skipped but
// still counted.
std::size_t RunLoop::runPending() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(impl_->mutex);
      if (impl_->tasks.empty()) return ran;
      task = std::move(impl_->tasks.front());
      impl_->tasks.pop_front();
    }
    if (task) task();
    ++ran;
  }
}

void RunLoop::wakeUp() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->woken = true;
  }
  // Also wakes the window system, so a loop blocked in waitForWindowSystemEvent returns as well as
  // one waiting on the condition variable.
  impl_->wake.notify_all();
  Window::wakeWindowSystem();
}

void RunLoop::addTimer(std::shared_ptr<Timer> timer) {
  // Null or already invalid timers are ignored, and a timer already in the list is not added
  // twice.
  if (!timer || !timer->isValid()) return;
  if (std::find(impl_->timers.begin(), impl_->timers.end(), timer) == impl_->timers.end())
    impl_->timers.push_back(std::move(timer));
}

double RunLoop::nextDeadline() const {
  double next = std::numeric_limits<double>::infinity();
  for (auto& t : impl_->timers)
    if (t->isValid()) next = std::min(next, t->fireDate());
  next = std::min(next, Animation::nextStepTime());
  return next;
}

bool RunLoop::runOnce(double timeout) {
  double now = this->now();
  // A negative timeout counts as 0. For example, at now 10 with a timeout of 1 and a timer due at
  // 10.25, the deadline is 10.25.
  const double deadline = std::min(now + std::max(0.0, timeout), nextDeadline());
  bool waitable;
  {
    std::lock_guard lock(impl_->mutex);
    waitable = impl_->tasks.empty() && !impl_->woken;
  }
  if (waitable && deadline > now) {
    if (impl_->manual) {
      // A stepped clock does not sleep: it moves to the deadline.
      if (std::isfinite(deadline)) static_cast<ManualClock&>(*impl_->clock).set(deadline);
    } else if (!Window::waitForWindowSystemEvent(deadline - now)) {
      std::unique_lock lock(impl_->mutex);
      // Capped at a day so that an infinite deadline (no timers or animations) still gives a
      // finite wait_for duration.
      const double seconds = std::min(deadline - now, 86400.0);
      impl_->wake.wait_for(lock, std::chrono::duration<double>(seconds),
                           [this] { return impl_->woken || !impl_->tasks.empty(); });
    }
  }
  {
    std::lock_guard lock(impl_->mutex);
    // A wakeUp that arrives after this point sets the flag again, so the next pass does not sleep
    // through it.
    impl_->woken = false;
  }
  // Tasks run both before and after window events, so tasks posted by event handlers run within
  // the same pass.
  bool ran = runPending() > 0;
  if (Window::processWindowSystemEvents()) ran = true;
  ran = runPending() > 0 || ran;
  // Read again: a manual clock was just moved to the deadline, and system time passed during the
  // wait.
  now = this->now();
  // Timers due now, in fire-date order; timers added while firing wait for
  // the next pass.
  auto due = impl_->timers;
  // Timers with equal fire dates keep the order in which they were added.
  std::stable_sort(due.begin(), due.end(),
                   [](const auto& a, const auto& b) { return a->fireDate() < b->fireDate(); });
  for (auto& t : due) {
    // Validity is checked again because firing an earlier timer may have invalidated this one.
    if (!t->isValid() || t->fireDate() > now) continue;
    ran = true;
    t->fire();
    if (t->isValid() && t->repeats()) {
      // Missed firings are skipped rather than caught up. With interval 1, fire date 5 and now
      // 7.5: 6 ≤ 7.5, so the next fire date becomes 8.5.
      double next = t->fireDate() + t->interval_;
      if (next <= now) next = now + t->interval_;
      t->fireDate_ = next;
    }
  }
  // Invalid timers, whether invalidated while firing or earlier, leave the list only here.
  impl_->timers.erase(std::remove_if(impl_->timers.begin(), impl_->timers.end(),
                                     [](const auto& t) { return !t->isValid(); }),
                      impl_->timers.end());
  Animation::step(now);
  Window::displayAllIfNeeded();
  return ran;
}

void RunLoop::runUntil(double deadline) {
  running_ = true;
  impl_->stopRequested = false;
  while (!impl_->stopRequested && now() < deadline) runOnce(deadline - now());
  running_ = false;
}

void RunLoop::run() {
  running_ = true;
  impl_->stopRequested = false;
  while (!impl_->stopRequested) runOnce(1.0);
  running_ = false;
}

// The flag is set before the wake so that the pass the wake ends sees it and the loop returns.
void RunLoop::stop() {
  impl_->stopRequested = true;
  wakeUp();
}

}  // namespace ui
