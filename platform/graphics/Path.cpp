/*
 * Records path elements into a vector, each with its points in a fixed slot order, and builds
 * ovals from four cubic arcs. Elements can be read back by index, rebuilt into a fresh path, and
 * compared by only the points their kind uses. Paths are handed to the calling thread's current
 * context to fill or stroke.
 */
#include "platform/graphics/Path.h"

#include "platform/graphics/Context.h"

namespace gfx {

void Path::moveTo(Point p) {
  elements_.push_back({ElementKind::moveTo, {p, {}, {}}});
}

void Path::lineTo(Point p) {
  elements_.push_back({ElementKind::lineTo, {p, {}, {}}});
}

void Path::curveTo(Point end, Point control1, Point control2) {
  // Stored as control1, control2, end rather than in argument order; elementAt and cgPath read the
  // points back in this slot order.
  elements_.push_back({ElementKind::curveTo, {control1, control2, end}});
}

void Path::quadCurveTo(Point end, Point control) {
  elements_.push_back({ElementKind::quadCurveTo, {control, end, {}}});
}

void Path::closePath() {
  elements_.push_back({ElementKind::closePath, {}});
}

void Path::appendOval(const Rect& rect) {
  // A zero width or height appends nothing and leaves the path unchanged.
  if (rect.width() == 0 || rect.height() == 0) return;
  // Control points at kappa of the half axes give a quarter circle within
  // 0.03 % of the radius.
  constexpr double kappa = 0.5522847498307936;
  const double cx = rect.midX(), cy = rect.midY();
  const double rx = rect.width() * 0.5, ry = rect.height() * 0.5;
  const double kx = rx * kappa, ky = ry * kappa;
  // For rect 0,0,4,2: the centre is (2,1), rx is 2 and ry is 1; the path starts at (4,1) and the
  // first arc ends at (2,2), towards larger y.
  moveTo({cx + rx, cy});
  curveTo({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry});
  curveTo({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky});
  curveTo({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry});
  curveTo({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky});
  closePath();
}

ElementKind Path::elementAt(std::size_t index, Point* points) const {
  const PathElement& e = elements_.at(index);
  if (points) {
    for (int i = 0; i < 3; ++i) points[i] = e.points[i];
  }
  return e.kind;
}

void Path::fill() const {
  if (Context* c = Context::current()) c->fillPath(*this);
}

void Path::stroke() const {
  if (Context* c = Context::current()) c->strokePath(*this);
}

Path Path::cgPath() const {
  Path out;
  const std::size_t count = elementCount();
  if (count == 0) return out;
  out.reserve(count);
  Point buffer[3] = {};
  for (std::size_t i = 0; i < count; ++i) {
    switch (elementAt(i, buffer)) {
      case ElementKind::moveTo:
        out.moveTo(buffer[0]);
        break;
      case ElementKind::lineTo:
        out.lineTo(buffer[0]);
        break;
      case ElementKind::curveTo:
        // Slot 2 holds the end and slots 0 and 1 the controls, so they are passed back in
        // curveTo's end-first order.
        out.curveTo(buffer[2], buffer[0], buffer[1]);
        break;
      case ElementKind::closePath:
        out.closePath();
        break;
      case ElementKind::quadCurveTo:
        out.quadCurveTo(buffer[1], buffer[0]);
        break;
    }
  }
  return out;
}

bool operator==(const PathElement& a, const PathElement& b) {
  if (a.kind != b.kind) return false;
  int n = 0;
  switch (a.kind) {
    case ElementKind::moveTo:
    case ElementKind::lineTo:
      n = 1;
      break;
    case ElementKind::curveTo:
      n = 3;
      break;
    case ElementKind::quadCurveTo:
      n = 2;
      break;
    case ElementKind::closePath:
      n = 0;
      break;
  }
  // Only the slots the kind uses are compared, so leftover values in unused slots never make two
  // equal elements differ.
  for (int i = 0; i < n; ++i)
    if (!(a.points[i] == b.points[i])) return false;
  return true;
}

bool operator==(const Path& a, const Path& b) {
  return a.elements_ == b.elements_ && a.windingRule_ == b.windingRule_ &&
         a.lineWidth_ == b.lineWidth_;
}

}  // namespace gfx
