/*
 * Tests the drawing kit in three ways: the group rectangle that `kit::snappedGroup` fits inside a
 * frame, the paths and colours each picture records into a `RecordingContext`, and pixels of the
 * pictures rasterised to a `Bitmap`. `record` makes a recording context current through
 * `ContextScope` while one draw function runs and returns its journal. `fillsOf`, `pointCount`,
 * `endPoint` and `boundsOf` reduce that journal to fill paths, points and bounds. The contract
 * tests compare each picture's draw function with its image function across default frames, moved
 * origins and negative sizes. The raster tests use `polar` to sample pixels at fractions of the
 * snapped group, so the expected radii hold at every frame and scale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "artwork/KitGroups.h"
#include "artwork/KnobsStyleKit.h"
#include "platform/graphics/Graphics.h"

using namespace gfx;
using Kit = KnobsStyleKit;
using Op = RecordingContext::Op;

namespace {

using DrawFn = void (*)(const Rect&);
using ImageFn = std::shared_ptr<Image> (*)(const Rect&);

// Drawing goes to whichever context is current, so the fresh context is made current for exactly
// the one draw call and nothing else lands in its journal.
std::vector<RecordingContext::Entry> record(DrawFn draw, const Rect& frame) {
  RecordingContext ctx;
  ContextScope scope(&ctx);
  draw(frame);
  return ctx.journal();
}

// An image is given its target context directly and needs no scope. It is drawn at (0, 0) at its
// own size, and a false return from `draw` fails the calling test.
std::vector<RecordingContext::Entry> recordImage(const Image& image) {
  RecordingContext ctx;
  EXPECT_TRUE(image.draw(ctx, {0, 0, image.size().width, image.size().height}));
  return ctx.journal();
}

// Entries are equal when their op, colour, path and transform all match in the same order. A
// length mismatch returns false before any entry is read, and no other field of an entry is
// compared.
bool sameJournal(const std::vector<RecordingContext::Entry>& a,
                 const std::vector<RecordingContext::Entry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].op != b[i].op || !(a[i].color == b[i].color) || !(a[i].path == b[i].path) ||
        !(a[i].transform == b[i].transform))
      return false;
  return true;
}

// Copies, so that the journal may be a temporary.
std::vector<RecordingContext::Entry> fillsOf(const std::vector<RecordingContext::Entry>& j) {
  // Order is kept, so index 0 is the first fill the picture drew.
  std::vector<RecordingContext::Entry> out;
  for (const auto& e : j)
    if (e.op == Op::fill) out.push_back(e);
  return out;
}

// These are the points each element kind stores. The end point is the last of them. closePath and
// any other kind store none and give 0.
int pointCount(ElementKind k) {
  switch (k) {
    case ElementKind::moveTo:
    case ElementKind::lineTo:
      return 1;
    case ElementKind::curveTo:
      return 3;
    case ElementKind::quadCurveTo:
      return 2;
    default:
      return 0;
  }
}

// For a curveTo this is points[2], the on-curve end after the two control points. Callers pass
// only kinds that store points.
Point endPoint(const PathElement& e) {
  return e.points[pointCount(e.kind) - 1];
}

Rect boundsOf(const Path& p) {
  // The bounds start at plus and minus infinity so that the first point sets them. Control points
  // count as well, so these are the bounds of the control polygon and can be wider than the curve.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const auto& e : p.elements())
    for (int i = 0; i < pointCount(e.kind); ++i) {
      x0 = std::min(x0, e.points[i].x);
      y0 = std::min(y0, e.points[i].y);
      x1 = std::max(x1, e.points[i].x);
      y1 = std::max(y1, e.points[i].y);
    }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// --- Group rectangles -------------------------------------------------------

TEST(GroupRectangle, SwitchFacesAndKnobCapAtTheFramesThatMatter) {
  // Each case gives the snap constants, the frame, and the group rectangle expected inside that
  // frame.
  struct Case {
    const kit::SnapConstants* constants;
    Rect frame, group;
  };
  const auto* face = &kit::switchFaceGroup;
  const auto* cap = &kit::knobCapGroup;
  // At 64 the face group is a 56 square inset 4, and at 360 the cap group is a 220 square inset
  // 70. Each axis is snapped separately: 100 x 50 gives 88 x 44 at (6, 3). A fractional origin
  // carries straight through. A zero frame gives a zero group. The negative frame is read as (0,
  // 0, 64, 64).
  const Case cases[] = {
      {face, {0, 0, 64, 64}, {4, 4, 56, 56}},
      {face, {0, 0, 20, 20}, {1, 1, 18, 18}},
      {face, {0, 0, 18, 18}, {1, 1, 16, 16}},
      {face, {0, 0, 8, 8}, {1, 1, 7, 7}},                // one point of margin left and top only
      {face, {0.5, 0.25, 64, 64}, {4.5, 4.25, 56, 56}},  // a fractional origin stays
      {face, {0, 0, 100, 50}, {6, 3, 88, 44}},
      {face, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {face, {64, 64, -64, -64}, {4, 4, 56, 56}},  // read in standardised form
      {cap, {0, 0, 360, 360}, {70, 70, 220, 220}},
      {cap, {0, 0, 100, 100}, {19, 19, 62, 62}},
      {cap, {0, 0, 90, 90}, {17, 17, 56, 56}},
      {cap, {0, 0, 92, 92}, {18, 18, 56, 56}},
      {cap, {0, 0, 200, 100}, {39, 19, 122, 62}},
      {cap, {0, 0, 1, 1}, {0, 0, 1, 1}},
      {cap, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {cap, {10.5, 20.25, 360, 360}, {80.5, 90.25, 220, 220}},
  };
  // The frame is streamed field by field to name the failing case.
  for (const Case& c : cases) {
    EXPECT_EQ(kit::snappedGroup(c.frame, *c.constants), c.group)
        << c.frame.origin.x << "," << c.frame.origin.y << "," << c.frame.size.width << ","
        << c.frame.size.height;
  }
}

// The left margin equals the right one and the top equals the bottom for every whole side, so the
// cap never gets the one-sided margin the face gets at 8. ASSERT stops at the first failing side
// rather than reporting thousands.
TEST(GroupRectangle, KnobCapIsCentredInEveryWholeSquareFrameUpTo12000) {
  for (int w = 0; w <= 12000; ++w) {
    const Rect g = kit::snappedGroup({0, 0, double(w), double(w)}, kit::knobCapGroup);
    ASSERT_EQ(g.minX(), w - g.maxX()) << "frame " << w;
    ASSERT_EQ(g.minY(), w - g.maxY()) << "frame " << w;
  }
}

// --- Switch faces -----------------------------------------------------------

TEST(SwitchFaces, RingIsOneEvenOddBlackFillOfTwoCirclesInTheGroup) {
  // Both faces end with the same ring, so it is the last fill in each journal.
  for (DrawFn draw : {&Kit::drawRadioOff, &Kit::drawRadioOn}) {
    const auto j = record(draw, {0, 0, 64, 64});
    const auto fills = fillsOf(j);
    ASSERT_FALSE(fills.empty());
    const auto& ring = fills.back();
    EXPECT_EQ(ring.color, Color::black());
    EXPECT_TRUE(ring.path.usesEvenOddFillRule());
    // There are two subpaths of six elements each: a moveTo, four quarter-circle curveTo elements
    // and a closePath. The group is (4, 4, 56, 56), so the centre is (32, 32), the outer radius 56
    // / 2 = 28 and the inner radius 0.375 × 56 = 21.
    ASSERT_EQ(ring.path.elementCount(), 12u);
    // Outer circle radius 28, inner 21, about (32, 32), from the top clockwise.
    const Point ends[] = {{32, 4},  {60, 32}, {32, 60}, {4, 32},  {32, 4}, {},
                          {32, 11}, {53, 32}, {32, 53}, {11, 32}, {32, 11}};
    for (std::size_t i = 0; i < std::size(ends); ++i) {
      const auto& e = ring.path.elements()[i];
      // Element 5 closes the outer circle. It has no points, so endPoint is not asked for it.
      if (i == 5) {
        EXPECT_EQ(e.kind, ElementKind::closePath);
        continue;
      }
      EXPECT_EQ(e.kind, i == 0 || i == 6 ? ElementKind::moveTo : ElementKind::curveTo);
      EXPECT_EQ(endPoint(e), ends[i]) << i;
    }
    EXPECT_EQ(ring.path.elements()[11].kind, ElementKind::closePath);
    // First quarter's control points, in order.
    const auto& q = ring.path.elements()[1];
    // The fractions are of the group's width. 4 + 56 × 0.77596 ≈ 47.45 is 15.45 from the centre,
    // about 0.552 of the radius of 28, as in a cubic quarter circle.
    EXPECT_NEAR(q.points[0].x, 4 + 56 * 0.77596, 1e-12);
    EXPECT_EQ(q.points[0].y, 4);
    EXPECT_EQ(q.points[1].x, 60);
    EXPECT_NEAR(q.points[1].y, 4 + 56 * 0.22404, 1e-12);
  }
}

TEST(SwitchFaces, OffIsTheRingAloneAndOnPutsTheDotFirst) {
  // The off face is one colour set and one fill. The on face draws its non-zero dot first, then
  // the even-odd ring. Its ring path equals the off face's, so the two faces differ only by the
  // dot.
  const auto off = record(&Kit::drawRadioOff, {0, 0, 64, 64});
  ASSERT_EQ(off.size(), 2u);
  EXPECT_EQ(off[0].op, Op::setFill);
  EXPECT_EQ(off[1].op, Op::fill);

  const auto on = record(&Kit::drawRadioOn, {0, 0, 64, 64});
  ASSERT_EQ(on.size(), 4u);
  EXPECT_EQ(on[1].op, Op::fill);
  EXPECT_EQ(on[1].color, Color::black());
  EXPECT_FALSE(on[1].path.usesEvenOddFillRule());
  EXPECT_TRUE(on[3].path.usesEvenOddFillRule());
  EXPECT_EQ(on[3].path, off[1].path);
}

TEST(SwitchFaces, DotRectangleHasWholePointEdgesInTheGroup) {
  struct Case {
    Rect frame, dot;
  };
  // The dot is half the group, centred, with whole-point edges. At 64 the group (4, 4, 56, 56)
  // gives 28 at 4 + 14 = 18. At 20 the group (1, 1, 18, 18) gives 9 at 6, the half-point offset
  // 5.5 rounded to a whole edge.
  const Case cases[] = {
      {{0, 0, 64, 64}, {18, 18, 28, 28}},
      {{0, 0, 20, 20}, {6, 6, 9, 9}},
      {{0, 0, 18, 18}, {5, 5, 8, 8}},
      {{0, 0, 100, 50}, {28, 14, 44, 22}},  // elliptical
      {{0.5, 0.25, 64, 64}, {18.5, 18.25, 28, 28}},
  };
  for (const Case& c : cases) {
    const auto fills = fillsOf(record(&Kit::drawRadioOn, c.frame));
    ASSERT_EQ(fills.size(), 2u);
    const Path& dot = fills[0].path;
    // The dot is a single ellipse: a moveTo, four curves and a closePath. The control points of
    // its quarter arcs lie on its bounding box, so boundsOf gives the dot's own rectangle.
    EXPECT_EQ(dot.elementCount(), 6u);
    EXPECT_EQ(boundsOf(dot), c.dot);
  }
}

// --- Knob cap ---------------------------------------------------------------

TEST(KnobCap, FiveNonZeroFillsBlackAndWhiteInOrder) {
  const auto j = record(&Kit::drawNeoOverlay, {0, 0, 360, 360});
  const auto fills = fillsOf(j);
  // All five fills are non-zero, unlike the face ring. Three of them have 88 elements in two
  // subpaths and two have 5 elements in one subpath, alternating black and white.
  ASSERT_EQ(fills.size(), 5u);
  const Color black = Color::rgba(0, 0, 0, 1), white = Color::rgba(1, 1, 1, 1);
  const Color colours[] = {black, white, black, white, black};
  const std::size_t commands[] = {88, 88, 88, 5, 5};
  const int subpaths[] = {2, 2, 2, 1, 1};
  for (int i = 0; i < 5; ++i) {
    const Path& p = fills[i].path;
    EXPECT_EQ(fills[i].color, colours[i]) << i;
    EXPECT_EQ(p.windingRule(), WindingRule::nonZero) << i;
    EXPECT_EQ(p.elementCount(), commands[i]) << i;
    int moves = 0, closes = 0;
    for (const auto& e : p.elements()) {
      moves += e.kind == ElementKind::moveTo;
      closes += e.kind == ElementKind::closePath;
    }
    EXPECT_EQ(moves, subpaths[i]) << i;
    EXPECT_EQ(closes, subpaths[i]) << i;
  }
}

TEST(KnobCap, StaysInsideItsGroupButForTipControlPoints) {
  for (double side : {360.0, 92.0, 18.0}) {
    const Rect g = kit::snappedGroup({0, 0, side, side}, kit::knobCapGroup);
    // Control points near the tooth tips may lie just outside the group, by at most 0.00018 of its
    // width (about 0.04 at the 220 group of a 360 frame). End points get only floating-point
    // tolerance.
    const double slack = 0.00018 * g.width() + 1e-9;
    for (const auto& f : fillsOf(record(&Kit::drawNeoOverlay, {0, 0, side, side}))) {
      for (const auto& e : f.path.elements()) {
        const int n = pointCount(e.kind);
        for (int i = 0; i < n; ++i) {
          // The last point of an element is the on-curve end. A moveTo or lineTo has only that one
          // point, so it is held to the tight bound.
          const double s = i == n - 1 ? 1e-9 : slack;  // end points: none
          EXPECT_GE(e.points[i].x, g.minX() - s);
          EXPECT_LE(e.points[i].x, g.maxX() + s);
          EXPECT_GE(e.points[i].y, g.minY() - s);
          EXPECT_LE(e.points[i].y, g.maxY() + s);
        }
      }
    }
  }
}

TEST(KnobCap, QuotedPointsAtTheDefaultAndSmallFrames) {
  const auto big = fillsOf(record(&Kit::drawNeoOverlay, {0, 0, 360, 360}));
  // The tip of the 12 o'clock tooth.
  const Path& rim = big[0].path;
  // 185.1348 and 174.8652 sum to 360, so the 12 o'clock tooth's tip is mirrored about the vertical
  // centre line x = 180.
  EXPECT_NEAR(rim.elements()[0].points[0].x, 185.1348, 1e-9);
  EXPECT_NEAR(rim.elements()[0].points[0].y, 70.1188, 1e-9);
  EXPECT_NEAR(endPoint(rim.elements()[1]).x, 174.8652, 1e-9);
  EXPECT_NEAR(endPoint(rim.elements()[1]).y, 70.1188, 1e-9);
  // The white pointer's top.
  EXPECT_NEAR(big[3].path.elements()[0].points[0].x, 179.901, 1e-9);
  EXPECT_NEAR(big[3].path.elements()[0].points[0].y, 104.3002, 1e-9);

  const auto small = fillsOf(record(&Kit::drawNeoOverlay, {0, 0, 90, 90}));
  EXPECT_NEAR(small[4].path.elements()[0].points[0].x, 44.9748, 1e-9);
  EXPECT_NEAR(small[4].path.elements()[0].points[0].y, 28.3652, 1e-9);

  // On a 200 x 100 frame the cap is elliptical in (39, 19, 122, 62).
  const auto wide = fillsOf(record(&Kit::drawNeoOverlay, {0, 0, 200, 100}));
  // With the 122 x 62 group, x = 39 + 61 = 100 and y = 19 + 62 × 0.17261 ≈ 29.70. The shape is
  // scaled separately in each axis.
  const Point holeTop = wide[0].path.elements()[82].points[0];
  EXPECT_NEAR(holeTop.x, 39 + 122 * 0.5, 1e-9);
  EXPECT_NEAR(holeTop.y, 19 + 62 * 0.17261, 1e-9);
}

TEST(KnobCap, UnderlayDrawsNothingAndLeavesTheContextAlone) {
  RecordingContext ctx;
  ContextScope scope(&ctx);
  // The fill colour is set and the journal cleared first, so afterwards an empty journal and an
  // unchanged fill colour show that the underlay recorded and changed nothing.
  ctx.setFillColor(Color::rgba(0.2, 0.3, 0.4, 1));
  ctx.clear();
  Kit::drawNeoUnderlay();
  Kit::drawNeoUnderlay({5, 5, 90, 90});
  EXPECT_TRUE(ctx.journal().empty());
  EXPECT_EQ(ctx.fillColor(), Color::rgba(0.2, 0.3, 0.4, 1));

  // The image takes the frame's size and drops its origin. Rasterised at scale 1, every one of its
  // 90 x 90 pixels is fully transparent.
  auto image = Kit::imageOfNeoUnderlay({3, 4, 90, 90});
  EXPECT_EQ(image->size(), (Size{90, 90}));
  EXPECT_TRUE(image->isFlipped());
  RecordingContext target;
  EXPECT_TRUE(image->draw(target, {0, 0, 90, 90}));
  EXPECT_EQ(target.count(Op::fill) + target.count(Op::setFill), 0u);
  const Bitmap b = Bitmap::of(*image, 1);
  ASSERT_EQ(b.width(), 90);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 90; ++x) ASSERT_EQ(b.pixel(x, y).a, 0);
}

// --- Images and the call contract --------------------------------------------

namespace {

// Each entry ties a picture's draw and image functions to its declared default frame, for the
// table-driven contract tests below.
struct Picture {
  const char* name;
  DrawFn draw;
  ImageFn image;
  Rect defaultFrame;
};

const Picture pictures[] = {
    {"RadioOff", &Kit::drawRadioOff, &Kit::imageOfRadioOff, {0, 0, 64, 64}},
    {"RadioOn", &Kit::drawRadioOn, &Kit::imageOfRadioOn, {0, 0, 64, 64}},
    {"NeoUnderlay", &Kit::drawNeoUnderlay, &Kit::imageOfNeoUnderlay, {0, 0, 360, 360}},
    {"NeoOverlay", &Kit::drawNeoOverlay, &Kit::imageOfNeoOverlay, {0, 0, 360, 360}},
    {"Bite", &Kit::drawBite, &Kit::imageOfBite, {0, 0, 360, 360}},
    {"Curve", &Kit::drawCurve, &Kit::imageOfCurve, {0, 0, 360, 360}},
    {"Haze", &Kit::drawHaze, &Kit::imageOfHaze, {0, 0, 360, 360}},
    {"Heft", &Kit::drawHeft, &Kit::imageOfHeft, {0, 0, 360, 360}},
    {"Scrub", &Kit::drawScrub, &Kit::imageOfScrub, {0, 0, 360, 360}},
    {"Tilt", &Kit::drawTilt, &Kit::imageOfTilt, {0, 0, 360, 360}},
    {"Harsh", &Kit::drawHarsh, &Kit::imageOfHarsh, {0, 0, 160, 64}},
    {"Numb", &Kit::drawNumb, &Kit::imageOfNumb, {0, 0, 160, 64}},
    {"Tangy", &Kit::drawTangy, &Kit::imageOfTangy, {0, 0, 160, 64}},
    {"Cheap", &Kit::drawCheap, &Kit::imageOfCheap, {0, 0, 160, 64}},
    {"WobFooter", &Kit::drawWobFooter, &Kit::imageOfWobFooter, {0, 0, 384, 60}},
    {"Dizzy", &Kit::drawDizzy, &Kit::imageOfDizzy, {0, 0, 160, 64}},
    {"Sync", &Kit::drawSync, &Kit::imageOfSync, {0, 0, 160, 64}},
};

}  // namespace

TEST(KitContract, DefaultFramesOfEveryClassFunction) {
  // Defaults as declared, called without a frame.
  const std::vector<std::pair<Size, Size>> sizes = {
      {Kit::imageOfRadioOff()->size(), {64, 64}},
      {Kit::imageOfRadioOn()->size(), {64, 64}},
      {Kit::imageOfNeoUnderlay()->size(), {360, 360}},
      {Kit::imageOfNeoOverlay()->size(), {360, 360}},
      {Kit::imageOfBite()->size(), {360, 360}},
      {Kit::imageOfCurve()->size(), {360, 360}},
      {Kit::imageOfHaze()->size(), {360, 360}},
      {Kit::imageOfHeft()->size(), {360, 360}},
      {Kit::imageOfScrub()->size(), {360, 360}},
      {Kit::imageOfTilt()->size(), {360, 360}},
      {Kit::imageOfHarsh()->size(), {160, 64}},
      {Kit::imageOfNumb()->size(), {160, 64}},
      {Kit::imageOfTangy()->size(), {160, 64}},
      {Kit::imageOfCheap()->size(), {160, 64}},
      {Kit::imageOfWobFooter()->size(), {384, 60}},
      {Kit::imageOfDizzy()->size(), {160, 64}},
      {Kit::imageOfSync()->size(), {160, 64}},
  };
  for (const auto& [got, want] : sizes) EXPECT_EQ(got, want);

  // Each call is recorded in its own context, and the first scope ends before the second begins,
  // so the two journals cannot mix.
  auto defaults = [](auto drawDefault, DrawFn draw, Rect frame) {
    RecordingContext a, b;
    {
      ContextScope s(&a);
      drawDefault();
    }
    {
      ContextScope s(&b);
      draw(frame);
    }
    return sameJournal(a.journal(), b.journal());
  };
  EXPECT_TRUE(defaults([] { Kit::drawRadioOff(); }, &Kit::drawRadioOff, {0, 0, 64, 64}));
  EXPECT_TRUE(defaults([] { Kit::drawRadioOn(); }, &Kit::drawRadioOn, {0, 0, 64, 64}));
  EXPECT_TRUE(defaults([] { Kit::drawNeoOverlay(); }, &Kit::drawNeoOverlay, {0, 0, 360, 360}));
  EXPECT_TRUE(defaults([] { Kit::drawBite(); }, &Kit::drawBite, {0, 0, 360, 360}));
  EXPECT_TRUE(defaults([] { Kit::drawCurve(); }, &Kit::drawCurve, {0, 0, 360, 360}));
  EXPECT_TRUE(defaults([] { Kit::drawHaze(); }, &Kit::drawHaze, {0, 0, 360, 360}));
  EXPECT_TRUE(defaults([] { Kit::drawHeft(); }, &Kit::drawHeft, {0, 0, 360, 360}));
  EXPECT_TRUE(defaults([] { Kit::drawScrub(); }, &Kit::drawScrub, {0, 0, 360, 360}));
  EXPECT_TRUE(defaults([] { Kit::drawTilt(); }, &Kit::drawTilt, {0, 0, 360, 360}));
  EXPECT_TRUE(defaults([] { Kit::drawHarsh(); }, &Kit::drawHarsh, {0, 0, 160, 64}));
  EXPECT_TRUE(defaults([] { Kit::drawNumb(); }, &Kit::drawNumb, {0, 0, 160, 64}));
  EXPECT_TRUE(defaults([] { Kit::drawTangy(); }, &Kit::drawTangy, {0, 0, 160, 64}));
  EXPECT_TRUE(defaults([] { Kit::drawCheap(); }, &Kit::drawCheap, {0, 0, 160, 64}));
  EXPECT_TRUE(defaults([] { Kit::drawWobFooter(); }, &Kit::drawWobFooter, {0, 0, 384, 60}));
  EXPECT_TRUE(defaults([] { Kit::drawDizzy(); }, &Kit::drawDizzy, {0, 0, 160, 64}));
  EXPECT_TRUE(defaults([] { Kit::drawSync(); }, &Kit::drawSync, {0, 0, 160, 64}));
}

// Two images whose frames differ only in origin must record the same journal. That journal equals
// a direct draw wrapped in a save, an identity transform and a restore, so an image replays the
// picture at (0, 0, w, h) inside saved state.
TEST(KitContract, ImagesIgnoreTheFrameOriginAndDrawThePictureAtTheirOwnBounds) {
  for (const Picture& p : pictures) {
    const Rect f = p.defaultFrame;
    auto atOrigin = p.image(f);
    auto moved = p.image({7, 9, f.size.width, f.size.height});
    EXPECT_EQ(moved->size(), f.size) << p.name;
    EXPECT_TRUE(moved->isFlipped()) << p.name;
    const auto a = recordImage(*atOrigin), b = recordImage(*moved);
    EXPECT_TRUE(sameJournal(a, b)) << p.name;
    // What the image draws is the picture at (0, 0, w, h).
    RecordingContext direct;
    direct.saveState();
    direct.concat({1, 0, 0, 1, 0, 0});
    {
      ContextScope s(&direct);
      p.draw(f);
    }
    direct.restoreState();
    EXPECT_TRUE(sameJournal(a, direct.journal())) << p.name;
  }
}

TEST(KitContract, DrawPlacesThePictureByTheFrameOrigin) {
  // Moving the origin by (7, 9) must move every point of every fill by exactly that much.
  // EXPECT_DOUBLE_EQ allows only a few ulps of difference.
  const auto at0 = fillsOf(record(&Kit::drawRadioOn, {0, 0, 64, 64}));
  const auto at79 = fillsOf(record(&Kit::drawRadioOn, {7, 9, 64, 64}));
  ASSERT_EQ(at0.size(), at79.size());
  for (std::size_t f = 0; f < at0.size(); ++f) {
    const auto& e0 = at0[f].path.elements();
    const auto& e1 = at79[f].path.elements();
    ASSERT_EQ(e0.size(), e1.size());
    for (std::size_t i = 0; i < e0.size(); ++i)
      for (int k = 0; k < pointCount(e0[i].kind); ++k) {
        EXPECT_DOUBLE_EQ(e1[i].points[k].x, e0[i].points[k].x + 7);
        EXPECT_DOUBLE_EQ(e1[i].points[k].y, e0[i].points[k].y + 9);
      }
  }
}

// Making the images while a context is current records nothing, so drawing is deferred until
// `draw`. Each draw replays it in full: 5 cap fills twice plus the face's 2 fills gives 12.
TEST(KitContract, ImageDrawsOnlyWhenRenderedAndAgainEachTime) {
  RecordingContext ctx;
  ContextScope scope(&ctx);  // a current context while the images are made
  auto cap = Kit::imageOfNeoOverlay({0, 0, 92, 92});
  auto face = Kit::imageOfRadioOn({0, 0, 18, 18});
  EXPECT_TRUE(ctx.journal().empty());
  EXPECT_TRUE(cap->draw(ctx, {0, 0, 92, 92}));
  EXPECT_EQ(ctx.count(Op::fill), 5u);
  EXPECT_TRUE(cap->draw(ctx, {0, 0, 92, 92}));
  EXPECT_TRUE(face->draw(ctx, {0, 0, 18, 18}));
  EXPECT_EQ(ctx.count(Op::fill), 12u);
}

// Drawing reads (64, 64, -64, -64) as (0, 0, 64, 64). The image keeps the -64 width in its size,
// and rasterising that size gives a bitmap 0 pixels wide.
TEST(KitContract, NegativeFramesAreMeasuredStandardisedButImageSizesPassUnchanged) {
  EXPECT_TRUE(sameJournal(record(&Kit::drawRadioOff, {64, 64, -64, -64}),
                          record(&Kit::drawRadioOff, {0, 0, 64, 64})));
  auto image = Kit::imageOfRadioOff({0, 0, -64, 64});
  EXPECT_EQ(image->size(), (Size{-64, 64}));
  const Bitmap b = Bitmap::of(*image, 1);
  EXPECT_EQ(b.width(), 0);
}

// --- Rasterised through Cairo -------------------------------------------------

namespace {

// The pixel at polar (r, degrees clockwise from 12 o'clock) about the
// group's centre, r in group widths.
Bitmap::Pixel polar(const Bitmap& b, const Rect& g, double r, double degrees) {
  // The angle runs clockwise from 12 o'clock in y-down coordinates, so x grows with sin and y
  // shrinks with cos. r is scaled by width and height separately. For the group (4, 4, 56, 56), r
  // = 0.5 at 90 degrees lands on (60, 32).
  const double t = degrees * std::numbers::pi / 180;
  return b.pixelAtPoint(g.midX() + g.width() * r * std::sin(t),
                        g.midY() - g.height() * r * std::cos(t));
}

}  // namespace

TEST(SwitchFacesRaster, CentreAndTheBandInsideTheRingStayTransparent) {
  struct Case {
    double side, scale;
  };
  // The cases cover the 64 default at scale 1 and two sizes at scale 2. The samples sit mid-band:
  // the ring at 0.4375 (band 0.375 to 0.5), the gap at 0.3125 (between 0.25 and 0.375) and the dot
  // at 0.15, every 15 degrees.
  for (const Case c : {Case{64, 1}, Case{18, 2}, Case{92, 2}}) {
    const Rect g = kit::snappedGroup({0, 0, c.side, c.side}, kit::switchFaceGroup);
    const Bitmap off = Bitmap::of(*Kit::imageOfRadioOff({0, 0, c.side, c.side}), c.scale);
    const Bitmap on = Bitmap::of(*Kit::imageOfRadioOn({0, 0, c.side, c.side}), c.scale);
    for (double a = 0; a < 360; a += 15) {
      SCOPED_TRACE(testing::Message() << c.side << "@" << c.scale << " angle " << a);
      // Ring band 0.375 .. 0.5 of the group: black.
      EXPECT_EQ(polar(off, g, 0.4375, a), (Bitmap::Pixel{0, 0, 0, 255}));
      EXPECT_EQ(polar(on, g, 0.4375, a), (Bitmap::Pixel{0, 0, 0, 255}));
      // Inside the ring of the off face: nothing.
      EXPECT_EQ(polar(off, g, 0.2, a).a, 0);
      // Between the dot (to 0.25) and the ring (from 0.375): nothing.
      EXPECT_EQ(polar(on, g, 0.3125, a).a, 0);
      // The dot.
      EXPECT_EQ(polar(on, g, 0.15, a), (Bitmap::Pixel{0, 0, 0, 255}));
    }
    // This is the exact centre of the off face, inside the ring and with no dot.
    EXPECT_EQ(polar(off, g, 0, 0).a, 0);
    // Outside the group nothing is drawn.
    EXPECT_EQ(off.pixel(0, 0).a, 0);
  }
}

TEST(KnobCapRaster, HoleAndRimGapsTransparentEverythingElseInsideTheRootCircleOpaque) {
  struct Case {
    double side, scale;
  };
  for (const Case c : {Case{360, 1}, Case{92, 2}, Case{100, 1}}) {
    SCOPED_TRACE(testing::Message() << c.side << "@" << c.scale);
    const Rect g = kit::snappedGroup({0, 0, c.side, c.side}, kit::knobCapGroup);
    const Bitmap b = Bitmap::of(*Kit::imageOfNeoOverlay({0, 0, c.side, c.side}), c.scale);
    // px is one device pixel in group widths, for example 1 / 220 ≈ 0.0045 at 360 and scale 1.
    // margin keeps samples 1.5 pixels clear of anti-aliased edges.
    const double px = 1.0 / (g.width() * c.scale);  // one pixel in group widths
    const double margin = 1.5 * px;

    // The gaps between the rim's teeth, between root and tip circles.
    for (int k = 0; k < 20; ++k)
      for (double r = 0.43345 + margin; r < 0.5; r += px)
        ASSERT_EQ(polar(b, g, r, 9 + 18 * k).a, 0) << "gap " << k << " r " << r;
    // The hole, where the pointer (down to fy 0.50114) does not cover it.
    for (double r = 0; r < 0.08637 - margin; r += px)
      for (double a = 90; a <= 270; a += 5) {
        // The sample's height in the group is 0.5 - r cos a. From 90 to 270 degrees cos is at most
        // 0, so these samples lie in the lower half. Samples above the pointer's bottom at
        // 0.50114, plus the margin, are skipped.
        if (0.5 - r * std::cos(a * std::numbers::pi / 180) < 0.50114 + margin) continue;
        ASSERT_EQ(polar(b, g, r, a).a, 0) << "hole r " << r << " angle " << a;
      }
    // Everything between the hole and the rim's root circle is opaque.
    int samples = 0;
    // Samples are taken every half pixel along the radius and every 0.5 degree around. Counting
    // them shows that the loop ran over a real band rather than an empty range.
    for (double r = 0.08637 + margin; r < 0.43345 - margin; r += px / 2)
      for (double a = 0; a < 360; a += 0.5) {
        ASSERT_EQ(polar(b, g, r, a).a, 255) << "r " << r << " angle " << a;
        ++samples;
      }
    EXPECT_GT(samples, 1000);
    // A few colours from the outside in.
    EXPECT_EQ(polar(b, g, 0.47, 0), (Bitmap::Pixel{0, 0, 0, 255}));           // tooth
    EXPECT_EQ(polar(b, g, 0.4, 180), (Bitmap::Pixel{255, 255, 255, 255}));    // land
    EXPECT_EQ(polar(b, g, 0.4, 189), (Bitmap::Pixel{0, 0, 0, 255}));          // notch
    EXPECT_EQ(polar(b, g, 0.277, 180), (Bitmap::Pixel{0, 0, 0, 255}));        // solid band
    EXPECT_EQ(polar(b, g, 0.165, 180), (Bitmap::Pixel{255, 255, 255, 255}));  // white ring
    // Nothing outside the group.
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x) {
        // Each pixel's centre is converted back to points. Any pixel whose centre lies outside the
        // group must be fully transparent.
        const double X = (x + 0.5) / c.scale, Y = (y + 0.5) / c.scale;
        if (X < g.minX() || X > g.maxX() || Y < g.minY() || Y > g.maxY()) {
          ASSERT_EQ(b.pixel(x, y).a, 0) << x << "," << y;
        }
      }
  }
}
