// The render cycle allocates nothing: this executable counts every allocation.

#include <gtest/gtest.h>

#include <vector>

#include "tests/audiounit/AllocationHook.h"
#include "tests/audiounit/UnitTestSupport.h"

TEST(Realtime, RenderCyclesAllocateNothing) {
  UnitWithKernel u;
  constexpr uint32_t kFrames = 512;
  u.unit->setMaximumFramesToRender(kFrames);
  u.unit->setMusicalContextBlock([](double* bpm, double*, int64_t*, double*, int64_t*, double*) {
    *bpm = 128;
    return true;
  });
  u.param(13)->setValue(1.0f);  // sync on: events re-time the delays from tempo divisions
  u.unit->allocateRenderResources();
  const au::RenderBlock render = u.unit->renderBlock();
  const au::PullInputBlock pull = [](au::RenderActionFlags*, const au::TimeStamp*, uint32_t,
                                     int64_t, au::BufferList*) { return au::status::ok; };
  std::vector<float> left(kFrames, 0.1f), right(kFrames, -0.1f), interleaved(2 * kFrames, 0.2f);
  au::RenderEvent events[3]{};
  for (int i = 0; i < 3; ++i) {
    events[i].parameter.eventType = au::RenderEventType::parameter;
    events[i].parameter.parameterAddress = static_cast<uint64_t>(i == 2 ? 8 : 3 + i);
    if (i < 2) events[i].parameter.next = &events[i + 1];
  }

  const long before = allocation_hook::count();
  for (int cycle = 0; cycle < 200; ++cycle) {
    for (auto& e : events) e.parameter.value = static_cast<float>(cycle % 4) / 3.0f;
    au::BufferList list;
    if (cycle % 2) {
      list.mNumberBuffers = 1;
      list.mBuffers[0] = {2, 2 * kFrames * sizeof(float), interleaved.data()};
    } else {
      list.mNumberBuffers = 2;
      list.mBuffers[0] = {1, kFrames * sizeof(float), left.data()};
      list.mBuffers[1] = {1, kFrames * sizeof(float), right.data()};
    }
    au::RenderActionFlags flags = 0;
    au::TimeStamp ts;
    ASSERT_EQ(render(&flags, &ts, kFrames, 0, &list, events, &pull), 0);
  }
  EXPECT_EQ(allocation_hook::count() - before, 0);
}
