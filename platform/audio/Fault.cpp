/*
 * Keeps one armed slot per fault point behind a mutex. An atomic count lets check return without
 * locking when nothing is armed.
 */
#include "platform/audio/Fault.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>

namespace au::fault {
namespace {

struct Armed {
  std::optional<Error> error;
  int skip = 0;
};

constexpr std::size_t kPoints = 4;
std::mutex mutex;
std::array<Armed, kPoints> armed;
std::atomic<int> armedCount{0};  // fast path: nothing armed

}  // namespace

void arm(Point point, const Error& error, int skip) {
  std::lock_guard lock(mutex);
  auto& a = armed[static_cast<std::size_t>(point)];
  // Counts only newly armed slots, so re-arming a point replaces its error and skip without
  // counting it twice.
  if (!a.error) armedCount.fetch_add(1, std::memory_order_relaxed);
  a.error = error;
  a.skip = skip;
}

void disarmAll() {
  std::lock_guard lock(mutex);
  for (auto& a : armed) a = Armed{};
  armedCount.store(0, std::memory_order_relaxed);
}

void check(Point point) {
  if (armedCount.load(std::memory_order_relaxed) == 0) return;
  std::optional<Error> fire;
  {
    std::lock_guard lock(mutex);
    auto& a = armed[static_cast<std::size_t>(point)];
    if (!a.error) return;
    if (a.skip > 0) {
      --a.skip;
      return;
    }
    // The error is taken and the slot cleared under the lock, then thrown after unlocking, so each
    // arming fires once.
    fire = std::move(a.error);
    a.error.reset();
    armedCount.fetch_sub(1, std::memory_order_relaxed);
  }
  throw *fire;
}

}  // namespace au::fault
