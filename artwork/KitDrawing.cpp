/*
 * Carries out the kit's shared drawing steps. snappedGroup turns a frame into a group rectangle
 * whose edges are floored to whole points. appendCommands and fillCommands turn constant command
 * data into a filled path inside that group, and makeImage wraps a draw function in an image that
 * redraws from its own origin.
 */
#include "artwork/KitDrawing.h"

#include <cmath>

namespace kit {

gfx::Rect snappedGroup(const gfx::Rect& frame, const SnapConstants& k) {
  const double X = frame.minX(), Y = frame.minY();
  const double W = frame.width(), H = frame.height();
  // With knobCapGroup and W = 100: left = floor(19.444 + 0.5) = 19, right = floor(80.556 − 0.5) =
  // 80, width = 80 − 19 + 1 = 62.
  const double left = std::floor(W * k.fL + k.aL);
  const double right = std::floor(W * k.fR + k.aR);
  const double top = std::floor(H * k.fT + k.aT);
  const double bottom = std::floor(H * k.fB + k.aB);
  return {X + left + k.bL, Y + top + k.bT, right - left + k.cW, bottom - top + k.cH};
}

void appendCommands(gfx::Path& path, const gfx::Rect& group, std::span<const Command> commands) {
  for (const Command& c : commands) {
    switch (c.op) {
      case Op::move:
        path.moveTo(at(group, c.x, c.y));
        break;
      case Op::line:
        path.addLine(at(group, c.x, c.y));
        break;
      case Op::curve:
        path.addCurve(at(group, c.x, c.y), at(group, c.x1, c.y1), at(group, c.x2, c.y2));
        break;
      case Op::close:
        path.closePath();
        break;
    }
  }
}

void fillCommands(const gfx::Rect& group, std::span<const Command> commands,
                  const gfx::Color& color, gfx::WindingRule rule) {
  gfx::Path path;
  // One reserved element per command, so appending never grows the path.
  path.reserve(commands.size());
  appendCommands(path, group, commands);
  path.setWindingRule(rule);
  color.setFill();
  path.fill();
}

std::shared_ptr<gfx::Image> makeImage(const gfx::Rect& frame, DrawFunction draw) {
  const gfx::Size size = frame.size;
  return gfx::Image::make(size, true, [size, draw](const gfx::Rect&) {
    // The handler captures only the size and the function pointer, so it keeps no reference to
    // frame and ignores the rectangle it is given.
    draw(gfx::Rect{0, 0, size.width, size.height});
    return true;
  });
}

}  // namespace kit
