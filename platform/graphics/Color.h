#pragma once
// Colours as red, green, blue and alpha, 0 to 1, not premultiplied.

namespace gfx {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  static constexpr Color rgba(double r, double g, double b, double a) { return {r, g, b, a}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color gray() { return {0.5, 0.5, 0.5, 1}; }
  static constexpr Color darkGray() { return {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }

  // Make this the fill or stroke colour of the calling thread's current
  // context; nothing happens without one.
  void setFill() const;
  void setStroke() const;

  friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace gfx
