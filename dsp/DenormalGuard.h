#pragma once
// Flushes subnormal results and operands to zero for the guard's lifetime
// and restores the previous floating-point mode afterwards. A filter tail
// decaying into subnormal numbers otherwise runs many times slower.

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

class DenormalGuard {
 public:
#if defined(__SSE__)
  DenormalGuard() noexcept : saved_(_mm_getcsr()) {
    _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
  }
  ~DenormalGuard() {
    _mm_setcsr(saved_);
  }
#else
  DenormalGuard() noexcept = default;
#endif
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

 private:
#if defined(__SSE__)
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned saved_;
#endif
};
