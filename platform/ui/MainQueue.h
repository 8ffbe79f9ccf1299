#pragma once
// The main queue. Any thread may schedule a task on it; the main run loop
// (RunLoop.h) runs the tasks on the thread that drives it, one at a time, in
// the order they were scheduled. Nothing runs until the run loop is driven,
// which keeps tests deterministic. Scheduling wakes a waiting run loop.

#include <cstddef>
#include <functional>

#include "platform/ui/RunLoop.h"

namespace ui {

class MainQueue {
 public:
  // [any thread] Schedules `task` to run later on the main thread.
  static void async(std::function<void()> task);
  // [any thread] Tasks scheduled and not yet run.
  static std::size_t pendingCount();
};

}  // namespace ui
