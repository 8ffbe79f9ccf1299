#include "platform/ui/detail/Text.h"

#include <pango/pangocairo.h>

#include "platform/ui/Font.h"

namespace ui {
namespace detail {

PangoLayout* makeLayout(const Font& font, const std::string& text) {
  PangoLayout* layout = pango_layout_new(measuringContext());
  pango_layout_set_font_description(layout, font.pangoDescription());
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  return layout;
}

void drawText(gfx::Context& context, const Font& font, const std::string& text,
              const gfx::Point& origin, const gfx::Color& color) {
  cairo_t* cr = context.cairoContext();
  if (!cr || text.empty()) return;
  cairo_save(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  applyTextOptions(pango_layout_get_context(layout));
  pango_layout_context_changed(layout);
  pango_layout_set_font_description(layout, font.pangoDescription());
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  cairo_move_to(cr, origin.x, origin.y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_restore(cr);
}

double xOfIndex(PangoLayout* layout, std::size_t index) {
  PangoRectangle pos;
  pango_layout_index_to_pos(layout, static_cast<int>(index), &pos);
  return static_cast<double>(pos.x) / PANGO_SCALE;
}

std::size_t indexAtX(PangoLayout* layout, double x) {
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(layout, static_cast<int>(x * PANGO_SCALE), 0, &index, &trailing);
  const char* text = pango_layout_get_text(layout);
  const char* p = text + index;
  while (trailing-- > 0 && *p) p = g_utf8_next_char(p);
  return static_cast<std::size_t>(p - text);
}

}  // namespace detail
}  // namespace ui
