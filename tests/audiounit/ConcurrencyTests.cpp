// Writes through the tree, presets, restored state and user tempos on one
// thread while another renders: run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "tests/audiounit/UnitTestSupport.h"
#include "tests/support/RenderBuffers.h"

TEST(Concurrency, WritingWhileRenderingIsRaceFreeAndTheOutputStaysFinite) {
  UnitWithKernel u;
  constexpr uint32_t kFrames = 256;
  u.unit->setMaximumFramesToRender(kFrames);
  std::atomic<int> cycle{0};
  u.unit->setMusicalContextBlock(
      [&cycle](double* bpm, double*, int64_t*, double*, int64_t*, double*) {
        *bpm = 90.0 + (cycle.load(std::memory_order_relaxed) % 7) * 10.0;
        return cycle.load(std::memory_order_relaxed) % 3 == 0;  // host tempo every third cycle
      });
  u.unit->allocateRenderResources();
  const au::RenderBlock render = u.unit->renderBlock();

  std::atomic<bool> writing{true};
  std::thread writer([&] {
    const auto presets = u.unit->factoryPresets();
    const auto saved = u.unit->fullStateForDocument();
    auto tree = u.unit->parameterTree();
    // Keep writing until both sides have done a good share of work together.
    for (int i = 0; i < 400 || cycle.load(std::memory_order_relaxed) < 200; ++i) {
      // Presets are cycled round-robin, so every factory preset is applied while rendering runs.
      u.unit->setCurrentPreset(presets[i % presets.size()]);
      tree->parameterWithAddress(13)->setValue(i % 2 ? 1.0f : 0.0f);  // sync
      tree->parameterWithAddress(8)->setValue(i % 3 ? 1.0f : 0.0f);   // harsh
      // Addresses 0 to 5 get values 0.0 to 1.0 in tenths.
      tree->parameterWithAddress(i % 6)->setValue(static_cast<float>(i % 11) / 10.0f);
      // User tempos run from 60 to 259, all inside the 20 to 300 clamp.
      u.unit->setUserTempo(60.0 + i % 200);
      u.unit->setShouldBypassEffect(i % 17 == 0);
      // Every tenth pass restores the state saved before the loop began.
      if (i % 10 == 0) u.unit->setFullStateForDocument(saved);
      (void)u.unit->fullStateForDocument();
      (void)u.unit->tempoSource();
    }
    // The render loop below runs until this flag is cleared, so rendering lasts exactly as long as
    // the writing.
    writing = false;
  });

  StereoRenderBuffers buffers(kFrames);
  const au::PullInputBlock pull = [](au::RenderActionFlags*, const au::TimeStamp*, uint32_t frames,
                                     int64_t, au::BufferList* io) {
    for (uint32_t b = 0; b < io->mNumberBuffers; ++b) {
      auto* d = static_cast<float*>(io->mBuffers[b].mData);
      for (uint32_t i = 0; i < frames * io->mBuffers[b].mNumberChannels; ++i)
        d[i] = std::sin(0.01f * static_cast<float>(i));
    }
    return au::status::ok;
  };
  bool finite = true;
  int cycles = 0;
  while (writing) {
    au::RenderEvent event{};
    event.parameter.eventType = au::RenderEventType::parameter;
    // Addresses cycle through 0 to 13, with values 0, 0.25, 0.5, 0.75 and 1 as render-time events.
    event.parameter.parameterAddress = static_cast<uint64_t>(cycles % 14);
    event.parameter.value = static_cast<float>(cycles % 5) / 4.0f;
    au::BufferList list = buffers.list(cycles % 2);
    au::RenderActionFlags flags = 0;
    au::TimeStamp ts;
    ASSERT_EQ(render(&flags, &ts, kFrames, 0, &list, &event, &pull), 0);
    for (uint32_t b = 0; b < list.mNumberBuffers; ++b) {
      const auto* d = static_cast<const float*>(list.mBuffers[b].mData);
      // The count is taken from the byte size, so every float of each buffer is checked, whatever
      // its channel count.
      for (uint32_t i = 0; i < list.mBuffers[b].mDataByteSize / sizeof(float); ++i)
        finite = finite && std::isfinite(d[i]);
    }
    // This counter only paces the writer and the context block, so relaxed ordering is enough.
    cycle.fetch_add(1, std::memory_order_relaxed);
    ++cycles;
  }
  writer.join();
  EXPECT_TRUE(finite);
}
