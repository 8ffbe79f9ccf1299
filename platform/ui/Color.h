#pragma once
// The named colours of the toolkit. Colours themselves are gfx::Color values
// (red, green, blue, alpha from 0 to 1, not premultiplied).

#include "platform/graphics/Color.h"

namespace ui {

using Color = gfx::Color;

constexpr Color blackColor() {
  return {0, 0, 0, 1};
}
constexpr Color whiteColor() {
  return {1, 1, 1, 1};
}
constexpr Color grayColor() {
  return {0.5, 0.5, 0.5, 1};
}
constexpr Color darkGrayColor() {
  return {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1};
}
constexpr Color lightGrayColor() {
  return {2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1};
}
constexpr Color clearColor() {
  return {0, 0, 0, 0};
}
constexpr Color colorWithRed(double red, double green, double blue, double alpha) {
  return {red, green, blue, alpha};
}

}  // namespace ui
