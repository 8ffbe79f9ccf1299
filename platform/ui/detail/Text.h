#pragma once
// Pango text on Cairo (internal).

#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace ui {
class Font;
namespace detail {

// Text options of every layout: unhinted metrics, grey antialiasing.
void applyTextOptions(PangoContext* context);
// A context for measuring, not tied to any surface.
PangoContext* measuringContext();
// The logical size of a layout, in points.
gfx::Size measure(PangoLayout* layout);

// A one-line layout of the text in the font, for measuring (and hit tests).
// Release with g_object_unref.
PangoLayout* makeLayout(const Font& font, const std::string& text);

// Draws one line of text with its logical top left at `origin`, in a
// top-down user space of the context; nothing on a context without Cairo.
void drawText(gfx::Context& context, const Font& font, const std::string& text,
              const gfx::Point& origin, const gfx::Color& color);

// The x offset of the byte index in a layout, in points.
double xOfIndex(PangoLayout* layout, std::size_t index);
// The byte index nearest to x in a layout (on a character boundary).
std::size_t indexAtX(PangoLayout* layout, double x);

}  // namespace detail
}  // namespace ui
