// process allocates nothing: every allocation in this executable is counted
// while the kernel renders.

#include "dsp/WobblitudeDSPKernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long> allocations{0};
}

// The replacements pair malloc with free themselves; GCC cannot see that
// through the inlined operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

TEST(Allocation, ProcessAndParameterChangesAllocateNothingAfterAllocate) {
  WobblitudeDSPKernel k;
  k.allocate(2, 512, 44100.0);
  std::vector<float> in(512, 0.25f), l(512), r(512);
  k.parametersChanged();
  k.process(in.data(), in.data(), l.data(), r.data(), 512);
  const long before = allocations.load();
  for (int i = 0; i < 300; ++i) {
    // Parameter events arrive on the render thread too.
    k.setHarsh(i % 7 == 0);
    k.setSync(i % 5 < 2);
    k.setTangy(i % 3 == 0);
    k.setBypass(i % 11 == 0);
    k.setHostTempo(60.0 + i);
    k.setScrub(static_cast<float>(i % 10) / 10.0f);
    k.parametersChanged();
    k.process(in.data(), in.data(), l.data(), r.data(), 1 + (i * 37) % 512);
  }
  EXPECT_EQ(allocations.load() - before, 0);
}

TEST(Allocation, TheCounterSeesAllocations) {
  const long before = allocations.load();
  auto* v = new std::vector<int>(10);
  delete v;
  EXPECT_GE(allocations.load() - before, 2);
}

}  // namespace
