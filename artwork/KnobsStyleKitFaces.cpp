// The switch faces: a black ring (off), and the ring with a black dot (on).

#include <cmath>

#include "artwork/KitDrawing.h"
#include "artwork/KitGroups.h"
#include "artwork/KnobsStyleKit.h"

namespace {

using kit::Command;
using kit::Op;

// Outer circle of diameter 1 and inner one of 0.75, both from the top
// clockwise; filled even-odd, only the band between them is black.
constexpr Command ring[] = {
    {Op::move, 0.5, 0},
    {Op::curve, 1, 0.5, 0.77596, 0, 1, 0.22404},
    {Op::curve, 0.5, 1, 1, 0.77596, 0.77596, 1},
    {Op::curve, 0, 0.5, 0.22404, 1, 0, 0.77596},
    {Op::curve, 0.5, 0, 0, 0.22404, 0.22404, 0},
    {Op::close},
    {Op::move, 0.5, 0.125},
    {Op::curve, 0.875, 0.5, 0.70697, 0.125, 0.875, 0.29303},
    {Op::curve, 0.5, 0.875, 0.875, 0.70697, 0.70697, 0.875},
    {Op::curve, 0.125, 0.5, 0.29303, 0.875, 0.125, 0.70697},
    {Op::curve, 0.5, 0.125, 0.125, 0.29303, 0.29303, 0.125},
    {Op::close},
};

void fillRing(const gfx::Rect& group) {
  gfx::Path path;
  path.reserve(std::size(ring));
  kit::appendCommands(path, group, ring);
  path.setUsesEvenOddFillRule(true);
  gfx::Color::black().setFill();
  path.fill();
}

}  // namespace

void KnobsStyleKit::drawRadioOff(const gfx::Rect& frame) {
  fillRing(kit::snappedGroup(frame, kit::switchFaceGroup));
}

void KnobsStyleKit::drawRadioOn(const gfx::Rect& frame) {
  const gfx::Rect group = kit::snappedGroup(frame, kit::switchFaceGroup);
  // The dot covers the middle half of the group, edges on whole points of it.
  const double gw = group.width(), gh = group.height();
  const double left = std::floor(gw * 0.25 + 0.5), right = std::floor(gw * 0.75 + 0.5);
  const double top = std::floor(gh * 0.25 + 0.5), bottom = std::floor(gh * 0.75 + 0.5);
  const gfx::Rect dotRect{group.minX() + left, group.minY() + top, right - left, bottom - top};
  const gfx::Path dot = gfx::Path::ovalIn(dotRect);
  gfx::Color::black().setFill();
  dot.fill();
  fillRing(group);
}
