/*
 * Test helpers that turn outline data into contours, either from kit::Command rows (raw fractions,
 * or placed in a group rectangle through kit::at) or from the elements of a recorded gfx::Path,
 * and then measure them. The measures are the tight ink box found from curve extremes, the
 * shoelace area, the winding number at a point, the crossings of a horizontal line, an interior
 * point, rotation about a centre, and line and curve counts. Area, winding, crossings and the
 * interior point all work on polygon(), which flattens each curve into 48 straight pieces. record
 * runs a drawing function while a RecordingContext is current and collects the path and colour of
 * each fill it reports.
 */
#include "tests/letters/Outlines.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Graphics.h"
#include "tools/lettergen/Bezier.h"

namespace letters_test {

void Bounds::add(gfx::Point p) {
  minX = std::min(minX, p.x);
  maxX = std::max(maxX, p.x);
  minY = std::min(minY, p.y);
  maxY = std::max(maxY, p.y);
}

// Two corners are enough, because add only ever widens the box.
void Bounds::add(const Bounds& b) {
  add(gfx::Point{b.minX, b.minY});
  add(gfx::Point{b.maxX, b.maxY});
}

namespace {

gfx::Point place(const gfx::Rect& g, double fx, double fy) {
  return kit::at(g, fx, fy);
}

gfx::Point bez(gfx::Point a, gfx::Point b, gfx::Point c, gfx::Point d, double t) {
  return {lettergen::cubicAt(a.x, b.x, c.x, d.x, t), lettergen::cubicAt(a.y, b.y, c.y, d.y, t)};
}

// The contour as a polygon, curves cut into many short lines.
std::vector<gfx::Point> polygon(const Contour& c) {
  // Each curve adds samples at t = 1/48 to 47/48 and then its end point. No closing edge is added,
  // which relies on each contour ending on its start.
  std::vector<gfx::Point> out{c.start};
  gfx::Point p0 = c.start;
  for (const Seg& s : c.segs) {
    if (s.curve)
      for (int i = 1; i < 48; ++i) out.push_back(bez(p0, s.c1, s.c2, s.p, i / 48.0));
    out.push_back(s.p);
    p0 = s.p;
  }
  return out;
}

std::vector<Contour> build(std::span<const kit::Command> commands, const gfx::Rect* group) {
  // With a group, the fractions are placed in that rectangle through kit::at. Without one, they
  // pass through unchanged.
  auto pt = [group](double x, double y) { return group ? place(*group, x, y) : gfx::Point{x, y}; };
  std::vector<Contour> out;
  for (const kit::Command& k : commands) {
    switch (k.op) {
      case kit::Op::move:
        out.push_back({pt(k.x, k.y), {}});
        break;
      case kit::Op::line:
        // Segments attach to the latest contour, so a command list must begin with a move.
        out.back().segs.push_back({false, {}, {}, pt(k.x, k.y)});
        break;
      case kit::Op::curve:
        out.back().segs.push_back({true, pt(k.x1, k.y1), pt(k.x2, k.y2), pt(k.x, k.y)});
        break;
      // Close adds nothing here; the last segment already returns to the start.
      case kit::Op::close:
        break;
    }
  }
  return out;
}

}  // namespace

std::vector<Contour> contours(std::span<const kit::Command> commands) {
  return build(commands, nullptr);
}

std::vector<Contour> contours(std::span<const kit::Command> commands, const gfx::Rect& group) {
  return build(commands, &group);
}

std::vector<Contour> contours(const gfx::Path& path) {
  std::vector<Contour> out;
  for (const gfx::PathElement& e : path.elements()) {
    switch (e.kind) {
      case gfx::ElementKind::moveTo:
        out.push_back({e.points[0], {}});
        break;
      case gfx::ElementKind::lineTo:
        out.back().segs.push_back({false, {}, {}, e.points[0]});
        break;
      case gfx::ElementKind::curveTo:
        out.back().segs.push_back({true, e.points[0], e.points[1], e.points[2]});
        break;
      // Close elements and any other element kinds are ignored, matching build.
      default:
        break;
    }
  }
  return out;
}

// Adds the start, every end point, and each curve's points at the t values where x or y turns
// around. Control points themselves are never added, so the box is the tight one around the ink.
Bounds inkBounds(const Contour& c) {
  Bounds b;
  b.add(c.start);
  gfx::Point p0 = c.start;
  for (const Seg& s : c.segs) {
    b.add(s.p);
    if (s.curve) {
      std::vector<double> ts;
      lettergen::cubicExtremes(p0.x, s.c1.x, s.c2.x, s.p.x, ts);
      lettergen::cubicExtremes(p0.y, s.c1.y, s.c2.y, s.p.y, ts);
      for (double t : ts) b.add(bez(p0, s.c1, s.c2, s.p, t));
    }
    p0 = s.p;
  }
  return b;
}

Bounds inkBounds(const std::vector<Contour>& cs) {
  Bounds b;
  for (const Contour& c : cs) b.add(inkBounds(c));
  return b;
}

double signedArea(const Contour& c) {
  const std::vector<gfx::Point> poly = polygon(c);
  double a = 0;
  for (std::size_t i = 0; i + 1 < poly.size(); ++i)
    a += poly[i].x * poly[i + 1].y - poly[i + 1].x * poly[i].y;
  return a / 2;
}

// Edges that cross the horizontal through p count +1 or -1 by direction, and only when p lies on
// the matching side of the edge. The half-open test on y counts a vertex lying exactly on that
// horizontal only once.
int winding(const std::vector<Contour>& cs, gfx::Point p) {
  int w = 0;
  for (const Contour& c : cs) {
    const std::vector<gfx::Point> poly = polygon(c);
    for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
      const gfx::Point a = poly[i], b = poly[i + 1];
      const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      if (a.y <= p.y && b.y > p.y && cross > 0) ++w;
      if (a.y > p.y && b.y <= p.y && cross < 0) --w;
    }
  }
  return w;
}

