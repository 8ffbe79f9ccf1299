// The image of every picture: made by the image builder around the picture's
// draw function, except the underlay's, which draws nothing.

#include "artwork/KitDrawing.h"
#include "artwork/KnobsStyleKit.h"

using Kit = KnobsStyleKit;
using ImagePtr = std::shared_ptr<gfx::Image>;

// Each function passes the matching draw function by address; makeImage keeps only the size of f,
// so its origin is dropped here.
ImagePtr Kit::imageOfRadioOff(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawRadioOff);
}
ImagePtr Kit::imageOfRadioOn(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawRadioOn);
}
ImagePtr Kit::imageOfNeoOverlay(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawNeoOverlay);
}

// Built without makeImage, but with the same size and flipped flag as the others; the handler
// draws nothing and reports success.
ImagePtr Kit::imageOfNeoUnderlay(const gfx::Rect& f) {
  return gfx::Image::make(f.size, true, [](const gfx::Rect&) { return true; });
}

ImagePtr Kit::imageOfBite(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawBite);
}
ImagePtr Kit::imageOfCurve(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawCurve);
}
ImagePtr Kit::imageOfHaze(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawHaze);
}
ImagePtr Kit::imageOfHeft(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawHeft);
}
ImagePtr Kit::imageOfScrub(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawScrub);
}
ImagePtr Kit::imageOfTilt(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawTilt);
}

ImagePtr Kit::imageOfHarsh(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawHarsh);
}
ImagePtr Kit::imageOfNumb(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawNumb);
}
ImagePtr Kit::imageOfTangy(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawTangy);
}
ImagePtr Kit::imageOfCheap(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawCheap);
}
// Dizzy's group constants are the same as Cheap's, so the two images differ only through their
// draw functions.
ImagePtr Kit::imageOfDizzy(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawDizzy);
}
// Sync's draw function shrinks its group before filling, and this image inherits that through the
// draw function.
ImagePtr Kit::imageOfSync(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawSync);
}

// The wordmark's group comes from plain fractions of the frame with no snapping, so at any size
// its edges can fall between whole points.
ImagePtr Kit::imageOfWobFooter(const gfx::Rect& f) {
  return kit::makeImage(f, &Kit::drawWobFooter);
}
