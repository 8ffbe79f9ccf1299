// The six switch labels: group rectangles from their formulas, every letter
// within its extents and on its lines, counts, fill rules, and the size
// relations between the pictures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "artwork/KnobsStyleKit.h"
#include "tests/letters/Outlines.h"

namespace {

using namespace letters_test;

// Checks six switch-label pictures against a table: the word, its draw function and letter data,
// the group rectangle at the 160 by 64 default frame, its x-height line, baseline and ink bottom,
// its command and point totals, and one row per letter path. The parameterized tests run once per
// label and compare the stored fractions (through contours and inkBounds) and the recorded drawing
// (through record) with that row. The plain tests then check letter order, the exact i of dizzy,
// size ratios between pictures, and how groups follow the frame. Every test draws at defaultFrame
// unless it names another frame.
constexpr gfx::Rect defaultFrame{0, 0, 160, 64};

// Left, right, top and bottom are ink extents in fractions of the group, to four decimals; lines
// and curves are the segment counts from lineCount and curveCount.
struct LetterRow {
  char ch;
  double left, right, top, bottom;
  int contours, lines, curves;
};

struct SwitchLabel {
  const char* word;
  void (*draw)(const gfx::Rect&);
  const kit::letters::Word* data;
  gfx::Rect group;  // the group holding the points, at the default frame
  // xLine and baseline are the y fractions where the flat tops and flat feet sit. bottom is the
  // lowest ink as a fraction of group height: 1 when ink reaches the group's lower edge, less for
  // dizzy and sync.
  double xLine, baseline, bottom;
  // Totals over every drawn path: each path element counts as one command, and its points are 3
  // for a curve, 0 for a close and 1 otherwise.
  int commands, points;
  std::vector<LetterRow> letters;  // one per path
};

// A row's fractions map to points as group origin plus fraction times group size. For example,
// harsh's first h ends at 13.17 + 0.2215 × 134.59 ≈ 42.98. Cheap and dizzy share one group. The
// dot of dizzy's i is its own path, with the row '.'.
const SwitchLabel labels[] = {
    {"harsh",
     &KnobsStyleKit::drawHarsh,
     &kit::letters::harsh,
     {13.17, 9.35, 134.59, 36.91},
     0.32510,
     0.97529,
     1,
     106,
     168,
     {{'h', 0, 0.2215, 0, 0.9753, 1, 16, 4},
      {'a', 0.2322, 0.4354, 0.2874, 1, 2, 8, 12},
      {'r', 0.4497, 0.5831, 0.2926, 0.9753, 1, 12, 2},
      {'s', 0.5938, 0.7625, 0.3095, 0.9909, 1, 8, 12},
      {'h', 0.7785, 1, 0, 0.9753, 1, 16, 4}}},
    {"numb",
     &KnobsStyleKit::drawNumb,
     &kit::letters::numb,
     {13.22, 9.59, 134.16, 36.67},
     0.32723,
     0.98168,
     1,
     94,
     137,
     {{'n', 0, 0.2172, 0.3037, 0.9817, 1, 16, 4},
      {'u', 0.2279, 0.4429, 0.3272, 1, 1, 14, 4},
      {'m', 0.4572, 0.7678, 0.3102, 0.9817, 1, 21, 8},
      {'b', 0.7842, 1, 0, 0.9961, 2, 9, 8}}},
    {"tangy",
     &KnobsStyleKit::drawTangy,
     &kit::letters::tangy,
     {13.03, 14.36, 135.6, 42.14},
     0.17198,
     0.74145,
     1,
     109,
     174,
     {{'t', 0, 0.1179, 0, 0.7620, 1, 12, 4},
      {'a', 0.1285, 0.3303, 0.1390, 0.7631, 2, 8, 12},
      {'n', 0.3444, 0.5593, 0.1515, 0.7415, 1, 16, 4},
      {'g', 0.5681, 0.7858, 0.1606, 0.9749, 2, 7, 12},
      {'y', 0.7880, 1, 0.1720, 1, 1, 16, 4}}},
    {"cheap",
     &KnobsStyleKit::drawCheap,
     &kit::letters::cheap,
     {8.95, 9.47, 142.13, 45.79},
     0.26205,
     0.78616,
     1,
     100,
     174,
     {{'c', 0, 0.1756, 0.2526, 0.8008, 1, 5, 8},
      {'h', 0.1874, 0.3972, 0, 0.7862, 1, 16, 4},
      {'e', 0.4039, 0.5802, 0.2474, 0.8050, 2, 3, 9},
      {'a', 0.5903, 0.7828, 0.2317, 0.8061, 2, 8, 12},
      {'p', 0.7964, 1, 0.2537, 1, 2, 11, 8}}},
    {"dizzy",
     &KnobsStyleKit::drawDizzy,
     &kit::letters::dizzy,
     {8.95, 9.47, 142.13, 45.79},
     0.25562,
     0.76687,
     0.99899,
     93,
     118,
     {{'d', 0, 0.2298, 0, 0.7761, 2, 9, 8},
      {'i', 0.2449, 0.3506, 0.2556, 0.7669, 1, 10, 0},
      {'.', 0.2555, 0.3377, 0.0020, 0.2096, 1, 0, 4},
      {'z', 0.3694, 0.5593, 0.2556, 0.7669, 1, 14, 0},
      {'z', 0.5781, 0.7679, 0.2556, 0.7669, 1, 14, 0},
      {'y', 0.7740, 1, 0.2556, 0.9990, 1, 16, 4}}},
    {"sync",
     &KnobsStyleKit::drawSync,
     &kit::letters::sync,
     {25.806618, 20.332012392, 108.416764, 34.928612},
     0.02413,
     0.69437,
     0.99867,
     81,
     133,
     {{'s', 0, 0.2111, 0.0080, 0.7105, 1, 8, 12},
      {'y', 0.2160, 0.4833, 0.0241, 0.9987, 1, 16, 4},
      {'n', 0.4900, 0.7608, 0, 0.6944, 1, 16, 4},
      {'c', 0.7680, 1, 0.0121, 0.7131, 1, 5, 8}}},
};

// gtest calls this to name a failing parameter, so failure messages show the word instead of the
// struct's raw bytes.
void PrintTo(const SwitchLabel& k, std::ostream* os) {
  *os << k.word;
}

class EachSwitchLabel : public testing::TestWithParam<SwitchLabel> {};

TEST_P(EachSwitchLabel, EveryLetterLiesWithinItsExtentsWithItsContoursAndSegments) {
  const SwitchLabel& s = GetParam();
  // ASSERT rather than EXPECT, so that paths[i] below stays within the stored letters.
  ASSERT_EQ(s.data->count, s.letters.size());
  for (std::size_t i = 0; i < s.letters.size(); ++i) {
    const LetterRow& row = s.letters[i];
    SCOPED_TRACE(std::string(s.word) + " letter " + std::to_string(i) + " " + row.ch);
    // Without a group, the contours keep the stored fractions, so they compare directly with the
    // row.
    const std::vector<Contour> cs = contours(s.data->paths[i].span());
    const Bounds b = inkBounds(cs);
    // The table gives four decimals; within two ten-thousandths.
    EXPECT_NEAR(b.minX, row.left, 2e-4);
    EXPECT_NEAR(b.maxX, row.right, 2e-4);
    EXPECT_NEAR(b.minY, row.top, 2e-4);
    EXPECT_NEAR(b.maxY, row.bottom, 2e-4);
    EXPECT_EQ(static_cast<int>(cs.size()), row.contours);
    EXPECT_EQ(lineCount(cs), row.lines);
    EXPECT_EQ(curveCount(cs), row.curves);
  }
}

// The union of every letter's ink must run from 0 to 1 across and start at 0 at the top. Its
// bottom must be the label's bottom fraction.
TEST_P(EachSwitchLabel, TheWordIsTheTightBoxOfItsGroup) {
  const SwitchLabel& s = GetParam();
  Bounds all;
  for (const kit::letters::Letter& l : s.data->span()) all.add(inkBounds(contours(l.span())));
  EXPECT_NEAR(all.minX, 0, 1e-5);
  EXPECT_NEAR(all.maxX, 1, 1e-5);
  EXPECT_NEAR(all.minY, 0, 1e-5);
  EXPECT_NEAR(all.maxY, s.bottom, 2e-5);
}

// The flat feet and flat tops of the letters that have them.
TEST_P(EachSwitchLabel, FlatFeetStandOnTheBaselineAndFlatTopsOnTheXHeightLine) {
  const SwitchLabel& s = GetParam();
  // Only the end points of straight segments count, so curved bowls that overshoot a line are
  // ignored. The starting values -1 and 2 lie outside the group; a listed letter without lines
  // would keep them and fail. Letters in neither string are not checked.
  const std::string onBaseline = "abdhimnruz", underXLine = "gimnpuyz";
  for (std::size_t i = 0; i < s.letters.size(); ++i) {
    const char ch = s.letters[i].ch;
    double lowestLine = -1, highestLine = 2;
    for (const Contour& c : contours(s.data->paths[i].span()))
      for (const Seg& seg : c.segs)
        if (!seg.curve) {
          lowestLine = std::max(lowestLine, seg.p.y);
          highestLine = std::min(highestLine, seg.p.y);
        }
    if (onBaseline.find(ch) != std::string::npos) {
      EXPECT_NEAR(lowestLine, s.baseline, 2e-4) << s.word << " " << ch;
    }
    if (underXLine.find(ch) != std::string::npos) {
      // The m of "numb" sits a hair lower, at 0.32853.
      const double line = (ch == 'm' && std::string(s.word) == "numb") ? 0.32853 : s.xLine;
      EXPECT_NEAR(highestLine, line, 2e-4) << s.word << " " << ch;
    }
  }
}

TEST_P(EachSwitchLabel, FillsOneBlackPathPerLetterWithTheListedCommandsAndPoints) {
  const SwitchLabel& s = GetParam();
  // The drawing must be one black path per table row. Only the first path of dizzy, its d, uses
  // the even-odd rule.
  const Drawn d = record(s.draw, defaultFrame);
  ASSERT_EQ(d.paths.size(), s.letters.size());
  int commands = 0, points = 0;
  for (std::size_t i = 0; i < d.paths.size(); ++i) {
    EXPECT_EQ(d.colours[i], gfx::Color::rgba(0, 0, 0, 1));
    const bool evenOdd = std::string(s.word) == "dizzy" && i == 0;
    EXPECT_EQ(d.paths[i].windingRule(),
              evenOdd ? gfx::WindingRule::evenOdd : gfx::WindingRule::nonZero);
    for (const gfx::PathElement& e : d.paths[i].elements()) {
      ++commands;
      // For example, a letter drawn as a move, 16 lines, 4 curves and a close adds 22 commands and
      // 1 + 16 + 12 + 0 = 29 points.
      points += e.kind == gfx::ElementKind::curveTo     ? 3
                : e.kind == gfx::ElementKind::closePath ? 0
                                                        : 1;
    }
  }
  EXPECT_EQ(commands, s.commands);
  EXPECT_EQ(points, s.points);
}

TEST_P(EachSwitchLabel, AtTheDefaultFrameTheInkFillsTheGroup) {
  const SwitchLabel& s = GetParam();
  Bounds ink;
  for (const gfx::Path& p : record(s.draw, defaultFrame).paths) ink.add(inkBounds(contours(p)));
  EXPECT_NEAR(ink.minX, s.group.minX(), 1e-3);
  EXPECT_NEAR(ink.maxX, s.group.maxX(), 1e-3);
  EXPECT_NEAR(ink.minY, s.group.minY(), 1e-3);
  // The drawn ink bottom is the group's top plus its height times bottom. For sync that is
  // 20.332012392 + 34.928612 × 0.99867 ≈ 55.214.
  EXPECT_NEAR(ink.maxY, s.group.minY() + s.group.height() * s.bottom, 1e-3);
  // Centred across the frame within 1.66 points.
  EXPECT_LT(std::fabs(ink.minX - (160 - ink.maxX)), 1.67);
}

TEST_P(EachSwitchLabel, TheFrameOriginMovesEveryPointWithoutSnapping) {
  const SwitchLabel& s = GetParam();
  // Drawing at origin (10.3, 5) must move every point by exactly that offset, within 1e-9. So no
  // point is rounded to a whole or half point when the frame moves.
  const Drawn at0 = record(s.draw, defaultFrame), moved = record(s.draw, {10.3, 5, 160, 64});
  for (std::size_t i = 0; i < at0.paths.size(); ++i) {
    const auto& a = at0.paths[i].elements();
    const auto& b = moved.paths[i].elements();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t j = 0; j < a.size(); ++j) {
      // A close has no points to compare, and a curve has three.
      const int n = a[j].kind == gfx::ElementKind::curveTo     ? 3
                    : a[j].kind == gfx::ElementKind::closePath ? 0
                                                               : 1;
      for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(b[j].points[k].x - a[j].points[k].x, 10.3, 1e-9);
        EXPECT_NEAR(b[j].points[k].y - a[j].points[k].y, 5, 1e-9);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Switches, EachSwitchLabel, testing::ValuesIn(labels),
                         [](const testing::TestParamInfo<SwitchLabel>& p) {
                           // Each instantiation is named by its word, so a test is reported as,
                           // for example, Switches/EachSwitchLabel.TestName/harsh.
                           return std::string(p.param.word);
                         });

TEST(SwitchLabels, LettersDoNotOverlapAndRunLeftToRight) {
  for (const SwitchLabel& s : labels)
    for (std::size_t i = 1; i < s.letters.size(); ++i) {
      // The letter after the dot is compared with the letter two rows back. In dizzy, the first z
      // is therefore compared with the i stem.
      if (s.letters[i].ch == '.') continue;  // the dot stands over its stem
      const std::size_t prev = s.letters[i - 1].ch == '.' ? i - 2 : i - 1;
      const Bounds a = inkBounds(contours(s.data->paths[prev].span()));
      const Bounds b = inkBounds(contours(s.data->paths[i].span()));
      EXPECT_LT(a.maxX, b.minX) << s.word << " " << i;
    }
}

TEST(SwitchLabels, TheIOfDizzyIsAsGiven) {
  using kit::Op;
  // EXPECT_EQ on doubles requires these literals to match the stored data exactly. A curve lists
  // its end point first and then its two control points: the dot's first curve ends at 0.29623,
  // 0.20961, its lowest point, and the last curve returns to the move.
  const std::vector<kit::Command> stem = {
      {Op::move, 0.35057, 0.63292}, {Op::line, 0.33245, 0.63292}, {Op::line, 0.33245, 0.25562},
      {Op::line, 0.24491, 0.25562}, {Op::line, 0.24491, 0.38855}, {Op::line, 0.26075, 0.38855},
      {Op::line, 0.26075, 0.63292}, {Op::line, 0.24491, 0.63292}, {Op::line, 0.24491, 0.76687},
      {Op::line, 0.35057, 0.76687}, {Op::line, 0.35057, 0.63292}, {Op::close}};
  const std::vector<kit::Command> dot = {
      {Op::move, 0.25547, 0.10634},
      {Op::curve, 0.29623, 0.20961, 0.25547, 0.15542, 0.27245, 0.20961},
      {Op::curve, 0.33774, 0.10634, 0.32302, 0.20961, 0.33774, 0.16258},
      {Op::curve, 0.29623, 0.00204, 0.33774, 0.0593, 0.32226, 0.00204},
      {Op::curve, 0.25547, 0.10634, 0.26981, 0.00204, 0.25547, 0.0593},
      {Op::close}};
  for (const auto& [letter, want] : {std::pair{kit::letters::dizzy.paths[1], stem},
                                     std::pair{kit::letters::dizzy.paths[2], dot}}) {
    // All six fields are compared for every command, so the fields a move, line or close leaves
    // unset must also equal the stored ones.
    ASSERT_EQ(letter.count, want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      const kit::Command& g = letter.commands[i];
      EXPECT_EQ(g.op, want[i].op);
      EXPECT_EQ(g.x, want[i].x);
      EXPECT_EQ(g.y, want[i].y);
      EXPECT_EQ(g.x1, want[i].x1);
      EXPECT_EQ(g.y1, want[i].y1);
      EXPECT_EQ(g.x2, want[i].x2);
      EXPECT_EQ(g.y2, want[i].y2);
    }
  }
  const Drawn d = record(&KnobsStyleKit::drawDizzy, defaultFrame);
  // The stem's move, in dizzy's shared group at the default frame: x is 8.95 + 0.35057 × 142.13 ≈
  // 58.776514 and y is 9.47 + 0.63292 × 45.79 ≈ 38.451407.
  EXPECT_NEAR(d.paths[1].elements()[0].points[0].x, 58.7765141, 1e-7);
  EXPECT_NEAR(d.paths[1].elements()[0].points[0].y, 38.4514068, 1e-7);
  EXPECT_NEAR(d.paths[2].elements()[0].points[0].x, 45.2599511, 1e-7);
  EXPECT_NEAR(d.paths[2].elements()[0].points[0].y, 14.3393086, 1e-7);
}

// Ink box in points of one letter of a picture at the default frame.
Bounds letterInk(void (*draw)(const gfx::Rect&), std::size_t index) {
  // Records the whole picture and returns one path's ink box, in points.
  return inkBounds(contours(record(draw, defaultFrame).paths[index]));
}

TEST(SwitchLabels, SharedLettersHaveOneSizeAndSyncAndDizzyAreScaledAsStated) {
  struct Pair {
    void (*a)(const gfx::Rect&);
    std::size_t ia;
    void (*b)(const gfx::Rect&);
    std::size_t ib;
    // across and down are the expected ratios of b's ink width and height to a's. A tolerance of
    // 0.002/30 allows about 0.002 points on a letter near 30 points wide; harsh's h is 0.2215 ×
    // 134.59 ≈ 29.8 points wide.
    double across, down, tolerance;
  };
  const Pair pairs[] = {
      {&KnobsStyleKit::drawHarsh, 0, &KnobsStyleKit::drawCheap, 1, 1, 1, 0.002 / 30},      // h
      {&KnobsStyleKit::drawHarsh, 1, &KnobsStyleKit::drawTangy, 1, 1, 1, 0.002 / 27},      // a
      {&KnobsStyleKit::drawHarsh, 1, &KnobsStyleKit::drawCheap, 3, 1, 1, 0.002 / 27},      // a
      {&KnobsStyleKit::drawNumb, 0, &KnobsStyleKit::drawTangy, 2, 1, 1, 0.002 / 29},       // n
      {&KnobsStyleKit::drawHarsh, 3, &KnobsStyleKit::drawSync, 0, 1.0079, 0.9755, 1e-3},   // s
      {&KnobsStyleKit::drawNumb, 0, &KnobsStyleKit::drawSync, 2, 1.0079, 0.9755, 1e-3},    // n
      {&KnobsStyleKit::drawCheap, 0, &KnobsStyleKit::drawSync, 3, 1.0079, 0.9755, 1e-3},   // c
      {&KnobsStyleKit::drawTangy, 4, &KnobsStyleKit::drawDizzy, 5, 1.1174, 0.9755, 1e-3},  // y
      {&KnobsStyleKit::drawTangy, 4, &KnobsStyleKit::drawSync, 1, 1.0079, 0.9755, 1e-3},   // y
  };
  for (const Pair& p : pairs) {
    const Bounds a = letterInk(p.a, p.ia), b = letterInk(p.b, p.ib);
    // The extra 1e-5 is added to every tolerance.
    EXPECT_NEAR(b.width() / a.width(), p.across, p.tolerance + 1e-5);
    EXPECT_NEAR(b.height() / a.height(), p.down, p.tolerance + 1e-5);
  }
}

TEST(SwitchLabels, GroupsFollowTheFrameInWholePointSteps) {
  // Cheap, Dizzy and Sync share one group; at 100 x 50 it is
  // (5.95, 7.47, 88.13, 35.79) and Sync's inner group
  // (16.402218, 15.959876032, 67.225564, 27.300612).
  const gfx::Rect frame{0, 0, 100, 50};
  Bounds cheap, sync;
  for (const gfx::Path& p : record(&KnobsStyleKit::drawCheap, frame).paths)
    cheap.add(inkBounds(contours(p)));
  for (const gfx::Path& p : record(&KnobsStyleKit::drawSync, frame).paths)
    sync.add(inkBounds(contours(p)));
  EXPECT_NEAR(cheap.minX, 5.95, 1e-4);
  EXPECT_NEAR(cheap.maxX, 5.95 + 88.13, 1e-4);
  EXPECT_NEAR(cheap.minY, 7.47, 1e-4);
  EXPECT_NEAR(cheap.maxY, 7.47 + 35.79, 1e-4);
  EXPECT_NEAR(sync.minX, 16.402218, 1e-4);
  EXPECT_NEAR(sync.maxX, 16.402218 + 67.225564, 1e-4);
  EXPECT_NEAR(sync.minY, 15.959876032, 1e-4);
  // Sync's ink stops at its bottom fraction, 0.99867, of the inner group's height.
  EXPECT_NEAR(sync.maxY, 15.959876032 + 27.300612 * 0.99867, 1e-4);

  // Harsh at widths 160 and 160.5 draws the same points; at 161 its group
  // is a point wider and its left edge stays.
  const Drawn w160 = record(&KnobsStyleKit::drawHarsh, {0, 0, 160, 64});
  const Drawn w1605 = record(&KnobsStyleKit::drawHarsh, {0, 0, 160.5, 64});
  for (std::size_t i = 0; i < w160.paths.size(); ++i)
    EXPECT_TRUE(w160.paths[i].elements() == w1605.paths[i].elements());
  Bounds h161;
  for (const gfx::Path& p : record(&KnobsStyleKit::drawHarsh, {0, 0, 161, 64}).paths)
    h161.add(inkBounds(contours(p)));
  EXPECT_NEAR(h161.minX, 13.17, 1e-4);
  // At 161 the width is 135.59, one point more than harsh's 134.59 at 160.
  EXPECT_NEAR(h161.width(), 135.59, 1e-4);
}

}  // namespace
