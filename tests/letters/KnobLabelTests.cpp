// The six knob labels: group rectangles, the tight box of the ink, letters
// turned onto the label circle, their sizes and counts, and the fixed rows.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "artwork/KnobsStyleKit.h"
#include "tests/letters/Outlines.h"

namespace {

using namespace letters_test;

// One row per knob label: its word, its drawing function, its raw outline data, and the expected
// totals over all its letter paths. It also holds the ink box at the default frame and one turn in
// degrees for each character of the word.
struct KnobLabel {
  const char* word;
  void (*draw)(const gfx::Rect&);
  const kit::letters::Word* data;
  int subpaths, lines, curves;
  // Given as x, y, width, height and read back through minX()/maxX(). For tilt, 118.56 + 116.38
  // gives a maxX of 234.94.
  gfx::Rect group;  // at (0, 0, 360, 360)
  // Degrees that rise from the first letter to the last. uprightLetters rotates letter i by
  // -turns[i], so this vector needs at least as many entries as the word has characters.
  std::vector<double> turns;
};

// Order matters: SharedLettersAreOneAndAQuarterTimesTheSwitchLetters takes labels[3] as "heft".
const KnobLabel labels[] = {
    {"bite",
     &KnobsStyleKit::drawBite,
     &kit::letters::bite,
     7,
     34,
     25,
     {98.35, 16.19, 148.94, 60.71},
     {-23.22, -6.28, 6.35, 22.15}},
    {"curve",
     &KnobsStyleKit::drawCurve,
     &kit::letters::curve,
     6,
     50,
     25,
     {79.38, 28.45, 195.83, 62.24},
     {-38.74, -19.07, -1.12, 16.29, 35.62}},
    {"haze",
     &KnobsStyleKit::drawHaze,
     &kit::letters::haze,
     6,
     41,
     25,
     {81.88, 29.92, 179.68, 55.35},
     {-29.81, -8.90, 10.31, 28.81}},
    {"heft",
     &KnobsStyleKit::drawHeft,
     &kit::letters::heft,
     5,
     47,
     21,
     {95.88, 18.08, 158.27, 59.73},
     {-24.01, -4.16, 12.81, 25.78}},
    {"scrub",
     &KnobsStyleKit::drawScrub,
     &kit::letters::scrub,
     6,
     48,
     34,
     {77.8, 28.13, 196.58, 67.77},
     {-39.17, -21.46, -4.70, 12.91, 34.42}},
    {"tilt",
     &KnobsStyleKit::drawTilt,
     &kit::letters::tilt,
     5,
     44,
     12,
     {118.56, 14.42, 116.38, 53.72},
     {-20.31, -7.46, 4.91, 17.62}},
};

// Ink width and height of each letter, upright, at the default frame.
const std::map<char, std::pair<double, double>> inkSize = {
    {'a', {34.20, 32.88}}, {'b', {36.18, 45.66}}, {'c', {31.20, 31.38}}, {'e', {31.32, 31.92}},
    {'f', {23.16, 46.08}}, {'h', {37.26, 45.00}}, {'i', {16.80, 44.88}}, {'l', {17.52, 45.00}},
    {'r', {22.44, 31.50}}, {'s', {28.38, 31.44}}, {'t', {19.98, 40.14}}, {'u', {36.06, 30.84}},
    {'v', {36.78, 30.00}}, {'z', {30.18, 30.00}},
};

// Centre (180, 180) is the middle of this frame. The radius and angle checks below only hold for
// this frame.
constexpr gfx::Rect defaultFrame{0, 0, 360, 360};
const gfx::Point centre{180, 180};

// The union of the exact curve-aware ink boxes of every filled path, so control points that stick
// out do not widen it.
Bounds drawnInk(const Drawn& d) {
  Bounds b;
  for (const gfx::Path& p : d.paths) b.add(inkBounds(contours(p)));
  return b;
}

// gtest calls this to name the parameter in failure output instead of dumping the struct's bytes.
void PrintTo(const KnobLabel& k, std::ostream* os) {
  *os << k.word;
}

class EachKnobLabel : public testing::TestWithParam<KnobLabel> {};

TEST_P(EachKnobLabel, FillsOneBlackNonZeroPathPerLetterWithTheListedCommands) {
  const KnobLabel& k = GetParam();
  const Drawn d = record(k.draw, defaultFrame);
  // One fill per letter, so a dot such as the i's in "tilt" lives inside its letter's path rather
  // than in a fill of its own.
  ASSERT_EQ(d.paths.size(), std::string(k.word).size());
  int subpaths = 0, lines = 0, curves = 0;
  for (std::size_t i = 0; i < d.paths.size(); ++i) {
    EXPECT_EQ(d.colours[i], gfx::Color::rgba(0, 0, 0, 1));
    EXPECT_EQ(d.paths[i].windingRule(), gfx::WindingRule::nonZero);
    // Counts come from the recorded path elements, so they reflect what the kit actually drew, not
    // the raw data.
    const std::vector<Contour> cs = contours(d.paths[i]);
    subpaths += static_cast<int>(cs.size());
    lines += lineCount(cs);
    curves += curveCount(cs);
  }
  EXPECT_EQ(subpaths, k.subpaths);
  EXPECT_EQ(lines, k.lines);
  EXPECT_EQ(curves, k.curves);
}

// A tolerance of 0.003 fits group rectangles that are listed to two decimals.
TEST_P(EachKnobLabel, TheGroupRectangleIsTheTightBoxOfTheInkAtTheDefaultFrame) {
  const KnobLabel& k = GetParam();
  const Bounds ink = drawnInk(record(k.draw, defaultFrame));
  EXPECT_NEAR(ink.minX, k.group.minX(), 0.003);
  EXPECT_NEAR(ink.minY, k.group.minY(), 0.003);
  EXPECT_NEAR(ink.maxX, k.group.maxX(), 0.003);
  EXPECT_NEAR(ink.maxY, k.group.maxY(), 0.003);
}

// Raw fractions are checked directly: on-curve points must lie in the unit square of the group.
// Curve control points may stray up to 0.04 outside it, because the group is the tight box of the
// ink, not of the control hull.
TEST_P(EachKnobLabel, OnCurvePointsLieInTheGroupAndControlPointsBarelyOutside) {
  for (const kit::letters::Letter& letter : GetParam().data->span())
    for (const kit::Command& c : letter.span()) {
      EXPECT_GE(c.x, 0);
      EXPECT_LE(c.x, 1);
      EXPECT_GE(c.y, 0);
      EXPECT_LE(c.y, 1);
      if (c.op == kit::Op::curve)
        for (double v : {c.x1, c.y1, c.x2, c.y2}) {
          EXPECT_GE(v, -0.04);
          EXPECT_LE(v, 1.04);
        }
    }
}

// Each letter turned back upright about the frame's centre by its turn.
std::vector<std::vector<Contour>> uprightLetters(const KnobLabel& k) {
  // Letter i is paired with turns[i]. For example, bite's b with a turn of -23.22 is rotated by
  // +23.22 about (180, 180).
  const Drawn d = record(k.draw, defaultFrame);
  std::vector<std::vector<Contour>> out;
  for (std::size_t i = 0; i < d.paths.size(); ++i)
    out.push_back(rotated(contours(d.paths[i]), centre, -k.turns[i]));
  return out;
}

TEST_P(EachKnobLabel, LettersStandOnRadius120AtTheirTurnsWithTheListedSizes) {
  const KnobLabel& k = GetParam();
  const auto upright = uprightLetters(k);
  for (std::size_t i = 0; i < upright.size(); ++i) {
    const char ch = k.word[i];
    const Bounds b = inkBounds(upright[i]);
    SCOPED_TRACE(std::string(k.word) + " " + ch);
    // Upright, the middle of the letter's foot lies on the vertical
    // through the centre: for flat feet (measured just above them)
    // within half a point, for curved bottoms (the middle of the ink)
    // within 1.4 points.
    if (std::string("fhilrvz").find(ch) != std::string::npos) {
      // Only the outermost pair of crossings half a point above the bottom is used, which spans
      // the whole foot even when a letter has two stems.
      const std::vector<double> foot = crossings(upright[i], b.maxY - 0.5);
      ASSERT_GE(foot.size(), 2u);
      EXPECT_NEAR((foot.front() + foot.back()) / 2, centre.x, 0.5);
    } else {
      EXPECT_NEAR((b.minX + b.maxX) / 2, centre.x, 1.4);
    }
    // Its foot: flat feet within half a point of radius 120, curved
    // bottoms dipping to about 118.8.
    const double bottomRadius = centre.y - b.maxY;
    EXPECT_GE(bottomRadius, 118.6);
    EXPECT_LE(bottomRadius, 120.5);
    // The letter sizes come from inkSize, measured with the letter upright, so the turn of the
    // letter does not affect them.
    EXPECT_NEAR(b.width(), inkSize.at(ch).first, 0.35);
    EXPECT_NEAR(b.height(), inkSize.at(ch).second, 0.35);
  }
}

TEST_P(EachKnobLabel, TheWordArcsOverTheTopWithGapsOfAFewDegrees) {
  const KnobLabel& k = GetParam();
  const Drawn d = record(k.draw, defaultFrame);
  double first = 0, last = 0, prevEnd = 0;
  for (std::size_t i = 0; i < d.paths.size(); ++i) {
    // Angular extent of the letter, clockwise from 12 o'clock.
    double lo = 1e9, hi = -1e9;
    for (const Contour& c : contours(d.paths[i])) {
      // atan2(dx, -dy) in y-down coordinates measures clockwise from 12 o'clock. (180, 60) gives
      // 0, (300, 180) gives 90 and (60, 180) gives -90. Only start and end points enter the
      // extent; control points are left out.
      auto angle = [](gfx::Point p) {
        return std::atan2(p.x - 180, 180 - p.y) * 180 / 3.14159265358979323846;
      };
      lo = std::min(lo, angle(c.start));
      hi = std::max(hi, angle(c.start));
      for (const Seg& s : c.segs) {
        lo = std::min(lo, angle(s.p));
        hi = std::max(hi, angle(s.p));
      }
    }
    if (i == 0) first = lo;
    if (i > 0) {
      // The gap is measured from the previous letter's highest angle to this letter's lowest, so
      // letters must come in left-to-right order along the arc.
      EXPECT_GT(lo - prevEnd, 2.5) << k.word << " before letter " << i;
      EXPECT_LT(lo - prevEnd, 7.5) << k.word << " before letter " << i;
    }
    prevEnd = hi;
    last = hi;
  }
  // Centred a little counter-clockwise of 12 o'clock.
  EXPECT_LT((first + last) / 2, 0);
  EXPECT_GT((first + last) / 2, -3);
}

// Test names end in the word, for example
// Knobs/EachKnobLabel.TheWordArcsOverTheTopWithGapsOfAFewDegrees/bite.
INSTANTIATE_TEST_SUITE_P(Knobs, EachKnobLabel, testing::ValuesIn(labels),
                         [](const testing::TestParamInfo<KnobLabel>& p) {
                           return std::string(p.param.word);
                         });

// The first occurrence of each character is the reference. Later copies are shifted so their left
// and bottom ink edges meet the reference's, then each on-curve point must agree within 0.15.
TEST(KnobLabels, ALetterHasTheSameOutlineInEveryWord) {
  // Upright and moved onto each other, the letters that occur in several
  // words agree point for point (up to the fitting of each word's box).
  std::map<char, std::vector<std::vector<Contour>>> seen;
  for (const KnobLabel& k : labels) {
    const auto upright = uprightLetters(k);
    for (std::size_t i = 0; i < upright.size(); ++i) seen[k.word[i]].push_back(upright[i]);
  }
  for (const auto& [ch, copies] : seen) {
    const Bounds ref = inkBounds(copies[0]);
    for (std::size_t n = 1; n < copies.size(); ++n) {
      const Bounds b = inkBounds(copies[n]);
      const double dx = ref.minX - b.minX, dy = ref.maxY - b.maxY;
      // These are ASSERTs, so a mismatch in contour or segment count stops the test before the
      // indexing below can run past either copy.
      ASSERT_EQ(copies[n].size(), copies[0].size());
      for (std::size_t c = 0; c < copies[0].size(); ++c) {
        ASSERT_EQ(copies[n][c].segs.size(), copies[0][c].segs.size()) << ch;
        for (std::size_t s = 0; s < copies[0][c].segs.size(); ++s) {
          const gfx::Point p = copies[0][c].segs[s].p, q = copies[n][c].segs[s].p;
          EXPECT_NEAR(q.x + dx, p.x, 0.15) << ch << " copy " << n;
          EXPECT_NEAR(q.y + dy, p.y, 0.15) << ch << " copy " << n;
        }
      }
    }
  }
}

TEST(KnobLabels, SharedLettersAreOneAndAQuarterTimesTheSwitchLetters) {
  // Index 0 of "heft" is its h. The h of harsh, drawn in a 160 by 64 frame, is that word's path 0.
  const auto knobH = uprightLetters(labels[3])[0];  // the h of "heft"
  const Drawn harsh = record(&KnobsStyleKit::drawHarsh, {0, 0, 160, 64});
  const Bounds k = inkBounds(knobH), s = inkBounds(contours(harsh.paths[0]));
  EXPECT_NEAR(k.width() / s.width(), 1.25, 0.01);
  EXPECT_NEAR(k.height() / s.height(), 1.25, 0.01);
}

// ------------------------------------------------------------- fixed rows

void expectRows(std::span<const kit::Command> got, const std::vector<kit::Command>& want) {
  // Only the leading rows of got are compared, so commands after the expected ones are allowed.
  // Exact equality works because both sides come from the same five-decimal literals.
  ASSERT_GE(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].op, want[i].op) << i;
    EXPECT_EQ(got[i].x, want[i].x) << i;
    EXPECT_EQ(got[i].y, want[i].y) << i;
    EXPECT_EQ(got[i].x1, want[i].x1) << i;
    EXPECT_EQ(got[i].y1, want[i].y1) << i;
    EXPECT_EQ(got[i].x2, want[i].x2) << i;
    EXPECT_EQ(got[i].y2, want[i].y2) << i;
  }
}

