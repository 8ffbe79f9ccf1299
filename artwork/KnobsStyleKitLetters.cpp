// The word pictures: knob labels, switch labels and the wordmark.
// Placeholders that draw nothing until the letter outlines are in.

#include "artwork/KitDrawing.h"
#include "artwork/KnobsStyleKit.h"

void KnobsStyleKit::drawBite(const gfx::Rect&) {}
void KnobsStyleKit::drawCurve(const gfx::Rect&) {}
void KnobsStyleKit::drawHaze(const gfx::Rect&) {}
void KnobsStyleKit::drawHeft(const gfx::Rect&) {}
void KnobsStyleKit::drawScrub(const gfx::Rect&) {}
void KnobsStyleKit::drawTilt(const gfx::Rect&) {}

void KnobsStyleKit::drawHarsh(const gfx::Rect&) {}
void KnobsStyleKit::drawNumb(const gfx::Rect&) {}
void KnobsStyleKit::drawTangy(const gfx::Rect&) {}
void KnobsStyleKit::drawCheap(const gfx::Rect&) {}
void KnobsStyleKit::drawDizzy(const gfx::Rect&) {}
void KnobsStyleKit::drawSync(const gfx::Rect&) {}

void KnobsStyleKit::drawWobFooter(const gfx::Rect&) {}
