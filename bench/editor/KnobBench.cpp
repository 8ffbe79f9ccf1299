// The knob's costs as the editor meets them: a relayout (both pictures drawn
// anew at the knob's size and pixel density) and a full redraw of the
// editor-sized window holding six knobs.

#include <benchmark/benchmark.h>

#include <memory>

#include "artwork/KnobsStyleKit.h"
#include "editor/AURotaryControl.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using ImageFn = std::shared_ptr<gfx::Image> (*)(const gfx::Rect&);

std::shared_ptr<AURotaryControl> makeKnob(const gfx::Rect& frame, ImageFn label, float value) {
  auto knob = std::make_shared<AURotaryControl>(frame, 0.f, 1.f, value, 0.5f);
  knob->setUnderlayImageProvider([label](gfx::Size s) {
    return label(gfx::Rect{0, 0, s.width, s.height});
  });
  knob->setOverlayImageProvider([](gfx::Size s) {
    return KnobsStyleKit::imageOfNeoOverlay(gfx::Rect{0, 0, s.width, s.height});
  });
  return knob;
}

// One layout pass of a 92-point knob outside a window at pixel scale 2:
// the label and the cap are rendered anew into the two layers.
void BM_KnobRelayout92At2x(benchmark::State& state) {
  ui::setHeadlessBackingScaleFactor(2);
  auto knob = makeKnob({0, 0, 92, 92}, &KnobsStyleKit::imageOfHaze, 0.3f);
  for (auto _ : state) {
    knob->setNeedsLayout(true);
    knob->layoutSubtreeIfNeeded();
    benchmark::DoNotOptimize(knob->overlayLayer()->contents().get());
  }
  ui::setHeadlessBackingScaleFactor(1);
}
BENCHMARK(BM_KnobRelayout92At2x)->Unit(benchmark::kMillisecond);

// A full redraw of a 400 x 230 window holding the editor's six knobs where
// its landscape layout puts them, pictures already in their layers, at pixel
// scale 1 or 2 (the argument). The window is headless: this is the drawing
// pass into the window's bitmap, without the copy to the screen.
void BM_SixKnobWindowRedraw(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  ui::Window::setHeadless(true);
  auto window = ui::Window::make({0, 0, 400, 230}, ui::WindowStyleMaskTitled);
  auto root = ui::View::make({0, 0, 400, 230});
  root->setWantsLayer(true);
  root->layer()->setBackgroundColor(gfx::Color::white());
  const ImageFn labels[] = {&KnobsStyleKit::imageOfBite,  &KnobsStyleKit::imageOfCurve,
                            &KnobsStyleKit::imageOfHaze,  &KnobsStyleKit::imageOfHeft,
                            &KnobsStyleKit::imageOfScrub, &KnobsStyleKit::imageOfTilt};
  const double xs[] = {10.6, 113.2, 215.8};
  const double ys[] = {118.8, 13.2};
  std::shared_ptr<AURotaryControl> last;
  for (int i = 0; i < 6; ++i) {
    last =
        makeKnob({xs[i % 3], ys[i / 3], 92, 92}, labels[i], 0.15f * static_cast<float>(i) + 0.1f);
    root->addSubview(last);
  }
  // Pictures rendered at the drawing's pixel scale, as a window of that
  // scale has them.
  ui::setHeadlessBackingScaleFactor(scale);
  root->layoutSubtreeIfNeeded();
  ui::setHeadlessBackingScaleFactor(1);
  window->setContentView(root);
  window->makeKeyAndOrderFront();
  for (auto _ : state) {
    gfx::Bitmap frame = ui::snapshot(*root, scale);
    benchmark::DoNotOptimize(frame.surface());
  }
  const gfx::Bitmap frame = ui::snapshot(*root, scale);
  state.counters["pixels"] = frame.width() * frame.height();
  state.counters["cap_px"] = last->overlayLayer()->contents()->width();
  window->close();
}
BENCHMARK(BM_SixKnobWindowRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
