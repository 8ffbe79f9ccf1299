// Properties every word picture's outline data keeps: well-formed closed
// contours, five-decimal fractions, contour directions, open counters and
// filled dots.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/letters/Outlines.h"

namespace {

using namespace letters_test;
using kit::Op;

// Maps each word's data to one character per path. In "di.zzy" the i's dot is a separate path, so
// dizzy has six paths for five letters.
struct NamedWord {
  const char* name;
  const kit::letters::Word* word;
  const char* letters;  // one character per path; '.' for a path that is only a dot
};

const NamedWord allWords[] = {
    {"bite", &kit::letters::bite, "bite"},
    {"curve", &kit::letters::curve, "curve"},
    {"haze", &kit::letters::haze, "haze"},
    {"heft", &kit::letters::heft, "heft"},
    {"scrub", &kit::letters::scrub, "scrub"},
    {"tilt", &kit::letters::tilt, "tilt"},
    {"harsh", &kit::letters::harsh, "harsh"},
    {"numb", &kit::letters::numb, "numb"},
    {"tangy", &kit::letters::tangy, "tangy"},
    {"cheap", &kit::letters::cheap, "cheap"},
    {"dizzy", &kit::letters::dizzy, "di.zzy"},
    {"sync", &kit::letters::sync, "sync"},
    {"wobFooter", &kit::letters::wobFooter, "wobblitude"},
};

void PrintTo(const NamedWord& w, std::ostream* os) {
  *os << w.name;
}

class EveryWord : public testing::TestWithParam<NamedWord> {};

// Walks each letter contour by contour: a move, one or more lines or curves, then a close. The
// last segment must end exactly on the move's point, because the contour helpers close shapes by
// relying on that point.
TEST_P(EveryWord, ContoursAreMovesThenSegmentsThenACloseEndingOnTheStart) {
  const NamedWord& w = GetParam();
  ASSERT_EQ(w.word->count, std::string(w.letters).size());
  for (const kit::letters::Letter& letter : w.word->span()) {
    const auto cmds = letter.span();
    ASSERT_FALSE(cmds.empty());
    std::size_t i = 0;
    while (i < cmds.size()) {
      ASSERT_EQ(cmds[i].op, Op::move) << w.name;
      const kit::Command& start = cmds[i];
      std::size_t j = i + 1;
      while (j < cmds.size() && (cmds[j].op == Op::line || cmds[j].op == Op::curve)) ++j;
      ASSERT_GT(j, i + 1) << w.name << ": a contour without segments";
      ASSERT_LT(j, cmds.size()) << w.name << ": a contour without a close";
      ASSERT_EQ(cmds[j].op, Op::close);
      EXPECT_EQ(cmds[j - 1].x, start.x) << w.name;
      EXPECT_EQ(cmds[j - 1].y, start.y) << w.name;
      i = j + 1;
    }
  }
}

TEST_P(EveryWord, FractionsHaveAtMostFiveDecimals) {
  for (const kit::letters::Letter& letter : GetParam().word->span())
    for (const kit::Command& c : letter.span())
      for (double v : {c.x, c.y, c.x1, c.y1, c.x2, c.y2}) {
        // Scaling by 1e5 puts a five-decimal value within 1e-6 of an integer. For example, 0.69818
        // gives 69818.
        const double scaled = v * 1e5;
        EXPECT_NEAR(scaled, std::round(scaled), 1e-6) << GetParam().name << ": " << v;
      }
}

// Letters with one enclosed counter. The direction test below requires exactly two contours for
// each of them.
bool hasCounter(char ch) {
  return std::string("abdegop").find(ch) != std::string::npos;
}

TEST_P(EveryWord, OuterContoursRunCounterClockwiseAsSeenAndCountersAgainstThem) {
  const NamedWord& w = GetParam();
  for (std::size_t i = 0; i < w.word->count; ++i) {
    const char ch = w.letters[i];
    // Raw fractions, with no group placement, keep y pointing downward, so the sign convention
    // below still holds.
    const std::vector<Contour> cs = contours(w.word->paths[i].span());
    // Seen on the image (y downward) a counter-clockwise contour has a
    // negative shoelace area.
    if (hasCounter(ch)) {
      ASSERT_EQ(cs.size(), 2u) << w.name << " " << ch;
      // The p of "cheap" holds its counter first; the others second.
      const bool counterFirst = std::string(w.name) == "cheap" && ch == 'p';
      EXPECT_LT(signedArea(cs[counterFirst ? 1 : 0]), 0) << w.name << " " << ch;
      EXPECT_GT(signedArea(cs[counterFirst ? 0 : 1]), 0) << w.name << " " << ch;
    } else {
      for (const Contour& c : cs) EXPECT_LT(signedArea(c), 0) << w.name << " " << ch;
    }
  }
}

TEST_P(EveryWord, CountersStayOpenAndDotsAreFilled) {
  const NamedWord& w = GetParam();
  for (std::size_t i = 0; i < w.word->count; ++i) {
    const kit::letters::Letter& letter = w.word->paths[i];
    const std::vector<Contour> cs = contours(letter.span());
    // Applies the letter's own fill rule: even-odd fills on odd winding, non-zero fills on any
    // winding other than zero.
    auto filledAt = [&](gfx::Point p) {
      const int n = winding(cs, p);
      return letter.evenOdd ? (n % 2 != 0) : (n != 0);
    };
    for (const Contour& c : cs) {
      // A counter is the positive-area contour of a counter letter. It runs against its outer
      // contour.
      const bool counter = hasCounter(w.letters[i]) && signedArea(c) > 0;
      const bool dot = std::string("i.").find(w.letters[i]) != std::string::npos &&
                       inkBounds(c).maxY < 0.5 && cs.size() == (w.letters[i] == '.' ? 1u : 2u) &&
                       &c != &cs[0];
      if (counter) {
        EXPECT_FALSE(filledAt(insidePoint(c))) << w.name << " " << w.letters[i];
      }
      if (dot || w.letters[i] == '.') {
        EXPECT_TRUE(filledAt(insidePoint(c))) << w.name << " dot";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Letters, EveryWord, testing::ValuesIn(allWords),
                         [](const testing::TestParamInfo<NamedWord>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
