// The knob cap (a toothed black and white disc with a diamond pointer at
// 12 o'clock) and its empty underlay.

#include "artwork/KitDrawing.h"
#include "artwork/KitGroups.h"
#include "artwork/KnobsStyleKit.h"
#include "artwork/NeoCapData.h"

namespace {

using kit::Command;
using kit::Op;

// The pointer: a rhombus on the axis fx 0.49955, a white one and the same
// one 0.04705 lower in black over it, leaving a white tip and edge.
constexpr Command pointerEdge[] = {
    {Op::move, 0.49955, 0.15591},
    {Op::line, 0.55545, 0.305},
    {Op::line, 0.49955, 0.45409},
    {Op::line, 0.44364, 0.305},
    {Op::close},
};

constexpr Command pointer[] = {
    {Op::move, 0.49955, 0.20295},
    {Op::line, 0.55545, 0.35205},
    {Op::line, 0.49955, 0.50114},
    {Op::line, 0.44364, 0.35205},
    {Op::close},
};

}  // namespace

void KnobsStyleKit::drawNeoUnderlay(const gfx::Rect&) {}

void KnobsStyleKit::drawNeoOverlay(const gfx::Rect& frame) {
  const gfx::Color black = gfx::Color::rgba(0, 0, 0, 1);
  const gfx::Color white = gfx::Color::rgba(1, 1, 1, 1);
  const gfx::Rect group = kit::snappedGroup(frame, kit::knobCapGroup);

  kit::fillCommands(group, kit::cap::rim, black);
  kit::fillCommands(group, kit::cap::notchedDisc, white);
  kit::fillCommands(group, kit::cap::innerRing, black);
  kit::fillCommands(group, pointerEdge, white);
  kit::fillCommands(group, pointer, black);
}
