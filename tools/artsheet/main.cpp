// artsheet: writes a sheet of KnobsStyleKit's pictures to a PNG file, for
// looking at the artwork as a whole.
//
//   artsheet OUT.png [KNOB SWITCH [SCALE]]
//       the wordmark, the six knobs (label under the cap) KNOB points wide,
//       the six switches (face and label) SWITCH points high, SCALE pixels
//       per point; defaults 120, 32 and 2
//   artsheet --pixels OUT.png KNOB SWITCH ZOOM
//       the knobs and switches rendered at one pixel per point, each pixel
//       then shown as a ZOOM x ZOOM square: how they look on a plain screen

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "artwork/KnobsStyleKit.h"
#include "platform/graphics/Graphics.h"

namespace {

using ImageFn = std::shared_ptr<gfx::Image> (*)(const gfx::Rect&);

const ImageFn knobLabels[] = {&KnobsStyleKit::imageOfBite,  &KnobsStyleKit::imageOfCurve,
                              &KnobsStyleKit::imageOfHaze,  &KnobsStyleKit::imageOfHeft,
                              &KnobsStyleKit::imageOfScrub, &KnobsStyleKit::imageOfTilt};
const ImageFn switchLabels[] = {&KnobsStyleKit::imageOfHarsh, &KnobsStyleKit::imageOfNumb,
                                &KnobsStyleKit::imageOfTangy, &KnobsStyleKit::imageOfCheap,
                                &KnobsStyleKit::imageOfDizzy, &KnobsStyleKit::imageOfSync};

void fillRect(const gfx::Rect& r, const gfx::Color& c) {
  gfx::Path p;
  p.moveTo({r.minX(), r.minY()});
  p.lineTo({r.maxX(), r.minY()});
  p.lineTo({r.maxX(), r.maxY()});
  p.lineTo({r.minX(), r.maxY()});
  p.closePath();
  c.setFill();
  p.fill();
}

void drawImage(gfx::Context& cx, ImageFn f, double x, double y, double w, double h) {
  f(gfx::Rect{0, 0, w, h})->draw(cx, gfx::Rect{x, y, w, h});
}

struct Layout {
  double knob, sw, gap, width, height, knobsY, switchesY;
};

Layout layout(double knob, double sw, bool wordmark) {
  Layout l{knob, sw, 10, 0, 0, 0, 0};
  const double knobsW = 6 * knob + 5 * l.gap;
  const double switchesW = 6 * (sw * 3.5) + 5 * l.gap;  // face r, label 2.5 r
  l.width = std::max(knobsW, switchesW) + 2 * l.gap;
  l.knobsY = l.gap + (wordmark ? 60 + l.gap : 0);
  l.switchesY = l.knobsY + knob + l.gap;
  l.height = l.switchesY + sw + l.gap;
  return l;
}

// The knobs and switches (and the wordmark) in user space of points.
void drawSheet(gfx::Context& cx, const Layout& l, bool wordmark) {
  fillRect({0, 0, l.width, l.height}, gfx::Color::rgba(0.93, 0.92, 0.89, 1));
  if (wordmark)
    drawImage(cx, &KnobsStyleKit::imageOfWobFooter, (l.width - 384) / 2, l.gap, 384, 60);
  for (int i = 0; i < 6; ++i) {
    const double x = l.gap + i * (l.knob + l.gap);
    drawImage(cx, knobLabels[i], x, l.knobsY, l.knob, l.knob);
    drawImage(cx, &KnobsStyleKit::imageOfNeoOverlay, x, l.knobsY, l.knob, l.knob);
  }
  for (int i = 0; i < 6; ++i) {
    const double x = l.gap + i * (l.sw * 3.5 + l.gap);
    drawImage(cx, i % 2 ? &KnobsStyleKit::imageOfRadioOn : &KnobsStyleKit::imageOfRadioOff, x,
              l.switchesY, l.sw, l.sw);
    drawImage(cx, switchLabels[i], x + l.sw, l.switchesY, 2.5 * l.sw, l.sw);
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: artsheet OUT.png [KNOB SWITCH [SCALE]]\n"
               "       artsheet --pixels OUT.png KNOB SWITCH ZOOM\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const bool pixels = std::string(argv[1]) == "--pixels";
  if (pixels && argc != 6) return usage();
  const char* out = argv[pixels ? 2 : 1];
  const int first = pixels ? 3 : 2;
  const double knob = argc > first ? std::atof(argv[first]) : 120;
  const double sw = argc > first + 1 ? std::atof(argv[first + 1]) : 32;
  const double scale = argc > first + 2 ? std::atof(argv[first + 2]) : 2;
  if (!(knob > 0) || !(sw > 0) || !(scale > 0)) return usage();

  const Layout l = layout(knob, sw, !pixels);
  gfx::Bitmap sheet(static_cast<int>(l.width * (pixels ? 1 : scale) + 0.5),
                    static_cast<int>(l.height * (pixels ? 1 : scale) + 0.5));
  {
    gfx::CairoContext cx(sheet, pixels ? 1 : scale);
    gfx::ContextScope scope(&cx);
    drawSheet(cx, l, !pixels);
  }
  if (!pixels) return sheet.writePNG(out) ? 0 : 1;

  // Each pixel of the plain rendering as a square.
  gfx::Bitmap zoomed(static_cast<int>(sheet.width() * scale),
                     static_cast<int>(sheet.height() * scale));
  gfx::CairoContext cx(zoomed, 1);
  gfx::ContextScope scope(&cx);
  for (int y = 0; y < sheet.height(); ++y)
    for (int x = 0; x < sheet.width(); ++x) {
      const gfx::Bitmap::Pixel p = sheet.pixel(x, y);
      const double a = p.a ? p.a / 255.0 : 1;
      fillRect({x * scale, y * scale, scale, scale},
               gfx::Color::rgba(p.r / 255.0 / a, p.g / 255.0 / a, p.b / 255.0 / a, 1));
    }
  return zoomed.writePNG(out) ? 0 : 1;
}
