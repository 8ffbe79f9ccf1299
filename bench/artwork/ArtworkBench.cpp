// Rendering the knob cap and the switch faces through Cairo, as the editor
// does at every layout pass: make the image, render it to a bitmap.

#include <benchmark/benchmark.h>

#include "artwork/KnobsStyleKit.h"
#include "platform/graphics/Graphics.h"

namespace {

using ImageFn = std::shared_ptr<gfx::Image> (*)(const gfx::Rect&);

// Image made and rendered into a new bitmap at pixel scale 2.
void renderPicture(benchmark::State& state, ImageFn make) {
  const double side = static_cast<double>(state.range(0));
  for (auto _ : state) {
    gfx::Bitmap bitmap = gfx::Bitmap::of(*make(gfx::Rect{0, 0, side, side}), 2.0);
    benchmark::DoNotOptimize(bitmap.surface());
  }
}

void BM_Cap(benchmark::State& state) {
  renderPicture(state, &KnobsStyleKit::imageOfNeoOverlay);
}
void BM_FaceOn(benchmark::State& state) {
  renderPicture(state, &KnobsStyleKit::imageOfRadioOn);
}
void BM_FaceOff(benchmark::State& state) {
  renderPicture(state, &KnobsStyleKit::imageOfRadioOff);
}

// Only building the paths (into a recording context that keeps nothing).
class NullContext : public gfx::Context {
 protected:
  void doFill(const gfx::Path& p) override { benchmark::DoNotOptimize(p.elementCount()); }
  void doStroke(const gfx::Path&) override {}
  void doDrawBitmap(const gfx::Bitmap&, const gfx::Rect&) override {}
};

void BM_CapPathsOnly(benchmark::State& state) {
  NullContext ctx;
  gfx::ContextScope scope(&ctx);
  const double side = static_cast<double>(state.range(0));
  for (auto _ : state) KnobsStyleKit::drawNeoOverlay(gfx::Rect{0, 0, side, side});
}

// The editor at its preferred size 400 x 230: six caps at the knob size 92
// and twelve faces (six off, six on) at the switch size 18, pixel scale 2.
void BM_EditorSet(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < 6; ++i) {
      gfx::Bitmap cap = gfx::Bitmap::of(*KnobsStyleKit::imageOfNeoOverlay({0, 0, 92, 92}), 2.0);
      gfx::Bitmap off = gfx::Bitmap::of(*KnobsStyleKit::imageOfRadioOff({0, 0, 18, 18}), 2.0);
      gfx::Bitmap on = gfx::Bitmap::of(*KnobsStyleKit::imageOfRadioOn({0, 0, 18, 18}), 2.0);
      benchmark::DoNotOptimize(cap.surface());
      benchmark::DoNotOptimize(off.surface());
      benchmark::DoNotOptimize(on.surface());
    }
  }
  state.counters["per_picture"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 18,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Cap)->Arg(92)->Arg(360)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FaceOff)->Arg(18)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FaceOn)->Arg(18)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CapPathsOnly)->Arg(92)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorSet)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
