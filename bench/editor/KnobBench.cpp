// The knob's costs as the editor meets them: a relayout (both pictures drawn
// anew at the knob's size and pixel density) and a full redraw of the
// editor-sized window holding six knobs.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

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
// its landscape layout puts them (pictures already in their layers), at the
// window's pixel scale (argument: 1 or 2).
void BM_SixKnobWindowRedraw(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  setenv("WOB_UI_SCALE", std::to_string(scale).c_str(), 1);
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
  for (int i = 0; i < 6; ++i) {
    root->addSubview(makeKnob({xs[i % 3], ys[i / 3], 92, 92}, labels[i], 0.15f * i + 0.1f));
  }
  window->setContentView(root);
  window->makeKeyAndOrderFront();
  benchmark::DoNotOptimize(window->snapshot().width());  // first layout
  for (auto _ : state) {
    gfx::Bitmap frame = window->snapshot();
    benchmark::DoNotOptimize(frame.surface());
  }
  state.counters["pixels"] = static_cast<double>(window->snapshot().width()) *
                             static_cast<double>(window->snapshot().height());
  window->close();
  unsetenv("WOB_UI_SCALE");
}
BENCHMARK(BM_SixKnobWindowRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
