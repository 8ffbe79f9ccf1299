#pragma once
// Run-time choice between two builds of one routine: one compiled for AVX2,
// one for the baseline x86-64 instruction set. Both give the same results;
// the AVX2 one runs where the machine has it, unless switched off (so the
// baseline code can be checked on any machine).

#include <atomic>

namespace accel {

// [any thread] Whether the machine has AVX2; found out once.
bool machineHasAvx2() noexcept;

namespace detail {
// True while AVX2 builds may run: set while the library loads, changed only
// by setWideInstructions. Relaxed: each reader takes one build or the other.
extern std::atomic<bool> wide;
}  // namespace detail

// [any thread] Whether AVX2 builds run now: the machine has AVX2 and they
// have not been switched off. Inline, as it is asked on every dispatched call.
inline bool wideInstructions() noexcept {
  return detail::wide.load(std::memory_order_relaxed);
}

// [any thread] Switches the AVX2 builds off, or back on where the machine has
// them. Relaxed: a call already running finishes with the build it took.
void setWideInstructions(bool enabled) noexcept;

// [any thread] The AVX2 build while wideInstructions(), else the baseline one.
template <class Fn>
Fn pick(Fn avx2, Fn baseline) noexcept {
  return wideInstructions() ? avx2 : baseline;
}

}  // namespace accel
