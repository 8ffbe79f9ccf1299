/*
 * Keeps one process-wide task deque behind one mutex, both function-local statics made on first
 * use; async appends under the lock and runPending takes tasks from the front.
 */
#include "platform/ui/MainQueue.h"

#include <deque>
#include <mutex>

namespace ui {
namespace {

std::mutex& queueMutex() {
  static std::mutex m;
  return m;
}

std::deque<std::function<void()>>& queue() {
  static std::deque<std::function<void()>> q;
  return q;
}

}  // namespace

void MainQueue::async(std::function<void()> task) {
  std::lock_guard lock(queueMutex());
  queue().push_back(std::move(task));
}

std::size_t MainQueue::pendingCount() {
  std::lock_guard lock(queueMutex());
  return queue().size();
}

RunLoop& RunLoop::main() {
  static RunLoop loop;
  return loop;
}

std::size_t RunLoop::runPending() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(queueMutex());
      if (queue().empty()) return ran;
      task = std::move(queue().front());
      queue().pop_front();
    }
    // Runs outside the lock, so a task may call async itself; tasks it schedules run in this same
    // drain.
    if (task) task();
    ++ran;
  }
}

}  // namespace ui
