// knobview: one knob with the kit's cap turning over a still label, in a
// real window (drag to turn, double-click to reset, Escape during a drag to
// cancel it) or written to PNG.
//
//   knobview [--label NAME] [--size POINTS] [--value V] [--angle DEGREES]
//            [--png OUT.png] [--scale S] [--fallback]
//
// NAME: Bite, Curve, Haze (default), Heft, Scrub or Tilt. The knob (default
// 92 points) sits in the middle of a light panel of twice its size, with
// bounds 0...1 and reset value 0.5 as the editor makes them; --value or
// --angle sets its start. --png writes the view at S pixels per point
// (default 1) instead of opening a window; --fallback leaves the pictures
// out, showing the knob's own plain pictures. In the window every value
// change is printed.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "artwork/KnobsStyleKit.h"
#include "editor/AURotaryControl.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Layer.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using ImageFn = std::shared_ptr<gfx::Image> (*)(const gfx::Rect&);

struct Label {
  const char* name;
  ImageFn image;
};

const Label labels[] = {
    {"Bite", &KnobsStyleKit::imageOfBite},   {"Curve", &KnobsStyleKit::imageOfCurve},
    {"Haze", &KnobsStyleKit::imageOfHaze},   {"Heft", &KnobsStyleKit::imageOfHeft},
    {"Scrub", &KnobsStyleKit::imageOfScrub}, {"Tilt", &KnobsStyleKit::imageOfTilt},
};

int usage() {
  std::fprintf(stderr,
               "usage: knobview [--label NAME] [--size POINTS] [--value V] [--angle DEGREES]\n"
               "                [--png OUT.png] [--scale S] [--fallback]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const Label* label = &labels[2];
  double size = 92;
  double scale = 1;
  float value = 0.5f;
  bool hasAngle = false;
  float angle = 0;
  bool fallback = false;
  std::string png;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasNext = i + 1 < argc;
    if (arg == "--label" && hasNext) {
      const std::string name = argv[++i];
      label = nullptr;
      for (const Label& l : labels)
        if (name == l.name) label = &l;
      if (!label) return usage();
    } else if (arg == "--size" && hasNext) {
      size = std::atof(argv[++i]);
    } else if (arg == "--value" && hasNext) {
      value = static_cast<float>(std::atof(argv[++i]));
    } else if (arg == "--angle" && hasNext) {
      hasAngle = true;
      angle = static_cast<float>(std::atof(argv[++i]));
    } else if (arg == "--scale" && hasNext) {
      scale = std::atof(argv[++i]);
    } else if (arg == "--png" && hasNext) {
      png = argv[++i];
    } else if (arg == "--fallback") {
      fallback = true;
    } else {
      return usage();
    }
  }
  if (!(size > 0) || !(scale > 0)) return usage();

  // A light panel twice the knob's size with the knob in its middle.
  const double side = 2 * size;
  auto panel = ui::View::make({0, 0, side, side});
  panel->setWantsLayer(true);
  panel->layer()->setBackgroundColor(gfx::Color::rgba(0.93, 0.92, 0.89, 1));
  auto knob = std::make_shared<AURotaryControl>(gfx::Rect{size / 2, size / 2, size, size}, 0.f, 1.f,
                                                value, 0.5f);
  if (!fallback) {
    const ImageFn underlay = label->image;
    knob->setUnderlayImageProvider([underlay](gfx::Size s) {
      return underlay(gfx::Rect{0, 0, s.width, s.height});
    });
    knob->setOverlayImageProvider([](gfx::Size s) {
      return KnobsStyleKit::imageOfNeoOverlay(gfx::Rect{0, 0, s.width, s.height});
    });
  }
  if (hasAngle) knob->setAngle(angle);
  panel->addSubview(knob);

  if (!png.empty()) {
    const gfx::Bitmap picture = ui::snapshot(*panel, scale);
    if (!picture.writePNG(png)) {
      std::fprintf(stderr, "knobview: cannot write %s\n", png.c_str());
      return 1;
    }
    std::printf("%s: %dx%d pixels, value %.6f, angle %.5f\n", png.c_str(), picture.width(),
                picture.height(), static_cast<double>(knob->value()),
                static_cast<double>(knob->angle()));
    return 0;
  }

  knob->setOnValueChanged([&knob] {
    std::printf("value %.6f angle %.5f\n", static_cast<double>(knob->value()),
                static_cast<double>(knob->angle()));
    std::fflush(stdout);
  });
  auto window =
      ui::Window::make({0, 0, side, side}, ui::WindowStyleMaskTitled | ui::WindowStyleMaskClosable);
  window->setTitle(std::string("knobview: ") + label->name);
  window->setContentView(panel);
  window->center();
  window->makeKeyAndOrderFront();
  ui::Window::addCloseObserver([](ui::Window&) { ui::RunLoop::main().stop(); });
  ui::RunLoop::main().run();
  return 0;
}
