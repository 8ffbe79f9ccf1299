#pragma once
// Shared drawing helpers of KnobsStyleKit: group rectangles derived from the
// frame, points as fractions of a group, outlines held as constant command
// data, and the image builder.

#include <memory>
#include <span>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"

namespace kit {

// The twelve constants of a snapped group rectangle. For the frame's minimum
// edges X, Y and absolute size W, H:
//   left = floor(W fL + aL), right = floor(W fR + aR),
//   top = floor(H fT + aT), bottom = floor(H fB + aB),
//   group = (X + left + bL, Y + top + bT, right - left + cW, bottom - top + cH).
struct SnapConstants {
  double fL, aL, bL;
  double fR, aR, cW;
  double fT, aT, bT;
  double fB, aB, cH;
};

gfx::Rect snappedGroup(const gfx::Rect& frame, const SnapConstants& k);

// The point at fractions (fx, fy) of the group: the group's minimum edge plus
// its absolute size times the fraction (product first, then the sum).
inline gfx::Point at(const gfx::Rect& group, double fx, double fy) {
  return {group.minX() + group.width() * fx, group.minY() + group.height() * fy};
}

// One outline command in fractions of a group. move and line use (x, y);
// curve is (x, y) the end point, then (x1, y1) and (x2, y2) its first and
// second control points; close uses nothing.
enum class Op : unsigned char { move, line, curve, close };

struct Command {
  Op op;
  double x = 0, y = 0;
  double x1 = 0, y1 = 0;
  double x2 = 0, y2 = 0;
};

// Appends the commands, each point computed from the group as it is added.
void appendCommands(gfx::Path& path, const gfx::Rect& group, std::span<const Command> commands);

// One fill: a new path of the commands, the winding rule, the colour set as
// the current fill colour, then the fill.
void fillCommands(const gfx::Rect& group, std::span<const Command> commands,
                  const gfx::Color& color, gfx::WindingRule rule = gfx::WindingRule::nonZero);

// A draw function of the kit.
using DrawFunction = void (*)(const gfx::Rect& frame);

// The image builder: an image of (frame width, frame height), flipped, whose
// handler draws with (0, 0, frame width, frame height) at every rendering
// and answers true. The frame's origin is ignored.
std::shared_ptr<gfx::Image> makeImage(const gfx::Rect& frame, DrawFunction draw);

}  // namespace kit
