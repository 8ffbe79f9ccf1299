// The knob cap (a toothed black and white disc with a pointer) and its
// empty underlay.

#include "artwork/KitDrawing.h"
#include "artwork/KnobsStyleKit.h"

void KnobsStyleKit::drawNeoUnderlay(const gfx::Rect&) {}

void KnobsStyleKit::drawNeoOverlay(const gfx::Rect&) {}
