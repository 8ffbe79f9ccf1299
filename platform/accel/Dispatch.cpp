#include "platform/accel/Dispatch.h"

namespace accel {

bool machineHasAvx2() noexcept {
#if defined(__x86_64__)
  // A function-local static rather than an ifunc resolver: sanitizer
  // runtimes cannot run a resolver that early.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

std::atomic<bool> detail::wide{machineHasAvx2()};

void setWideInstructions(bool enabled) noexcept {
  detail::wide.store(enabled && machineHasAvx2(), std::memory_order_relaxed);
}

}  // namespace accel
