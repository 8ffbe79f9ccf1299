/*
 * Declares a drawing kit that holds only static members. Each picture has a draw function and an
 * image function with the same default frame: 64 × 64 for switch faces, 360 × 360 for the knob cap
 * and knob labels, 160 × 64 for switch labels and 384 × 60 for the wordmark. Each image function
 * hands its draw function to the image builder, so a picture and its image agree by construction.
 * The exception is the underlay's image, which is built with an empty handler.
 */
#pragma once
// The vector pictures of the product: switch faces, knob cap (and its empty
// underlay), knob labels, switch labels and the wordmark. For each picture X,
// drawX fills it, scaled to the frame, into the calling thread's current
// graphics context; imageOfX returns an image of the frame's size (origin
// ignored, flipped: top-left origin) that draws the picture anew each time
// it is rendered. Nothing is cached and the class holds no state.

#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

class KnobsStyleKit {
 public:
  // The deleted constructor means no instance exists; every member is called through the class.
  KnobsStyleKit() = delete;

  // Switch faces.
  static void drawRadioOff(const gfx::Rect& frame = gfx::Rect{0, 0, 64, 64});
  // The on face draws the dot and then the same ring in the same group rectangle as the off face,
  // so the on and off faces of one frame line up.
  static void drawRadioOn(const gfx::Rect& frame = gfx::Rect{0, 0, 64, 64});
  // Knob cap and its empty underlay.
  static void drawNeoUnderlay(const gfx::Rect& frame = gfx::Rect{0, 0, 360, 360});
  // Five fills in order, each over the last: black rim, white notched disc, black inner ring,
  // white pointer edge and black pointer.
  static void drawNeoOverlay(const gfx::Rect& frame = gfx::Rect{0, 0, 360, 360});
  // Knob labels.
  static void drawBite(const gfx::Rect& frame = gfx::Rect{0, 0, 360, 360});
  // Each knob label fills a smaller group rectangle taken from its own snapping constants, so a
  // label needs only the same frame as the cap, not its own placement.
  static void drawCurve(const gfx::Rect& frame = gfx::Rect{0, 0, 360, 360});
  static void drawHaze(const gfx::Rect& frame = gfx::Rect{0, 0, 360, 360});
  static void drawHeft(const gfx::Rect& frame = gfx::Rect{0, 0, 360, 360});
  static void drawScrub(const gfx::Rect& frame = gfx::Rect{0, 0, 360, 360});
  static void drawTilt(const gfx::Rect& frame = gfx::Rect{0, 0, 360, 360});
  // Switch labels.
  static void drawHarsh(const gfx::Rect& frame = gfx::Rect{0, 0, 160, 64});
  static void drawNumb(const gfx::Rect& frame = gfx::Rect{0, 0, 160, 64});
  static void drawTangy(const gfx::Rect& frame = gfx::Rect{0, 0, 160, 64});
  static void drawCheap(const gfx::Rect& frame = gfx::Rect{0, 0, 160, 64});

  // Only the frame's size counts, so frames that differ only in origin give the same image.
  static std::shared_ptr<gfx::Image> imageOfRadioOff(const gfx::Rect& frame = gfx::Rect{0, 0, 64,
                                                                                        64});
  static std::shared_ptr<gfx::Image> imageOfRadioOn(const gfx::Rect& frame = gfx::Rect{0, 0, 64,
                                                                                       64});
  // This image never calls drawNeoUnderlay; its handler draws nothing and answers true.
  static std::shared_ptr<gfx::Image> imageOfNeoUnderlay(const gfx::Rect& frame = gfx::Rect{
                                                            0, 0, 360, 360});
  // The application window uses this at 100 × 100.
  static std::shared_ptr<gfx::Image> imageOfNeoOverlay(const gfx::Rect& frame = gfx::Rect{0, 0, 360,
                                                                                          360});
  static std::shared_ptr<gfx::Image> imageOfBite(const gfx::Rect& frame = gfx::Rect{0, 0, 360,
                                                                                    360});
  static std::shared_ptr<gfx::Image> imageOfCurve(const gfx::Rect& frame = gfx::Rect{0, 0, 360,
                                                                                     360});
  static std::shared_ptr<gfx::Image> imageOfHaze(const gfx::Rect& frame = gfx::Rect{0, 0, 360,
                                                                                    360});
  static std::shared_ptr<gfx::Image> imageOfHeft(const gfx::Rect& frame = gfx::Rect{0, 0, 360,
                                                                                    360});
  static std::shared_ptr<gfx::Image> imageOfScrub(const gfx::Rect& frame = gfx::Rect{0, 0, 360,
                                                                                     360});
  static std::shared_ptr<gfx::Image> imageOfTilt(const gfx::Rect& frame = gfx::Rect{0, 0, 360,
                                                                                    360});
  static std::shared_ptr<gfx::Image> imageOfHarsh(const gfx::Rect& frame = gfx::Rect{0, 0, 160,
                                                                                     64});
  static std::shared_ptr<gfx::Image> imageOfNumb(const gfx::Rect& frame = gfx::Rect{0, 0, 160, 64});
  static std::shared_ptr<gfx::Image> imageOfTangy(const gfx::Rect& frame = gfx::Rect{0, 0, 160,
                                                                                     64});
  static std::shared_ptr<gfx::Image> imageOfCheap(const gfx::Rect& frame = gfx::Rect{0, 0, 160,
                                                                                     64});

  // Wordmark.
  static void drawWobFooter(const gfx::Rect& frame = gfx::Rect{0, 0, 384, 60});
  // Not snapped: the default 384 × 60 frame gives the group (7.68, 3, 368.64, 54).
  static std::shared_ptr<gfx::Image> imageOfWobFooter(const gfx::Rect& frame = gfx::Rect{0, 0, 384,
                                                                                         60});

  static void drawDizzy(const gfx::Rect& frame = gfx::Rect{0, 0, 160, 64});
  static std::shared_ptr<gfx::Image> imageOfDizzy(const gfx::Rect& frame = gfx::Rect{0, 0, 160,
                                                                                     64});
  static void drawSync(const gfx::Rect& frame = gfx::Rect{0, 0, 160, 64});
  static std::shared_ptr<gfx::Image> imageOfSync(const gfx::Rect& frame = gfx::Rect{0, 0, 160, 64});
};
