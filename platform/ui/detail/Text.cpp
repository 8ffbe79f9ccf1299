/*
 * Builds one-line Pango layouts for measuring and drawing text, and converts between byte indices
 * and x offsets in points. makeLayout uses the shared measuring context. drawText makes a layout
 * bound to the Cairo context, so glyphs are shaped for that surface under the same text options.
 * Single-paragraph mode keeps newlines from breaking the line. indexAtX turns Pango's trailing
 * count into a byte index with nextCharacter.
 */
#include "platform/ui/detail/Text.h"

#include "platform/dl/Pango.h"
#include "platform/ui/Font.h"

namespace ui {
namespace detail {
namespace {

// The start of the UTF-8 character after the one at `p`, stepping by the
// length its lead byte announces (as GLib's g_utf8_next_char does).
const char* nextCharacter(const char* p) {
  const auto lead = static_cast<unsigned char>(*p);
  // ASCII bytes, continuation bytes and 0xFE or 0xFF step one byte, so a malformed byte can never
  // stall the walk. A lead byte of 0xE2 steps three.
  if (lead < 0xC0 || lead >= 0xFE) return p + 1;
  if (lead < 0xE0) return p + 2;
  if (lead < 0xF0) return p + 3;
  if (lead < 0xF8) return p + 4;
  if (lead < 0xFC) return p + 5;
  return p + 6;
}

}  // namespace

// The caller owns the returned layout.
PangoLayout* makeLayout(const Font& font, const std::string& text) {
  PangoLayout* layout = dl::pango_layout_new(measuringContext());
  dl::pango_layout_set_font_description(layout, font.pangoDescription());
  dl::pango_layout_set_single_paragraph_mode(layout, TRUE);
  dl::pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  return layout;
}

void drawText(gfx::Context& context, const Font& font, const std::string& text,
              const gfx::Point& origin, const gfx::Color& color) {
  cairo_t* cr = context.cairoContext();
  // It returns before cairo_save, so empty text leaves the context untouched.
  if (!cr || text.empty()) return;
  dl::cairo_save(cr);
  PangoLayout* layout = dl::pango_cairo_create_layout(cr);
  applyTextOptions(dl::pango_layout_get_context(layout));
  // After the options change on the layout's context, the layout must drop what it measured under
  // the old ones.
  dl::pango_layout_context_changed(layout);
  dl::pango_layout_set_font_description(layout, font.pangoDescription());
  dl::pango_layout_set_single_paragraph_mode(layout, TRUE);
  dl::pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  dl::cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  // pango_cairo_show_layout puts the layout's top left at the current point and fills it with the
  // source set just above.
  dl::cairo_move_to(cr, origin.x, origin.y);
  dl::pango_cairo_show_layout(cr, layout);
  dl::g_object_unref(layout);
  // Restoring undoes the source colour and the current point set here.
  dl::cairo_restore(cr);
}

double xOfIndex(PangoLayout* layout, std::size_t index) {
  PangoRectangle pos;
  dl::pango_layout_index_to_pos(layout, static_cast<int>(index), &pos);
  // The rectangle's x is the leading edge of the character at the index, in Pango units; dividing
  // by PANGO_SCALE gives points.
  return static_cast<double>(pos.x) / PANGO_SCALE;
}

std::size_t indexAtX(PangoLayout* layout, double x) {
  int index = 0, trailing = 0;
  dl::pango_layout_xy_to_index(layout, static_cast<int>(x * PANGO_SCALE), 0, &index, &trailing);
  const char* text = dl::pango_layout_get_text(layout);
  const char* p = text + index;
  while (trailing-- > 0 && *p) p = nextCharacter(p);
  return static_cast<std::size_t>(p - text);
}

}  // namespace detail
}  // namespace ui
