/*
 * Implements Context's drawing hooks on a cairo_t. Each fill or stroke rebuilds the Path in Cairo
 * element by element, sets the source colour from the base class's state, then paints. Transform,
 * save and restore hooks mirror the base Context's state changes into Cairo, so Cairo's matrix and
 * the base transform move together. The context holds one Cairo reference from construction until
 * the destructor drops it.
 */
#include "platform/graphics/CairoContext.h"

#include "platform/dl/Cairo.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Path.h"

namespace gfx {

// Takes its own reference, so the caller may release its reference to cr independently.
CairoContext::CairoContext(cairo_t* cr) : cr_(dl::cairo_reference(cr)) {}

CairoContext::CairoContext(Bitmap& bitmap, double scale) : cr_(dl::cairo_create(bitmap.surface())) {
  // This scale is device space: the base transform stays identity, so user space is measured in
  // points.
  dl::cairo_scale(cr_, scale, scale);
}

CairoContext::~CairoContext() {
  dl::cairo_destroy(cr_);
}

void CairoContext::buildPath(const Path& path) {
  dl::cairo_new_path(cr_);
  // The current point is tracked because the quadratic conversion needs the segment's start; start
  // is where closePath returns to.
  Point current{};
  Point start{};
  bool open = false;
  for (const PathElement& e : path.elements()) {
    switch (e.kind) {
      case ElementKind::moveTo:
        dl::cairo_move_to(cr_, e.points[0].x, e.points[0].y);
        current = start = e.points[0];
        open = true;
        break;
      case ElementKind::lineTo:
        dl::cairo_line_to(cr_, e.points[0].x, e.points[0].y);
        current = e.points[0];
        open = true;
        break;
      case ElementKind::curveTo:
        dl::cairo_curve_to(cr_, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                           e.points[2].x, e.points[2].y);
        current = e.points[2];
        open = true;
        break;
      case ElementKind::quadCurveTo: {
        // A quadratic is the cubic with controls 2/3 of the way to its control.
        const Point q = e.points[0], end = e.points[1];
        dl::cairo_curve_to(cr_, current.x + (q.x - current.x) * (2.0 / 3.0),
                           current.y + (q.y - current.y) * (2.0 / 3.0),
                           end.x + (q.x - end.x) * (2.0 / 3.0), end.y + (q.y - end.y) * (2.0 / 3.0),
                           end.x, end.y);
        current = end;
        open = true;
        break;
      }
      case ElementKind::closePath:
        // A closePath with no open subpath adds nothing to Cairo but still moves the tracked point
        // back to start.
        if (open) dl::cairo_close_path(cr_);
        current = start;
        open = false;
        break;
    }
  }
}

void CairoContext::doFill(const Path& path) {
  buildPath(path);
  // Set on every fill, because the rule belongs to the path and not to the context state.
  dl::cairo_set_fill_rule(cr_, path.windingRule() == WindingRule::evenOdd
                                   ? CAIRO_FILL_RULE_EVEN_ODD
                                   : CAIRO_FILL_RULE_WINDING);
  const Color& c = fillColor();
  // Set on each call, because fills and strokes share Cairo's one source.
  dl::cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha);
  dl::cairo_fill(cr_);
}

void CairoContext::doStroke(const Path& path) {
  buildPath(path);
  dl::cairo_set_line_width(cr_, path.lineWidth());
  const Color& c = strokeColor();
  dl::cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha);
  dl::cairo_stroke(cr_);
}

void CairoContext::doDrawBitmap(const Bitmap& bitmap, const Rect& dest) {
  // Returning on a zero side avoids dividing by zero in the scale below.
  if (bitmap.width() == 0 || bitmap.height() == 0 || dest.width() == 0 || dest.height() == 0)
    return;
  dl::cairo_save(cr_);
  dl::cairo_translate(cr_, dest.minX(), dest.minY());
  // For example, a 100×50 bitmap drawn into a 200×100 rect scales by 2 on both axes.
  dl::cairo_scale(cr_, dest.width() / bitmap.width(), dest.height() / bitmap.height());
  dl::cairo_set_source_surface(cr_, bitmap.surface(), 0, 0);
  dl::cairo_pattern_set_filter(dl::cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  // The rectangle is in bitmap pixels; after the scale it covers dest exactly.
  dl::cairo_rectangle(cr_, 0, 0, bitmap.width(), bitmap.height());
  dl::cairo_fill(cr_);
  // Restores the matrix and source, so this draw leaves the context's state unchanged.
  dl::cairo_restore(cr_);
}

void CairoContext::onConcat(const Transform& t) {
  cairo_matrix_t m;
  // cairo_matrix_init takes xx, yx, xy, yy, x0, y0, which match a, b, c, d, tx, ty.
  // cairo_transform applies m before the existing matrix, the same order as concat().
  dl::cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  dl::cairo_transform(cr_, &m);
}

void CairoContext::onSave() {
  dl::cairo_save(cr_);
}
void CairoContext::onRestore() {
  dl::cairo_restore(cr_);
}

}  // namespace gfx
