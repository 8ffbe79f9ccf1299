// The editor on a stepped main run loop moves knobs, clicks switches and types
// tempos while another thread renders with a host tempo: run under
// ThreadSanitizer.

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/editor/EditorTestSupport.h"

using edtest::EditorFixture;

namespace {

using EditorConcurrency = EditorFixture;

}  // namespace

TEST_F(EditorConcurrency, DrivingTheEditorWhileRenderingIsRaceFree) {
  auto unit = connect();
  show();
  // Sync on, so that the rate labels read the tempo as the knobs move.
  editor->syncButton()->performClick();

  constexpr uint32_t kFrames = 256;
  unit->setMaximumFramesToRender(kFrames);
  std::atomic<int> cycle{0};
  unit->setMusicalContextBlock(
      [&cycle](double* bpm, double*, int64_t*, double*, int64_t*, double*) {
        const int c = cycle.load(std::memory_order_relaxed);
        *bpm = 80.0 + (c % 9) * 10.0;
        return c % 4 == 0;  // the host reports a tempo every fourth cycle
      });
  unit->allocateRenderResources();
  const au::RenderBlock render = unit->renderBlock();

  std::atomic<bool> editing{true};
  std::atomic<bool> finite{true};
  std::thread renderer([&] {
    std::vector<float> left(kFrames), right(kFrames);
    const au::PullInputBlock pull = [](au::RenderActionFlags*, const au::TimeStamp*,
                                       uint32_t frames, int64_t, au::BufferList* io) {
      for (uint32_t b = 0; b < io->mNumberBuffers; ++b) {
        auto* d = static_cast<float*>(io->mBuffers[b].mData);
        for (uint32_t i = 0; i < frames; ++i) d[i] = 0.5f * std::sin(0.02f * static_cast<float>(i));
      }
      return au::status::ok;
    };
    au::TimeStamp ts;
    while (editing.load(std::memory_order_relaxed) || cycle.load() < 50) {
      au::BufferList list;
      list.mNumberBuffers = 2;
      list.mBuffers[0] = {1, kFrames * sizeof(float), left.data()};
      list.mBuffers[1] = {1, kFrames * sizeof(float), right.data()};
      au::RenderActionFlags flags = 0;
      if (render(&flags, &ts, kFrames, 0, &list, nullptr, &pull) != 0) finite = false;
      for (uint32_t i = 0; i < kFrames; ++i)
        if (!std::isfinite(left[i]) || !std::isfinite(right[i])) finite = false;
      ts.mSampleTime += kFrames;
      cycle.fetch_add(1, std::memory_order_relaxed);
    }
  });

  const char* tempos[] = {"140", "96.5", "nan", "1e3", " 72 ", "fast"};
  for (int i = 0; i < 120; ++i) {
    // A drag step of a knob, as the knob reports it.
    const auto& knob = editor->knobAt(static_cast<uint64_t>(i % 6));
    if (knob->onDragBegan()) knob->onDragBegan()();
    knob->setValue(static_cast<float>((i * 7) % 11) / 10.0f);
    if (knob->onDragEnded()) knob->onDragEnded()();
    // A switch click.
    editor->switchFor(8 + static_cast<uint64_t>(i % 5))->performClick();
    // A typed tempo.
    if (i % 10 == 0) {
      editor->bpmDoubleClicked();
      editor->bpmField()->setStringValue(tempos[(i / 10) % 6]);
      editor->controlTextDidEndEditing(
          {ui::ControlTextDidEndEditingNotification, editor->bpmField().get()});
    }
    // The main queue, the polling timer and the fades.
    ui::RunLoop::main().runFor(0.05);
  }
  editing = false;
  renderer.join();
  unit->deallocateRenderResources();
  EXPECT_TRUE(finite);
  run();
  // The controls show the tree's values at the end.
  for (uint64_t i = 0; i < 6; ++i) EXPECT_EQ(editor->knobAt(i)->value(), param(i)->value()) << i;
}
