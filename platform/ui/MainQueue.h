#pragma once
// The main queue and the main run loop. Any thread may schedule a task on the
// main queue; the main run loop runs the tasks on the thread that drives it,
// one at a time, in the order they were scheduled. Nothing runs until the run
// loop is driven, which keeps tests deterministic.

#include <cstddef>
#include <functional>

namespace ui {

class MainQueue {
 public:
  // [any thread] Schedules `task` to run later on the main thread.
  static void async(std::function<void()> task);
  // [any thread] Tasks scheduled and not yet run.
  static std::size_t pendingCount();
};

class RunLoop {
 public:
  static RunLoop& main();
  // [main thread] Runs queued tasks, including those that they schedule, until
  // none is left; answers how many ran.
  std::size_t runPending();

 private:
  RunLoop() = default;
};

}  // namespace ui
