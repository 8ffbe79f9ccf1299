#include "tests/audiounit/AllocationHook.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
std::atomic<long> failingAllocation{-1};  // the count at which to fail; -1: none
}  // namespace

namespace allocation_hook {

long count() {
  return allocations.load();
}

void failAfter(long skip) {
  failingAllocation.store(skip < 0 ? -1 : allocations.load() + skip);
}

bool armed() {
  return failingAllocation.load() >= 0;
}

}  // namespace allocation_hook

// malloc and free pair up, which GCC cannot see through the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  const long n = allocations.fetch_add(1);
  long failing = n;
  if (failingAllocation.compare_exchange_strong(failing, -1)) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