using kit::Op;

TEST(KnobLabels, TheLOfTiltIsStraightLinesAsGiven) {
  // Path 2 of t-i-l-t is the l. Its 12 rows are a move, ten lines (the last returning to the start
  // point) and a close.
  const kit::letters::Letter& l = kit::letters::tilt.paths[2];
  ASSERT_EQ(l.count, 12u);
  expectRows(l.span(), {{Op::move, 0.69818, 0.71665},
                        {Op::line, 0.66788, 0.71102},
                        {Op::line, 0.69517, 0.02216},
                        {Op::line, 0.576, 0},
                        {Op::line, 0.57031, 0.14355},
                        {Op::line, 0.59189, 0.14756},
                        {Op::line, 0.57028, 0.69287},
                        {Op::line, 0.5482, 0.68876},
                        {Op::line, 0.54242, 0.83454},
                        {Op::line, 0.69241, 0.86243},
                        {Op::line, 0.69818, 0.71665},
                        {Op::close}});
}

TEST(KnobLabels, TheDotOfTheIOfTiltIsItsSecondSubpathAsGiven) {
  const auto cmds = kit::letters::tilt.paths[1].span();
  // The search starts at 1 to skip the stem's opening move; the next move begins the dot.
  std::size_t dot = 1;
  while (cmds[dot].op != Op::move) ++dot;
  expectRows(cmds.subspan(dot), {{Op::move, 0.29233, 0.16013},
                                 {Op::curve, 0.3543, 0.25634, 0.29554, 0.2133, 0.32209, 0.26547},
                                 {Op::curve, 0.40377, 0.12852, 0.39059, 0.24604, 0.40745, 0.18943},
                                 {Op::curve, 0.34071, 0.03152, 0.40069, 0.07758, 0.37598, 0.02152},
                                 {Op::curve, 0.29233, 0.16013, 0.30493, 0.04167, 0.28925, 0.1092},
                                 {Op::close}});
  // Four curves plus the move and the close make six rows, so the dot must be the last contour of
  // the path.
  EXPECT_EQ(cmds.size(), dot + 6);
}