std::vector<double> crossings(const std::vector<Contour>& cs, double y) {
  std::vector<double> xs;
  for (const Contour& c : cs) {
    const std::vector<gfx::Point> poly = polygon(c);
    for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
      const gfx::Point a = poly[i], q = poly[i + 1];
      // The half-open comparison takes a vertex exactly at y once. The crossing's x is found by
      // linear interpolation along the edge.
      if ((a.y <= y) != (q.y <= y)) xs.push_back(a.x + (q.x - a.x) * (y - a.y) / (q.y - a.y));
    }
  }
  std::sort(xs.begin(), xs.end());
  return xs;
}

gfx::Point insidePoint(const Contour& c) {
  // The middle of the widest run of a horizontal line through the middle.
  const Bounds b = inkBounds(c);
  // Nudging y by a tiny fraction of the height keeps the scan line off a vertex that lies exactly
  // at mid-height.
  const double y = (b.minY + b.maxY) / 2 + 1e-7 * b.height();
  const std::vector<gfx::Point> poly = polygon(c);
  std::vector<double> xs;
  for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
    const gfx::Point a = poly[i], q = poly[i + 1];
    if ((a.y <= y) != (q.y <= y)) xs.push_back(a.x + (q.x - a.x) * (y - a.y) / (q.y - a.y));
  }
  std::sort(xs.begin(), xs.end());
  // Sorted crossings pair up into runs that lie inside the contour, and the midpoint of the widest
  // run wins. With fewer than two crossings, x stays at minX.
  double best = -1, x = b.minX;
  for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
    if (xs[i + 1] - xs[i] > best) {
      best = xs[i + 1] - xs[i];
      x = (xs[i] + xs[i + 1]) / 2;
    }
  return {x, y};
}

std::vector<Contour> rotated(const std::vector<Contour>& cs, gfx::Point centre, double degrees) {
  // The standard rotation matrix. In y-down coordinates, positive degrees turn clockwise as seen;
  // with 90 degrees, a point above the centre moves to its right.
  const double t = degrees * 3.14159265358979323846 / 180, c = std::cos(t), s = std::sin(t);
  auto turn = [&](gfx::Point p) {
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    return gfx::Point{centre.x + dx * c - dy * s, centre.y + dx * s + dy * c};
  };
  std::vector<Contour> out;
  for (const Contour& k : cs) {
    Contour r{turn(k.start), {}};
    // Control points of line segments are turned too. They are unused, so this is harmless.
    for (const Seg& s2 : k.segs) r.segs.push_back({s2.curve, turn(s2.c1), turn(s2.c2), turn(s2.p)});
    out.push_back(r);
  }
  return out;
}

int lineCount(const std::vector<Contour>& cs) {
  int n = 0;
  for (const Contour& c : cs)
    for (const Seg& s : c.segs) n += s.curve ? 0 : 1;
  return n;
}

int curveCount(const std::vector<Contour>& cs) {
  int n = 0;
  for (const Contour& c : cs)
    for (const Seg& s : c.segs) n += s.curve ? 1 : 0;
  return n;
}

Drawn record(void (*draw)(const gfx::Rect&), const gfx::Rect& frame) {
  // The context is current only inside the inner block, and its fills are read after that scope
  // ends.
  gfx::RecordingContext context;
  {
    gfx::ContextScope scope(&context);
    draw(frame);
  }
  Drawn d;
  for (const gfx::RecordingContext::Entry* e : context.fills()) {
    d.paths.push_back(e->path);
    d.colours.push_back(e->color);
  }
  return d;
}

}  // namespace letters_test
