/*
 * Implements the outline helpers declared in Outline.h. A Box starts inverted (min 1e300, max
 * -1e300), so the first point added sets it, and an empty outline leaves its width and height
 * negative. Pen gathers segments in order, and close() checks that they return to the start before
 * handing out the contour. map sends every stored point through the transform, control points
 * included. The two bounds work differently: inkBox follows the drawn curve, while pointBox takes
 * the raw points. signedArea flattens curves to measure a contour's winding.
 */
#include "tools/lettergen/Outline.h"

#include "tools/lettergen/Bezier.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lettergen {

void Box::add(Pt p) {
  minX = std::min(minX, p.x);
  maxX = std::max(maxX, p.x);
  minY = std::min(minY, p.y);
  maxY = std::max(maxY, p.y);
}

void Box::add(const Box& b) {
  minX = std::min(minX, b.minX);
  maxX = std::max(maxX, b.maxX);
  minY = std::min(minY, b.minY);
  maxY = std::max(maxY, b.maxY);
}

Pen& Pen::L(double x, double y) {
  // A line keeps zeroed control points; with curve false, the bounds and area code ignore them,
  // although map still transforms them.
  c_.segs.push_back({false, {}, {}, {x, y}});
  return *this;
}

Pen& Pen::C(double x1, double y1, double x2, double y2, double x, double y) {
  c_.segs.push_back({true, {x1, y1}, {x2, y2}, {x, y}});
  return *this;
}

Pt Pen::last() const {
  return c_.segs.empty() ? c_.start : c_.segs.back().p;
}

Contour Pen::close() {
  const Pt e = last();
  // Throws for an empty pen, or when the end misses the start by more than 1e-9 on either axis.
  if (c_.segs.empty() || std::fabs(e.x - c_.start.x) > 1e-9 || std::fabs(e.y - c_.start.y) > 1e-9)
    throw std::logic_error("contour does not end on its start point");
  // Snaps the end exactly onto the start, so drift within the tolerance is not carried into the
  // output.
  c_.segs.back().p = c_.start;
  return c_;
}

Contour map(const Contour& c, const std::function<Pt(Pt)>& f) {
  Contour out;
  out.start = f(c.start);
  for (const Seg& s : c.segs) out.segs.push_back({s.curve, f(s.c1), f(s.c2), f(s.p)});
  return out;
}

Glyph map(const Glyph& g, const std::function<Pt(Pt)>& f) {
  Glyph out{g.ch, {}};
  for (const Contour& c : g.contours) out.contours.push_back(map(c, f));
  return out;
}

Box inkBox(const Contour& c) {
  Box b;
  b.add(c.start);
  Pt prev = c.start;
  for (const Seg& s : c.segs) {
    b.add(s.p);
    if (s.curve) {
      std::vector<double> ts;
      // Both axes append their parameters to one list, and each is evaluated in x and y together.
      // Every such point lies on the curve, so extra values only confirm the bounds and never
      // widen them.
      cubicExtremes(prev.x, s.c1.x, s.c2.x, s.p.x, ts);
      cubicExtremes(prev.y, s.c1.y, s.c2.y, s.p.y, ts);
      for (double t : ts)
        b.add(Pt{cubicAt(prev.x, s.c1.x, s.c2.x, s.p.x, t),
                 cubicAt(prev.y, s.c1.y, s.c2.y, s.p.y, t)});
    }
    // Seg stores only its end point, so each curve's start is carried over from the previous
    // segment.
    prev = s.p;
  }
  return b;
}

Box inkBox(const Glyph& g) {
  Box b;
  for (const Contour& c : g.contours) b.add(inkBox(c));
  return b;
}

Box inkBox(const std::vector<Glyph>& gs) {
  Box b;
  for (const Glyph& g : gs) b.add(inkBox(g));
  return b;
}

Box pointBox(const Glyph& g) {
  Box b;
  for (const Contour& c : g.contours) {
    b.add(c.start);
    for (const Seg& s : c.segs) {
      b.add(s.p);
      if (s.curve) {
        b.add(s.c1);
        b.add(s.c2);
      }
    }
  }
  return b;
}

double signedArea(const Contour& c) {
  // Shoelace over the outline flattened finely; exact enough for telling
  // the direction of a contour.
  double a = 0;
  Pt p0 = c.start;
  // One shoelace term per edge. For the unit square (0,0)→(1,0)→(1,1)→(0,1)→(0,0), the terms are
  // 0, 0.5, 0.5 and 0, giving +1 for that counter-clockwise order.
  auto edge = [&a](Pt p, Pt q) { a += (p.x * q.y - q.x * p.y) / 2; };
  for (const Seg& s : c.segs) {
    if (!s.curve) {
      edge(p0, s.p);
    } else {
      Pt prev = p0;
      // Each cubic becomes 32 chords, from t = 1/32 to t = 1; straight segments add a single term.
      for (int i = 1; i <= 32; ++i) {
        const double t = i / 32.0;
        const Pt q{cubicAt(p0.x, s.c1.x, s.c2.x, s.p.x, t),
                   cubicAt(p0.y, s.c1.y, s.c2.y, s.p.y, t)};
        edge(prev, q);
        prev = q;
      }
    }
    p0 = s.p;
  }
  return a;
}

int countLines(const Glyph& g) {
  int n = 0;
  for (const Contour& c : g.contours)
    for (const Seg& s : c.segs) n += s.curve ? 0 : 1;
  return n;
}

int countCurves(const Glyph& g) {
  int n = 0;
  for (const Contour& c : g.contours)
    for (const Seg& s : c.segs) n += s.curve ? 1 : 0;
  return n;
}

}  // namespace lettergen
