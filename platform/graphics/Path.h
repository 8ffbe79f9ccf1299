#pragma once
// A vector path: subpaths of moves, lines, cubic and quadratic curves and
// closes, a winding rule and a line width. Filling and stroking go to the
// calling thread's current context.

#include <cstddef>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace gfx {

// Raw values are those a path reports for its elements.
enum class ElementKind : int {
  moveTo = 0,
  lineTo = 1,
  curveTo = 2,
  closePath = 3,
  quadCurveTo = 4
};
enum class WindingRule : int { nonZero = 0, evenOdd = 1 };

// One element with its points: move and line one (the point), cubic curve
// three (control 1, control 2, end), quadratic two (control, end), close none.
struct PathElement {
  ElementKind kind = ElementKind::moveTo;
  Point points[3] = {};
};

class Path {
 public:
  Path() = default;
  virtual ~Path() = default;
  Path(const Path&) = default;
  Path& operator=(const Path&) = default;
  Path(Path&&) noexcept = default;
  Path& operator=(Path&&) noexcept = default;

  // A new path of the class it is called for (P), holding one oval
  // inscribed in the rectangle.
  template <class P = Path>
  static P ovalIn(const Rect& rect) {
    P path;
    path.appendOval(rect);
    return path;
  }

  void moveTo(Point p);
  void lineTo(Point p);
  void curveTo(Point end, Point control1, Point control2);
  void quadCurveTo(Point end, Point control);
  void closePath();
  // Four cubic quarter arcs from the middle of the right edge, turning
  // towards larger y first; nothing for an empty rectangle.
  void appendOval(const Rect& rect);

  // The names the artwork draws with.
  void addLine(Point to) { lineTo(to); }
  void addCurve(Point to, Point controlPoint1, Point controlPoint2) {
    curveTo(to, controlPoint1, controlPoint2);
  }

  void reserve(std::size_t elements) { elements_.reserve(elements); }
  void removeAllPoints() { elements_.clear(); }

  std::size_t elementCount() const { return elements_.size(); }
  // The kind of element index; its points are copied into points (room for
  // three) when points is not null.
  ElementKind elementAt(std::size_t index, Point* points) const;
  const std::vector<PathElement>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }

  WindingRule windingRule() const { return windingRule_; }
  void setWindingRule(WindingRule rule) { windingRule_ = rule; }
  bool usesEvenOddFillRule() const { return windingRule_ == WindingRule::evenOdd; }
  void setUsesEvenOddFillRule(bool evenOdd) {
    windingRule_ = evenOdd ? WindingRule::evenOdd : WindingRule::nonZero;
  }
  // In-place modification: reads the flag, lets f change it, writes it back.
  template <class F>
  void modifyUsesEvenOddFillRule(F&& f) {
    bool value = usesEvenOddFillRule();
    f(value);
    setUsesEvenOddFillRule(value);
  }

  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }

  // Colour helpers that leave the path untouched.
  void setFill(const Color& color) const { color.setFill(); }
  void setStroke(const Color& color) const { color.setStroke(); }

  // Fill with the winding rule, or stroke with the line width, in the
  // current context's colour; nothing without a current context.
  void fill() const;
  void stroke() const;

  // A new path with the same elements rebuilt one by one (the form other
  // code takes paths in); the winding rule and line width are not copied.
  Path cgPath() const;

  friend bool operator==(const Path& a, const Path& b);

 private:
  std::vector<PathElement> elements_;
  WindingRule windingRule_ = WindingRule::nonZero;
  double lineWidth_ = 1.0;
};

bool operator==(const PathElement& a, const PathElement& b);

}  // namespace gfx
