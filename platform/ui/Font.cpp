/*
 * Turns a family, size and weight into a Pango font description and measures text with it. The
 * factory methods all end in the constructor, which cleans up the size and fills in the
 * description. Every measurement goes through one shared measuring context, whose unhinted options
 * come from applyTextOptions, so results do not depend on pixel density. Layout-based measurements
 * build a temporary PangoLayout, read its logical extents through detail::measure and release it.
 * Pango units are divided by PANGO_SCALE to give points.
 */
#include "platform/ui/Font.h"

#include <cmath>

#include "platform/dl/Pango.h"
#include "platform/ui/detail/Text.h"

namespace ui {
namespace {

// Each enumerator has its own case; black maps to Pango's ultraheavy weight.
PangoWeight pangoWeight(FontWeight weight) {
  switch (weight) {
    case FontWeight::ultraLight:
      return PANGO_WEIGHT_ULTRALIGHT;
    case FontWeight::thin:
      return PANGO_WEIGHT_THIN;
    case FontWeight::light:
      return PANGO_WEIGHT_LIGHT;
    case FontWeight::regular:
      return PANGO_WEIGHT_NORMAL;
    case FontWeight::medium:
      return PANGO_WEIGHT_MEDIUM;
    case FontWeight::semibold:
      return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::bold:
      return PANGO_WEIGHT_BOLD;
    case FontWeight::heavy:
      return PANGO_WEIGHT_HEAVY;
    case FontWeight::black:
      return PANGO_WEIGHT_ULTRAHEAVY;
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer; it falls
  // back to the normal weight.
  return PANGO_WEIGHT_NORMAL;
}

// Family names for the system and monospaced factories; fontWithName passes any other name through
// unchanged.
constexpr const char* kSystemFamily = "DejaVu Sans";
constexpr const char* kMonospacedFamily = "DejaVu Sans Mono";

}  // namespace

namespace detail {

// Works on any context passed in; the options object is handed to the context and then destroyed
// here.
void applyTextOptions(PangoContext* context) {
  // Unhinted metrics: text measures the same at every scale, so layout does
  // not depend on the pixel density.
  cairo_font_options_t* options = dl::cairo_font_options_create();
  dl::cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  dl::cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  dl::cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  dl::pango_cairo_context_set_font_options(context, options);
  dl::cairo_font_options_destroy(options);
}

// Built once, on the first call, through function-local static initialisation, and never freed. It
// uses the default Cairo font map, and every Font measures through it.
PangoContext* measuringContext() {
  static PangoContext* context = [] {
    PangoFontMap* map = dl::pango_cairo_font_map_get_default();
    PangoContext* c = dl::pango_font_map_create_context(map);
    applyTextOptions(c);
    return c;
  }();
  return context;
}

// Reads only the logical rectangle; the ink rectangle is skipped by passing null. For example, a
// logical width of 13312 with a PANGO_SCALE of 1024 gives 13.0 points.
gfx::Size measure(PangoLayout* layout) {
  PangoRectangle logical;
  dl::pango_layout_get_extents(layout, nullptr, &logical);
  return {static_cast<double>(logical.width) / PANGO_SCALE,
          static_cast<double>(logical.height) / PANGO_SCALE};
}

}  // namespace detail

std::shared_ptr<Font> Font::systemFontOfSize(double size) {
  return systemFontOfSize(size, FontWeight::regular);
}
std::shared_ptr<Font> Font::systemFontOfSize(double size, FontWeight weight) {
  return std::make_shared<Font>(kSystemFamily, size, weight);
}
std::shared_ptr<Font> Font::boldSystemFontOfSize(double size) {
  return systemFontOfSize(size, FontWeight::bold);
}
std::shared_ptr<Font> Font::monospacedSystemFontOfSize(double size, FontWeight weight) {
  return std::make_shared<Font>(kMonospacedFamily, size, weight);
}
std::shared_ptr<Font> Font::fontWithName(const std::string& family, double size,
                                         FontWeight weight) {
  return std::make_shared<Font>(family, size, weight);
}

// A NaN, infinite, zero or negative size becomes SystemFontSize, so a size of -2 gives 13. The
// absolute size is in Pango units, so 13 points is set as 13 × PANGO_SCALE.
Font::Font(std::string family, double size, FontWeight weight)
    : family_(std::move(family)),
      size_(std::isfinite(size) && size > 0 ? size : SystemFontSize),
      weight_(weight),
      description_(dl::pango_font_description_new()) {
  dl::pango_font_description_set_family(description_, family_.c_str());
  dl::pango_font_description_set_weight(description_, pangoWeight(weight_));
  // Absolute size: one point of font size is one unit of user space.
  dl::pango_font_description_set_absolute_size(description_, size_ * PANGO_SCALE);
}

// Copying is deleted, so each description has exactly one owning Font and is freed once.
Font::~Font() {
  dl::pango_font_description_free(description_);
}

// Looks the name up exactly in the default font map; a name that is not an installed family gives
// false.
bool Font::isFixedPitch() const {
  PangoFontMap* map = dl::pango_cairo_font_map_get_default();
  PangoFontFamily* family = dl::pango_font_map_get_family(map, family_.c_str());
  return family && dl::pango_font_family_is_monospace(family);
}

// The metrics object is fetched with no language, read once and released before returning.
double Font::ascender() const {
  PangoFontMetrics* m =
      dl::pango_context_get_metrics(detail::measuringContext(), description_, nullptr);
  const double v = static_cast<double>(dl::pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
  dl::pango_font_metrics_unref(m);
  return v;
}

double Font::descender() const {
  PangoFontMetrics* m =
      dl::pango_context_get_metrics(detail::measuringContext(), description_, nullptr);
  const double v = static_cast<double>(dl::pango_font_metrics_get_descent(m)) / PANGO_SCALE;
  dl::pango_font_metrics_unref(m);
  return v;
}

// Uses the logical height of a one-line layout of sample text that has both a capital and a
// descending letter.
double Font::lineHeight() const {
  PangoLayout* layout = dl::pango_layout_new(detail::measuringContext());
  dl::pango_layout_set_font_description(layout, description_);
  dl::pango_layout_set_text(layout, "Xg", -1);
  const double h = detail::measure(layout).height;
  dl::g_object_unref(layout);
  return h;
}

// Single-paragraph mode keeps newlines from breaking the text into several lines. The byte length
// is passed explicitly, so the whole string is laid out.
gfx::Size Font::sizeOfString(const std::string& text) const {
  PangoLayout* layout = dl::pango_layout_new(detail::measuringContext());
  dl::pango_layout_set_font_description(layout, description_);
  dl::pango_layout_set_single_paragraph_mode(layout, TRUE);
  dl::pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  gfx::Size size = detail::measure(layout);
  dl::g_object_unref(layout);
  // An empty string measures 0 wide but one line tall.
  if (text.empty()) size.height = lineHeight();
  return size;
}

}  // namespace ui