TEST(KnobLabels, TheBOfBiteBeginsAsGiven) {
  expectRows(kit::letters::bite.paths[0].span(),
             {{Op::move, 0.2024, 0.91234},
              {Op::line, 0.20256, 0.87561},
              {Op::curve, 0.25857, 0.86505, 0.21673, 0.88649, 0.23043, 0.89466}});
  // Fractions map linearly into the group. x = 98.35 + 0.2024 × 148.94 = 128.495456, and y = 16.19
  // + 0.91234 × 60.71 = 71.5781614.
  const Drawn d = record(&KnobsStyleKit::drawBite, defaultFrame);
  const gfx::Point first = d.paths[0].elements()[0].points[0];
  EXPECT_NEAR(first.x, 128.495456, 1e-9);
  EXPECT_NEAR(first.y, 71.5781614, 1e-9);
}

// ------------------------------------------------------- other frames

struct FrameCase {
  void (*draw)(const gfx::Rect&);
  gfx::Rect frame, group;
};

// For bite, the group keeps its fractions .35, .19, .94 and .71 at frames of 92, 100 and 90, while
// only the whole-point parts change. Offsetting the frame to (10, 20) moves the group by exactly
// 10 and 20.
TEST(KnobLabels, GroupEdgesMoveInWholePointsWithTheFrame) {
  const FrameCase cases[] = {
      {&KnobsStyleKit::drawBite, {0, 0, 92, 92}, {25.35, 4.19, 37.94, 15.71}},
      {&KnobsStyleKit::drawCurve, {0, 0, 92, 92}, {20.38, 7.45, 49.83, 15.24}},
      {&KnobsStyleKit::drawTilt, {0, 0, 92, 92}, {30.56, 3.42, 29.38, 13.72}},
      {&KnobsStyleKit::drawBite, {0, 0, 100, 100}, {27.35, 4.19, 40.94, 16.71}},
      {&KnobsStyleKit::drawScrub, {0, 0, 100, 100}, {21.8, 8.13, 54.58, 18.77}},
      {&KnobsStyleKit::drawBite, {0, 0, 90, 90}, {24.35, 4.19, 37.94, 14.71}},
      {&KnobsStyleKit::drawBite, {10, 20, 92, 92}, {35.35, 24.19, 37.94, 15.71}},
  };
  for (const FrameCase& c : cases) {
    // The ink spans the group from fraction 0 to 1 both ways.
    const Bounds ink = drawnInk(record(c.draw, c.frame));
    EXPECT_NEAR(ink.minX, c.group.minX(), 1e-3);
    EXPECT_NEAR(ink.minY, c.group.minY(), 1e-3);
    EXPECT_NEAR(ink.maxX, c.group.maxX(), 1e-3);
    EXPECT_NEAR(ink.maxY, c.group.maxY(), 1e-3);
  }
}

TEST(KnobLabels, AZeroFrameCollapsesTheWordIntoAPointSizedGroup) {
  // The width and height come out negative: 0.94 - 1 and 0.71 - 1, the same fractions as bite's
  // other cases. So the ink lies left of and above the group's origin.
  const Bounds ink = drawnInk(record(&KnobsStyleKit::drawBite, {0, 0, 0, 0}));
  // Group (0.35, 0.19, -0.06, -0.29), read standardised.
  EXPECT_NEAR(ink.minX, 0.29, 1e-5);
  EXPECT_NEAR(ink.maxX, 0.35, 1e-5);
  EXPECT_NEAR(ink.minY, -0.1, 1e-5);
  EXPECT_NEAR(ink.maxY, 0.19, 1e-5);
}

}  // namespace
