#pragma once
// Points, sizes and rectangles in points, 64-bit. A rectangle keeps the
// origin and size it was given (a negative size stays negative); the edge
// and size accessors read its standardised form: the smaller edge as the
// minimum and the absolute size.

#include <cmath>

namespace gfx {

struct Point {
  double x = 0;
  double y = 0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}
  constexpr Rect(double x, double y, double width, double height)
      : origin{x, y}, size{width, height} {}

  // Standardised accessors: minimum edge and absolute size.
  double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
  double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
  double width() const { return std::fabs(size.width); }
  double height() const { return std::fabs(size.height); }
  double maxX() const { return minX() + width(); }
  double maxY() const { return minY() + height(); }
  double midX() const { return minX() + width() * 0.5; }
  double midY() const { return minY() + height() * 0.5; }

  Rect standardized() const { return {minX(), minY(), width(), height()}; }
  bool isEmpty() const { return size.width == 0 || size.height == 0; }
  // Whether `inner` lies wholly inside this rectangle.
  bool contains(const Rect& inner) const {
    return inner.minX() >= minX() && inner.maxX() <= maxX() && inner.minY() >= minY() &&
           inner.maxY() <= maxY();
  }
  // The part both rectangles cover; empty (all zero) when they do not overlap.
  Rect intersection(const Rect& other) const {
    const double x0 = std::fmax(minX(), other.minX()), x1 = std::fmin(maxX(), other.maxX());
    const double y0 = std::fmax(minY(), other.minY()), y1 = std::fmin(maxY(), other.maxY());
    if (!(x1 > x0) || !(y1 > y0)) return {};
    return {x0, y0, x1 - x0, y1 - y0};
  }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace gfx
