#include "platform/accel/Dispatch.h"

#include <atomic>

namespace accel {
namespace {

// Written by tests, read by every dispatched call; each value stands alone.
std::atomic<bool> enabled{true};

}  // namespace

bool machineHasAvx2() noexcept {
#if defined(__x86_64__)
  // Asked on first use rather than while the library loads: sanitizer
  // runtimes cannot run a resolver that early, and a function-local static
  // is ready whenever it is first reached.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

bool wideInstructions() noexcept {
  return enabled.load(std::memory_order_relaxed) && machineHasAvx2();
}

void setWideInstructions(bool on) noexcept {
  enabled.store(on, std::memory_order_relaxed);
}

}  // namespace accel
