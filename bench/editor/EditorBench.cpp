// The editor's layout pass and a full redraw of its view at pixel scale 2:
// what each step of a live resize costs. A layout renders both pictures of
// every knob anew; a redraw draws every view, the switch faces and words
// included, as a window's drawing pass does.

#include <benchmark/benchmark.h>

#include <memory>

#include "editor/WobblitudeAUViewControllerMac.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/View.h"
#include "platform/ui/detail/Drawing.h"

namespace {

const au::ComponentDescription kDescription{au::kTypeEffect, au::fourCC("wobl"), au::fourCC("Wobb"),
                                            0, 0};
constexpr double kScale = 2.0;

// An editor with its unit and view, sized and laid out at scale 2.
std::shared_ptr<WobblitudeAUViewControllerMac> makeEditor(double width, double height) {
  auto editor = std::make_shared<WobblitudeAUViewControllerMac>();
  editor->createAudioUnit(kDescription);
  editor->view()->setFrameSize({width, height});
  ui::RunLoop::main().runPending();
  ui::snapshot(*editor->view(), kScale);
  return editor;
}

// The drawing pass over the view tree into a new bitmap, without layout.
gfx::Bitmap draw(ui::View& view) {
  const gfx::Rect b = view.bounds();
  auto image = gfx::Image::make({b.width(), b.height()}, true, [&view, b](const gfx::Rect&) {
    gfx::Context* context = gfx::Context::current();
    if (!context) return false;
    ui::detail::TopDown topDown(*context, view.isFlipped(), b.height());
    ui::detail::drawViewContent(view, *context);
    return true;
  });
  return gfx::Bitmap::of(*image, kScale);
}

void BM_LayoutControls(benchmark::State& state) {
  auto editor =
      makeEditor(static_cast<double>(state.range(0)), static_cast<double>(state.range(1)));
  ui::setHeadlessBackingScaleFactor(kScale);
  for (auto _ : state) {
    editor->layoutControls();
    benchmark::DoNotOptimize(editor->biteKnob()->overlayLayer()->contents());
  }
  state.counters["knob_px"] = editor->biteKnob()->overlayLayer()->contents()->width();
  ui::setHeadlessBackingScaleFactor(1.0);
}
BENCHMARK(BM_LayoutControls)->Args({400, 230})->Args({800, 460})->Unit(benchmark::kMillisecond);

void BM_Redraw(benchmark::State& state) {
  auto editor =
      makeEditor(static_cast<double>(state.range(0)), static_cast<double>(state.range(1)));
  int width = 0;
  for (auto _ : state) {
    gfx::Bitmap bitmap = draw(*editor->view());
    width = bitmap.width();
    benchmark::DoNotOptimize(bitmap.surface());
  }
  state.counters["px_wide"] = width;
}
BENCHMARK(BM_Redraw)->Args({400, 230})->Args({800, 460})->Unit(benchmark::kMillisecond);

// One step of a live resize: a new size, the layout pass it causes, a redraw.
void BM_ResizeStep(benchmark::State& state) {
  auto editor = makeEditor(400, 230);
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    editor->view()->setFrameSize({wide ? 401.0 : 400.0, 230});
    gfx::Bitmap bitmap = ui::snapshot(*editor->view(), kScale);
    benchmark::DoNotOptimize(bitmap.surface());
  }
}
BENCHMARK(BM_ResizeStep)->Unit(benchmark::kMillisecond);

}  // namespace
