/*
 * Checks that ui::MainQueue tasks, whether scheduled from the main thread, from another thread or
 * from inside a running task, run only when the main run loop is driven, and in order.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ui/MainQueue.h"

TEST(MainQueue, RunsTasksInTheOrderScheduledOnlyWhenTheRunLoopIsDriven) {
  // Draining first clears anything left by earlier tests.
  ui::RunLoop::main().runPending();
  std::vector<int> order;
  ui::MainQueue::async([&] {
    order.push_back(1);
    ui::MainQueue::async([&] { order.push_back(3); });
  });
  std::thread([&] { ui::MainQueue::async([&] { order.push_back(2); }); }).join();
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(ui::MainQueue::pendingCount(), 2u);
  // The nested task 3 runs in the same call.
  EXPECT_EQ(ui::RunLoop::main().runPending(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}
