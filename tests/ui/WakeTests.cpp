#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ui/UI.h"

// The loop waits up to a minute; the task from the other thread must end the
// wait at once. (The bound is generous: a failure means the wake-up was lost.)
TEST(RunLoop, ATaskPostedFromAnotherThreadWakesAWaitingLoop) {
  auto& loop = ui::RunLoop::main();
  loop.runPending();
  std::atomic<bool> ran{false};
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ui::MainQueue::async([&] { ran = true; });
  });
  const auto start = std::chrono::steady_clock::now();
  while (!ran && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    loop.runOnce(60.0);
  const auto waited = std::chrono::steady_clock::now() - start;
  poster.join();
  EXPECT_TRUE(ran);
  EXPECT_LT(waited, std::chrono::seconds(20));
}

TEST(RunLoop, StopFromAnotherThreadEndsRun) {
  auto& loop = ui::RunLoop::main();
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ui::MainQueue::async([&] { loop.stop(); });
  });
  loop.run();
  stopper.join();
  EXPECT_FALSE(loop.isRunning());
}
