#pragma once
// Outlines of the letter generator: contours of straight and cubic segments
// in a y-up design space, and the few geometric operations the generator
// needs (transforms, exact bounds, signed area).

#include <functional>
#include <vector>

namespace lettergen {

struct Pt {
  double x = 0, y = 0;
};

// A line carries only its end point; a curve its end and two control points
// in drawing order (c1 leaves the previous point, c2 arrives at the end).
struct Seg {
  bool curve = false;
  Pt c1, c2, p;
};

struct Contour {
  Pt start;
  std::vector<Seg> segs;
};

struct Box {
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  void add(Pt p);
  void add(const Box& b);
  double width() const { return maxX - minX; }
  double height() const { return maxY - minY; }
};

struct Glyph {
  char ch = 0;
  std::vector<Contour> contours;
};

// Builds one contour; the last segment must end on the start point.
class Pen {
 public:
  explicit Pen(double x, double y) { c_.start = {x, y}; }
  Pen& L(double x, double y);
  // Control points first, end point last (Bezier order).
  Pen& C(double x1, double y1, double x2, double y2, double x, double y);
  Contour close();
  Pt last() const;

 private:
  Contour c_;
};

Contour map(const Contour& c, const std::function<Pt(Pt)>& f);
Glyph map(const Glyph& g, const std::function<Pt(Pt)>& f);

// Exact bounds of the outline (curve extremes included, control points not).
Box inkBox(const Contour& c);
Box inkBox(const Glyph& g);
Box inkBox(const std::vector<Glyph>& gs);
// Bounds of every point, control points included.
Box pointBox(const Glyph& g);

// Signed area of the filled contour, positive when counter-clockwise in a
// y-up space.
double signedArea(const Contour& c);

int countLines(const Glyph& g);
int countCurves(const Glyph& g);

}  // namespace lettergen
