// The render cycle allocates nothing: this executable counts every allocation.

#include <gtest/gtest.h>

#include <vector>

#include "tests/audiounit/AllocationHook.h"
#include "tests/audiounit/UnitTestSupport.h"
#include "tests/support/RenderBuffers.h"

TEST(Realtime, RenderCyclesAllocateNothing) {
  UnitWithKernel u;
  constexpr uint32_t kFrames = 512;
  u.unit->setMaximumFramesToRender(kFrames);
  // Every cycle reports 128 bpm, so the tempo path runs in each cycle.
  u.unit->setMusicalContextBlock([](double* bpm, double*, int64_t*, double*, int64_t*, double*) {
    *bpm = 128;
    return true;
  });
  u.param(13)->setValue(1.0f);  // sync on: events re-time the delays from tempo divisions
  u.unit->allocateRenderResources();
  const au::RenderBlock render = u.unit->renderBlock();
  const au::PullInputBlock pull = [](au::RenderActionFlags*, const au::TimeStamp*, uint32_t,
                                     int64_t, au::BufferList*) { return au::status::ok; };
  StereoRenderBuffers buffers(kFrames, 0.1f);
  // Three events chained through next, for addresses 3, 4 and 8; the zeroed next of the last event
  // ends the chain.
  au::RenderEvent events[3]{};
  for (int i = 0; i < 3; ++i) {
    events[i].parameter.eventType = au::RenderEventType::parameter;
    events[i].parameter.parameterAddress = static_cast<uint64_t>(i == 2 ? 8 : 3 + i);
    if (i < 2) events[i].parameter.next = &events[i + 1];
  }

  // Counting starts only after all setup, so just the render cycles are measured.
  const long before = allocation_hook::count();
  for (int cycle = 0; cycle < 200; ++cycle) {
    // Values step through 0, 1/3, 2/3 and 1, so each cycle changes the knobs and moves switch 8
    // across one half.
    for (auto& e : events) e.parameter.value = static_cast<float>(cycle % 4) / 3.0f;
    au::BufferList list = buffers.list(cycle % 2);
    au::RenderActionFlags flags = 0;
    au::TimeStamp ts;
    ASSERT_EQ(render(&flags, &ts, kFrames, 0, &list, events, &pull), 0);
  }
  EXPECT_EQ(allocation_hook::count() - before, 0);
}
