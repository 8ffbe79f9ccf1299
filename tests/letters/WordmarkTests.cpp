// The wordmark: "wobblitude" across its whole unsnapped group, on its lines,
// ten paths, two-outline letters even-odd.

#include <gtest/gtest.h>

#include <string>

#include "artwork/KnobsStyleKit.h"
#include "tests/letters/Outlines.h"

namespace {

using namespace letters_test;

// Checks the wobFooter letter data in group fractions: ten paths spelling letters, ordered left to
// right with small gaps, on an ascender line, an x-height line and a baseline, with measured stem
// and serif weights and even-odd fill for two-contour letters. It also checks the drawing from
// drawWobFooter: the group at 384 by 60, how widening the frame stretches only across, and what a
// zero width gives. letters[i] names path i in messages and picks its line checks.
const kit::letters::Word& word = kit::letters::wobFooter;
const std::string letters = "wobblitude";

TEST(Wordmark, TenPathsLeftToRightSpanningTheGroupWithSmallGaps) {
  ASSERT_EQ(word.count, 10u);
  Bounds all;
  double prevRight = 0;
  for (std::size_t i = 0; i < word.count; ++i) {
    const Bounds b = inkBounds(contours(word.paths[i].span()));
    if (i > 0) {
      // Each gap between neighbours must lie between 0.004 and 0.009 of the group width, with 1e-5
      // slack. prevRight is read only from the second letter on.
      EXPECT_GE(b.minX - prevRight, 0.004 - 1e-5) << letters[i];
      EXPECT_LE(b.minX - prevRight, 0.009 + 1e-5) << letters[i];
    }
    prevRight = b.maxX;
    all.add(b);
  }
  EXPECT_NEAR(all.minX, 0, 1e-5);
  EXPECT_NEAR(all.maxX, 1, 1e-5);
  EXPECT_NEAR(all.minY, 0, 1e-5);
  EXPECT_NEAR(all.maxY, 1, 1e-4);
}

TEST(Wordmark, EveryPointControlPointsIncludedLiesInTheGroup) {
  for (const kit::letters::Letter& l : word.span())
    for (const kit::Command& c : l.span())
      for (double v : {c.x, c.y, c.x1, c.y1, c.x2, c.y2}) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
      }
}

TEST(Wordmark, LettersSitOnTheAscenderXHeightAndBaseLines) {
  for (std::size_t i = 0; i < word.count; ++i) {
    const char ch = letters[i];
    double lowestLine = -1, highestLine = 2;
    for (const Contour& c : contours(word.paths[i].span()))
      for (const Seg& s : c.segs)
        if (!s.curve) {
          lowestLine = std::max(lowestLine, s.p.y);
          highestLine = std::min(highestLine, s.p.y);
        }
    // b, l and d must have flat tops at 0, while w, i and u have them at 0.3251 and t at 0.1287.
    // w, b, l, i, u and d must have flat feet at 0.9753. Letters in no string, such as o and e,
    // are not checked.
    if (std::string("bld").find(ch) != std::string::npos) {
      EXPECT_NEAR(highestLine, 0, 1e-5) << ch;
    }
    if (std::string("wiu").find(ch) != std::string::npos) {
      EXPECT_NEAR(highestLine, 0.3251, 1e-4) << ch;
    }
    if (ch == 't') {
      EXPECT_NEAR(highestLine, 0.1287, 5e-4);
    }
    if (std::string("wbliud").find(ch) != std::string::npos) {
      EXPECT_NEAR(lowestLine, 0.9753, 1e-4) << ch;
    }
  }
  // The dot of the i reaches 0.0026.
  const Bounds dot = inkBounds(contours(word.paths[5].span())[1]);
  EXPECT_NEAR(dot.minY, 0.0026, 2e-4);
}

TEST(Wordmark, TwoOutlineLettersAreEvenOddAndTheirCountersStayOpen) {
  for (std::size_t i = 0; i < word.count; ++i) {
    const std::vector<Contour> cs = contours(word.paths[i].span());
    // The evenOdd flag must be set exactly when the letter has two contours.
    EXPECT_EQ(word.paths[i].evenOdd, cs.size() == 2) << letters[i];
  }
  const Drawn d = record(&KnobsStyleKit::drawWobFooter, {0, 0, 384, 60});
  ASSERT_EQ(d.paths.size(), 10u);
  for (std::size_t i = 0; i < d.paths.size(); ++i) {
    EXPECT_EQ(d.colours[i], gfx::Color::rgba(0, 0, 0, 1));
    EXPECT_EQ(d.paths[i].usesEvenOddFillRule(), word.paths[i].evenOdd);
  }
}

TEST(Wordmark, StemsAndSerifsHaveTheStatedWeight) {
  // Across the l half way down its stem.
  const std::vector<double> xs = crossings(contours(word.paths[4].span()), 0.5);
  ASSERT_EQ(xs.size(), 2u);
  EXPECT_GE(xs[1] - xs[0], 0.039);
  EXPECT_LE(xs[1] - xs[0], 0.042);
  // Down through the foot serif of the l, right of its stem.
  const Bounds l = inkBounds(contours(word.paths[4].span()));
  // A quarter turn about the origin makes each old x the new y. Crossings at y = l.maxX − 0.002
  // therefore cut the l vertically just inside its right end, and the gap between the two is the
  // foot serif's thickness.
  std::vector<Contour> turned = rotated(contours(word.paths[4].span()), {0, 0}, 90);
  const std::vector<double> ys = crossings(turned, l.maxX - 0.002);
  ASSERT_EQ(ys.size(), 2u);
  EXPECT_GE(ys[1] - ys[0], 0.16);
  EXPECT_LE(ys[1] - ys[0], 0.17);
}

TEST(Wordmark, TheDefaultFrameGivesTheStatedGroupAndWidthStretchesOnlyAcross) {
  Bounds ink;
  for (const gfx::Path& p : record(&KnobsStyleKit::drawWobFooter, {0, 0, 384, 60}).paths)
    ink.add(inkBounds(contours(p)));
  // At 384 by 60 the group is 2% of the width in from each side (7.68 and 376.32) and 5% of the
  // height in from top and bottom (3 and 57).
  EXPECT_NEAR(ink.minX, 7.68, 1e-3);
  EXPECT_NEAR(ink.maxX, 376.32, 1e-3);
  EXPECT_NEAR(ink.minY, 3, 1e-3);
  EXPECT_NEAR(ink.maxY, 57, 6e-3);

  const Drawn narrow = record(&KnobsStyleKit::drawWobFooter, {0, 0, 384, 60});
  const Drawn wide = record(&KnobsStyleKit::drawWobFooter, {0, 0, 768, 60});
  for (std::size_t i = 0; i < narrow.paths.size(); ++i) {
    const Bounds a = inkBounds(contours(narrow.paths[i])), b = inkBounds(contours(wide.paths[i]));
    // Doubling the frame width must double every letter's width and leave its height unchanged.
    EXPECT_NEAR(b.width(), 2 * a.width(), 1e-9);
    EXPECT_NEAR(b.height(), a.height(), 1e-9);
  }
}

TEST(Wordmark, AFrameWithoutWidthCollapsesEveryLetterOntoALine) {
  for (const gfx::Path& p : record(&KnobsStyleKit::drawWobFooter, {0, 0, 0, 60}).paths)
    EXPECT_EQ(inkBounds(contours(p)).width(), 0);
}

}  // namespace
