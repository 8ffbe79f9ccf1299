// The word pictures: knob labels, switch labels and the wordmark. Each fills
// its letters, one path per letter in reading order, from the outline data
// of LetterData.cpp, as fractions of the picture's group rectangle.

#include "artwork/KitDrawing.h"
#include "artwork/KnobsStyleKit.h"
#include "artwork/LetterData.h"

namespace {

using kit::SnapConstants;

// Group rectangles: the twelve snapping constants of each label.
constexpr SnapConstants biteGroup{0.27319, 0.15, 0.35, 0.68693, 0.2,  -0.06,
                                  0.04473, 0.31, 0.19, 0.21336, -0.4, 0.71};
constexpr SnapConstants curveGroup{0.2205,  0.12, 0.38, 0.76448, 0.29,  -0.17,
                                   0.07865, 0.05, 0.45, 0.25154, -0.19, 0.24};
constexpr SnapConstants hazeGroup{0.22745, -0.38, 0.88, 0.72657, -0.06, -0.32,
                                  0.08256, -0.42, 0.92, 0.23632, 0.22,  -0.65};
constexpr SnapConstants heftGroup{0.26634, -0.38, 0.88, 0.70597, 0.35,  -0.73,
                                  0.0505,  0.42,  0.08, 0.21643, -0.32, 0.73};
constexpr SnapConstants scrubGroup{0.21611, -0.3, 0.8,  0.76217, 0.12, -0.42,
                                   0.07805, 0.37, 0.13, 0.2663,  -0.4, 0.77};
constexpr SnapConstants tiltGroup{0.32933, -0.06, 0.56, 0.6526,  -0.44, 0.38,
                                  0.04129, 0.08,  0.42, 0.19051, 0.37,  -0.28};

// The switch labels' rows, in the same form: x = minX + floor(W fL + aL) + bL,
// width = floor(W fR + aR) - floor(W fL + aL) + cW, and likewise down.
constexpr SnapConstants harshGroup{0.08234, 0.33, 0.17, 0.92354, -0.27, 0.59,
                                   0.15217, 0.15, 0.35, 0.72892, 0.24,  -0.09};
constexpr SnapConstants numbGroup{0.08264, 0.28,  0.22, 0.92116, 0.11, 0.16,
                                  0.15217, -0.09, 0.59, 0.72517, 0.24, -0.33};
constexpr SnapConstants tangyGroup{0.08144, 0.47, 0.03, 0.92894, -0.13, 0.6,
                                   0.22642, 0.14, 0.36, 0.88492, -0.01, 0.14};
constexpr SnapConstants wideGroup{0.05594, -0.45, 0.95, 0.94424, 0.42, -0.87,
                                  0.15217, 0.03,  0.47, 0.86767, 0.24, -0.21};

// Sync's inner group: the group scaled by 0.7628 both ways, centred across,
// its top 0.237213636 group heights down.
gfx::Rect syncInner(const gfx::Rect& g) {
  return {g.minX() + (g.width() - g.width() * 0.7628) * 0.5, g.minY() + g.height() * 0.237213636,
          g.width() * 0.7628, g.height() * 0.7628};
}

// Fills each letter of the word, one path of its own with its rule, in the
// colour made once for the call.
void fillLetters(const gfx::Rect& group, const kit::letters::Word& word, const gfx::Color& black) {
  for (const kit::letters::Letter& letter : word.span())
    kit::fillCommands(group, letter.span(), black,
                      letter.evenOdd ? gfx::WindingRule::evenOdd : gfx::WindingRule::nonZero);
}

// Colour first, then the group rectangle, then the letters.
void drawSnapped(const gfx::Rect& frame, const SnapConstants& k, const kit::letters::Word& word) {
  const gfx::Color black = gfx::Color::rgba(0, 0, 0, 1);
  const gfx::Rect group = kit::snappedGroup(frame, k);
  fillLetters(group, word, black);
}

}  // namespace

void KnobsStyleKit::drawBite(const gfx::Rect& frame) {
  drawSnapped(frame, biteGroup, kit::letters::bite);
}
void KnobsStyleKit::drawCurve(const gfx::Rect& frame) {
  drawSnapped(frame, curveGroup, kit::letters::curve);
}
void KnobsStyleKit::drawHaze(const gfx::Rect& frame) {
  drawSnapped(frame, hazeGroup, kit::letters::haze);
}
void KnobsStyleKit::drawHeft(const gfx::Rect& frame) {
  drawSnapped(frame, heftGroup, kit::letters::heft);
}
void KnobsStyleKit::drawScrub(const gfx::Rect& frame) {
  drawSnapped(frame, scrubGroup, kit::letters::scrub);
}
void KnobsStyleKit::drawTilt(const gfx::Rect& frame) {
  drawSnapped(frame, tiltGroup, kit::letters::tilt);
}

void KnobsStyleKit::drawHarsh(const gfx::Rect& frame) {
  drawSnapped(frame, harshGroup, kit::letters::harsh);
}
void KnobsStyleKit::drawNumb(const gfx::Rect& frame) {
  drawSnapped(frame, numbGroup, kit::letters::numb);
}
void KnobsStyleKit::drawTangy(const gfx::Rect& frame) {
  drawSnapped(frame, tangyGroup, kit::letters::tangy);
}
void KnobsStyleKit::drawCheap(const gfx::Rect& frame) {
  drawSnapped(frame, wideGroup, kit::letters::cheap);
}
void KnobsStyleKit::drawDizzy(const gfx::Rect& frame) {
  drawSnapped(frame, wideGroup, kit::letters::dizzy);
}
void KnobsStyleKit::drawSync(const gfx::Rect& frame) {
  const gfx::Color black = gfx::Color::rgba(0, 0, 0, 1);
  const gfx::Rect inner = syncInner(kit::snappedGroup(frame, wideGroup));
  fillLetters(inner, kit::letters::sync, black);
}

// The wordmark's group is plain fractions of the frame, not snapped.
void KnobsStyleKit::drawWobFooter(const gfx::Rect& frame) {
  const gfx::Color black = gfx::Color::rgba(0, 0, 0, 1);
  const gfx::Rect group{frame.minX() + frame.width() * 0.02, frame.minY() + frame.height() * 0.05,
                        frame.width() * 0.96, frame.height() * 0.9};
  fillLetters(group, kit::letters::wobFooter, black);
}
