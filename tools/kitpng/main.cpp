// kitpng: writes pictures of KnobsStyleKit to PNG files, for looking at them.
//
//   kitpng [--magnify N] [--background RRGGBB] NAME WIDTH HEIGHT [SCALE] OUT.png
//       one picture, rendered as its image at (0, 0, WIDTH, HEIGHT), SCALE
//       pixels per point (default 1), on a transparent background (or the
//       colour given); --magnify blows every pixel up to N x N, to look
//       closely at small renderings
//   kitpng --sheet OUT.png SCALE NAME:WxH [NAME:WxH ...]
//       several pictures side by side on a grey background, each framed by a
//       thin line at its image's edge
//   kitpng --list
//       the names
//
// NAME is the X of imageOfX: RadioOff, RadioOn, NeoOverlay, NeoUnderlay,
// Bite ... Tilt, Harsh ... Sync, WobFooter.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <cairo.h>

#include "artwork/KnobsStyleKit.h"
#include "platform/graphics/Graphics.h"

namespace {

using ImageFn = std::shared_ptr<gfx::Image> (*)(const gfx::Rect&);

// Pairs a NAME given on the command line with the KnobsStyleKit function that makes that picture.
struct Entry {
  const char* name;
  ImageFn image;
};

// The listing prints names in this order, and `find` searches it from the top.
const Entry catalogue[] = {
    {"RadioOff", &KnobsStyleKit::imageOfRadioOff},
    {"RadioOn", &KnobsStyleKit::imageOfRadioOn},
    {"NeoUnderlay", &KnobsStyleKit::imageOfNeoUnderlay},
    {"NeoOverlay", &KnobsStyleKit::imageOfNeoOverlay},
    {"Bite", &KnobsStyleKit::imageOfBite},
    {"Curve", &KnobsStyleKit::imageOfCurve},
    {"Haze", &KnobsStyleKit::imageOfHaze},
    {"Heft", &KnobsStyleKit::imageOfHeft},
    {"Scrub", &KnobsStyleKit::imageOfScrub},
    {"Tilt", &KnobsStyleKit::imageOfTilt},
    {"Harsh", &KnobsStyleKit::imageOfHarsh},
    {"Numb", &KnobsStyleKit::imageOfNumb},
    {"Tangy", &KnobsStyleKit::imageOfTangy},
    {"Cheap", &KnobsStyleKit::imageOfCheap},
    {"Dizzy", &KnobsStyleKit::imageOfDizzy},
    {"Sync", &KnobsStyleKit::imageOfSync},
    {"WobFooter", &KnobsStyleKit::imageOfWobFooter},
};

const Entry* find(const std::string& name) {
  for (const Entry& e : catalogue)
    if (name == e.name) return &e;
  // An unknown name gives nullptr; both callers report it and return 2.
  return nullptr;
}

int usage() {
  std::fprintf(
      stderr,
      "usage: kitpng [--magnify N] [--background RRGGBB] NAME WIDTH HEIGHT [SCALE] OUT.png\n"
      "       kitpng --sheet OUT.png SCALE NAME:WxH [NAME:WxH ...]\n"
      "       kitpng --list\n");
  return 2;
}

// A number is accepted only when strtod consumed at least one character and stopped at the end of
// the string, so "12px" and an empty argument fail; `out` is written either way.
bool parseNumber(const char* s, double& out) {
  char* end = nullptr;
  out = std::strtod(s, &end);
  return end != s && *end == '\0';
}

struct Options {
  int magnify = 1;
  bool hasBackground = false;
  gfx::Color background;
};

// The bitmap enlarged n times, each pixel a square, over the background.
gfx::Bitmap present(const gfx::Bitmap& source, const Options& o) {
  gfx::Bitmap out(source.width() * o.magnify, source.height() * o.magnify);
  cairo_t* cr = cairo_create(out.surface());
  // The background is painted only when one was given; otherwise the magnified pixels go onto the
  // new bitmap as they are.
  if (o.hasBackground) {
    cairo_set_source_rgba(cr, o.background.red, o.background.green, o.background.blue, 1);
    cairo_paint(cr);
  }
  // Scaling and then sampling with the nearest filter turns each source pixel into a block of
  // magnify × magnify pixels without smoothing.
  cairo_scale(cr, o.magnify, o.magnify);
  cairo_set_source_surface(cr, source.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The flush finishes cairo's drawing before the bitmap's memory is read or written out.
  cairo_surface_flush(out.surface());
  return out;
}

// The arguments are NAME WIDTH HEIGHT, then SCALE when argc is 6, then OUT last; for example "Bite
// 90 90 2 out.png".
int single(int argc, char** argv, const Options& options) {
  const Entry* e = find(argv[1]);
  if (!e) {
    std::fprintf(stderr, "kitpng: no picture named %s\n", argv[1]);
    return 2;
  }
  double w, h, scale = 1;
  if (!parseNumber(argv[2], w) || !parseNumber(argv[3], h)) return usage();
  if (argc == 6 && !parseNumber(argv[4], scale)) return usage();
  const char* out = argv[argc - 1];
  gfx::Bitmap bitmap = gfx::Bitmap::of(*e->image(gfx::Rect{0, 0, w, h}), scale);
  // Without --magnify or --background, the rendering is written unchanged.
  if (options.magnify != 1 || options.hasBackground) bitmap = present(bitmap, options);
  if (!bitmap.writePNG(out)) {
    std::fprintf(stderr, "kitpng: cannot write %s\n", out);
    return 1;
  }
  return 0;
}

// The arguments are OUT, then SCALE, then items from argv[4] onward.
int sheet(int argc, char** argv) {
  const char* out = argv[2];
  double scale;
  if (!parseNumber(argv[3], scale) || !(scale > 0)) return usage();
  struct Item {
    const Entry* entry;
    double w, h;
  };
  std::vector<Item> items;
  for (int i = 4; i < argc; ++i) {
    std::string arg = argv[i];
    // The 'x' is looked for only after the colon; for "Bite:90x90", the colon is at 4 and the 'x'
    // at 7, giving a width of "90" and a height of "90".
    const auto colon = arg.find(':'), x = arg.find('x', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || x == std::string::npos) return usage();
    Item item{find(arg.substr(0, colon)), 0, 0};
    if (!item.entry) {
      std::fprintf(stderr, "kitpng: no picture named %s\n", arg.substr(0, colon).c_str());
      return 2;
    }
    if (!parseNumber(arg.substr(colon + 1, x - colon - 1).c_str(), item.w) ||
        !parseNumber(arg.substr(x + 1).c_str(), item.h))
      return usage();
    items.push_back(item);
  }
  constexpr double gap = 10;
  // The sheet width is gap + Σ(w + gap), and its height is the tallest item plus a gap above and
  // below. Items of 90x90 and 40x20 give 10 + 100 + 50 = 160 by 110.
  double width = gap, height = 0;
  for (const Item& it : items) {
    width += it.w + gap;
    height = std::max(height, it.h);
  }
  height += 2 * gap;
  // Adding 0.999 before truncating rounds up, so a final partial pixel is kept.
  gfx::Bitmap bitmap(static_cast<int>(width * scale + 0.999),
                     static_cast<int>(height * scale + 0.999));
  gfx::CairoContext context(bitmap, scale);
  gfx::ContextScope scope(&context);
  gfx::Color::rgba(0.55, 0.6, 0.68, 1).setFill();
  gfx::Path background;
  background.moveTo({0, 0});
  background.lineTo({width, 0});
  background.lineTo({width, height});
  background.lineTo({0, height});
  background.closePath();
  background.fill();
  double x = gap;
  for (const Item& it : items) {
    gfx::Path edge;
    edge.moveTo({x, gap});
    edge.lineTo({x + it.w, gap});
    edge.lineTo({x + it.w, gap + it.h});
    edge.lineTo({x, gap + it.h});
    edge.closePath();
    // A line width of 1/scale keeps the frame one pixel wide at any scale; the picture is drawn
    // after it, over the frame's inner half.
    edge.setLineWidth(1 / scale);
    gfx::Color::rgba(0.85, 0.3, 0.3, 1).setStroke();
    edge.stroke();
    it.entry->image(gfx::Rect{0, 0, it.w, it.h})->draw(context, gfx::Rect{x, gap, it.w, it.h});
    x += it.w + gap;
  }
  if (!bitmap.writePNG(out)) {
    std::fprintf(stderr, "kitpng: cannot write %s\n", out);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Options of the form --flag VALUE are consumed in pairs until a non-flag, --sheet or --list is
  // reached. Shifting argv and argc keeps argv[1] on the first argument not yet read; argc ≥ 3
  // ensures each flag has its value.
  while (argc >= 3 && argv[1][0] == '-' && argv[1][1] == '-' && std::string(argv[1]) != "--sheet" &&
         std::string(argv[1]) != "--list") {
    const std::string flag = argv[1];
    if (flag == "--magnify") {
      options.magnify = std::atoi(argv[2]);
      if (options.magnify < 1 || options.magnify > 64) return usage();
    } else if (flag == "--background") {
      // The argument is parsed as hexadecimal, and each byte is split out by shifting; for example
      // "ff8000" gives red 1, green 128/255 and blue 0.
      const unsigned long rgb = std::strtoul(argv[2], nullptr, 16);
      options.hasBackground = true;
      options.background = gfx::Color::rgba(((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0,
                                            (rgb & 255) / 255.0, 1);
    } else {
      return usage();
    }
    argv += 2;
    argc -= 2;
  }
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const Entry& e : catalogue) std::printf("%s\n", e.name);
    return 0;
  }
  // --sheet needs OUT, SCALE and at least one item, and a single picture takes 5 or 6 arguments;
  // any other count prints the usage.
  if (argc >= 5 && std::string(argv[1]) == "--sheet") return sheet(argc, argv);
  if (argc == 5 || argc == 6) return single(argc, argv, options);
  return usage();
}
