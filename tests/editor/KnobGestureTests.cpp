// The knob under injected pointer and key events, and as it is drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "artwork/KnobsStyleKit.h"
#include "editor/AURotaryControl.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/EventInjector.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/View.h"

namespace {

// A knob of the editor's kind (bounds 0...1, reset 0.5, at 0.5) placed in a
// plain y-up root view, so that every event goes through the coordinate
// mapping to the flipped knob.
struct KnobInWindowSpace {
  explicit KnobInWindowSpace(double width)
      : root(ui::View::make({0, 0, 3 * width, 3 * width})),
        knob(std::make_shared<AURotaryControl>(gfx::Rect{width, width, width, width}, 0.f, 1.f,
                                               0.5f, 0.5f)),
        events(root) {
    root->addSubview(knob);
    root->layoutSubtreeIfNeeded();
    knob->setOnValueChanged([this] { ++changes; });
    knob->setOnDragBegan([this] { ++began; });
    knob->setOnDragEnded([this] { ++ended; });
  }

  gfx::Point centre() const { return {knob->bounds().midX(), knob->bounds().midY()}; }
  gfx::Point centrePlus(gfx::Point t, double f = 1) const {
    return {centre().x + f * t.x, centre().y + f * t.y};
  }
  // Presses at the centre and drags by `t` (in the knob's y-down
  // coordinates), in two steps, without releasing.
  void dragBy(gfx::Point t) {
    events.mouseDown(*knob, centre());
    events.mouseDragged(*knob, centrePlus(t, 0.5));
    events.mouseDragged(*knob, centrePlus(t));
  }

  std::shared_ptr<ui::View> root;
  std::shared_ptr<AURotaryControl> knob;
  ui::EventInjector events;
  int changes = 0;
  int began = 0;
  int ended = 0;
};

TEST(KnobDrag, TurnsByTheMovementAlongTheUpRightDiagonal) {
  struct Case {
    double width;
    gfx::Point translation;  // knob coordinates: y grows downward
    float angle;
    float value;
  };
  const Case cases[] = {
      {100, {25, 0}, 40.51424f, 0.626607f},
      {100, {25, -25}, 81.02847f, 0.753214f},
      {100, {0, 25}, -40.51424f, 0.373393f},    // down turns it down
      {100, {10, 10}, 0.f, 0.5f},               // along the other diagonal: nothing
      {90, {0, -90}, 160.f, 1.f},               // clamped at the top
      {100, {18, 0}, 29.17026f, 0.591157079f},  // exact only with pi as the float below it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << " (" << c.translation.x << ", " << c.translation.y << ")");
    KnobInWindowSpace k(c.width);
    k.dragBy(c.translation);
    EXPECT_EQ(k.began, 1);
    EXPECT_EQ(k.knob->dragHome(), 0.f);
    EXPECT_FLOAT_EQ(k.knob->angle(), c.angle);
    EXPECT_EQ(k.knob->value(), c.value);
    EXPECT_EQ(k.changes > 0, c.value != 0.5f);
    EXPECT_EQ(k.ended, 0);
    k.events.mouseUp(*k.knob, k.centrePlus(c.translation));
    EXPECT_EQ(k.ended, 1);
    EXPECT_EQ(k.knob->value(), c.value);
  }
}

TEST(KnobDrag, EachMoveStartsFromTheDragsHomeAngle) {
  KnobInWindowSpace k(100);
  k.knob->setValue(0.25f);  // angle -80
  k.dragBy({25, 0});
  EXPECT_EQ(k.knob->dragHome(), -80.f);
  EXPECT_FLOAT_EQ(k.knob->angle(), -80.f + 40.5142365f);
  // A value written by someone else during the drag is overwritten by the
  // next move.
  k.knob->setValue(0.9f);
  k.events.mouseDragged(*k.knob, k.centrePlus({25, 0}));
  EXPECT_FLOAT_EQ(k.knob->angle(), -80.f + 40.5142365f);
  k.events.mouseUp(*k.knob, k.centrePlus({25, 0}));
  EXPECT_EQ(k.began, 1);
  EXPECT_EQ(k.ended, 1);
}

TEST(KnobDrag, CancelGoesBackToTheStartAndEndsOnce) {
  for (const bool byEscape : {true, false}) {
    SCOPED_TRACE(byEscape ? "escape" : "pointer grab lost");
    KnobInWindowSpace k(100);
    k.dragBy({25, -25});
    const int changesWhileDragging = k.changes;
    ASSERT_GT(changesWhileDragging, 0);
    if (byEscape)
      k.events.keyDown(ui::Key::escape);
    else
      k.events.cancelPointer();
    EXPECT_EQ(k.knob->value(), 0.5f);
    EXPECT_EQ(k.changes, changesWhileDragging + 1);
    EXPECT_EQ(k.ended, 1);
    k.events.mouseUp(*k.knob, k.centrePlus({25, -25}));
    EXPECT_EQ(k.ended, 1);
    EXPECT_EQ(k.knob->value(), 0.5f);
  }
  // Cancelled where it started: no value callback.
  KnobInWindowSpace k(100);
  k.dragBy({10, 10});
  k.events.keyDown(ui::Key::escape);
  EXPECT_EQ(k.changes, 0);
  EXPECT_EQ(k.ended, 1);
}

TEST(KnobDrag, NoTurnAndCancelKeepTheExactStartValue) {
  // A start value that the angle mapping does not give back exactly.
  const float start = 0.001f;
  {
    AURotaryControl probe(gfx::Rect{0, 0, 100, 100}, 0.f, 1.f, start, 0.5f);
    probe.setAngle(probe.angle());
    ASSERT_NE(probe.value(), start);
  }
  KnobInWindowSpace k(100);
  k.knob->setValue(start);
  k.changes = 0;
  k.dragBy({10, 10});  // along the other diagonal
  EXPECT_EQ(k.knob->value(), start);
  EXPECT_EQ(k.changes, 0);
  k.events.mouseDragged(*k.knob, k.centrePlus({25, 0}));
  EXPECT_GT(k.knob->value(), start);
  k.events.keyDown(ui::Key::escape);
  EXPECT_EQ(k.knob->value(), start);
  EXPECT_EQ(k.ended, 1);
}

TEST(KnobClick, DoubleClickResetsSingleClickAndDoNothingElse) {
  KnobInWindowSpace k(92);
  k.events.doubleClick(*k.knob, k.centre());
  EXPECT_EQ(k.changes, 0);  // already at the reset value

  k.knob->setValue(0.1f);
  k.changes = 0;
  k.events.click(*k.knob, k.centre());
  EXPECT_EQ(k.knob->value(), 0.1f);
  k.events.doubleClick(*k.knob, {10, 80});
  EXPECT_EQ(k.knob->value(), 0.5f);
  EXPECT_EQ(k.changes, 1);
  EXPECT_EQ(k.knob->overlayLayer()->transform(), ui::Transform3D::makeRotation(0, 0, 0, 1));
  // A click is no drag.
  EXPECT_EQ(k.began + k.ended, 0);
}

// Where two bitmaps of one size differ by more than `tolerance` in a
// channel: the first such pixel and how many there are, or "" when none.
std::string differences(const gfx::Bitmap& a, const gfx::Bitmap& b, int tolerance = 0) {
  if (a.width() != b.width() || a.height() != b.height()) return "sizes differ";
  int count = 0;
  std::ostringstream first;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const gfx::Bitmap::Pixel p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance ||
          std::abs(p.b - q.b) > tolerance || std::abs(p.a - q.a) > tolerance) {
        if (count++ == 0)
          first << "(" << x << ", " << y << ") alpha " << int{p.a} << " vs " << int{q.a};
      }
    }
  }
  if (count == 0) return "";
  std::ostringstream out;
  out << count << " pixels, first at " << first.str();
  return out.str();
}

// The editor's knob, the kit's label under its cap, at an origin between
// device pixels (x 10.6, and 130 − 19.2 − 92 = 18.8 from the top) in a plain
// transparent view, turned to `angle`.
struct KitKnob {
  explicit KitKnob(float angle) {
    knob->setUnderlayImageProvider([](gfx::Size s) {
      return KnobsStyleKit::imageOfBite({0, 0, s.width, s.height});
    });
    knob->setOverlayImageProvider([](gfx::Size s) {
      return KnobsStyleKit::imageOfNeoOverlay({0, 0, s.width, s.height});
    });
    knob->setAngle(angle);
    root->addSubview(knob);
  }
  std::shared_ptr<ui::View> root = ui::View::make({0, 0, 130, 130});
  std::shared_ptr<AURotaryControl> knob =
      std::make_shared<AURotaryControl>(gfx::Rect{10.6, 19.2, 92, 92}, -1.f, 1.f, 0.f, 0.f);
  static constexpr double kLeft = 10.6, kTop = 18.8, kSize = 92;
};

// The kit's bitmaps composed as the knob's layers are, into a transparent
// picture of the root's size: each drawn by `place` (given the context at
// device pixels, the bitmap and its size in pixels).
template <class Place>
gfx::Bitmap kitPicture(double scale, float angle, Place place) {
  const int side = static_cast<int>(std::ceil(130 * scale));
  gfx::Bitmap picture(side, side);
  gfx::CairoContext context(picture);
  const double pixels = KitKnob::kSize * scale;
  const gfx::Bitmap label =
      gfx::Bitmap::of(*KnobsStyleKit::imageOfBite({0, 0, KitKnob::kSize, KitKnob::kSize}), scale);
  const gfx::Bitmap cap = gfx::Bitmap::of(
      *KnobsStyleKit::imageOfNeoOverlay({0, 0, KitKnob::kSize, KitKnob::kSize}), scale);
  place(context, label, pixels, 0.f);
  place(context, cap, pixels, angle);
  return picture;
}

// An unturned knob at a fractional origin shows the kit's pictures exactly,
// on the nearest whole device pixel, as crisp as the kit draws them; its
// frame stays where layout put it.
TEST(KnobDrawing, AnUnturnedKnobBetweenPixelsShowsTheKitsPixelsExactly) {
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    KitKnob k(0);
    const gfx::Bitmap shot = ui::snapshot(*k.root, scale);
    EXPECT_EQ(k.knob->frame(), (gfx::Rect{10.6, 19.2, 92, 92}));
    const gfx::Bitmap expected =
        kitPicture(scale, 0, [scale](gfx::Context& c, const gfx::Bitmap& b, double px, float) {
          c.drawBitmap(
              b, {std::round(KitKnob::kLeft * scale), std::round(KitKnob::kTop * scale), px, px});
        });
    EXPECT_EQ(differences(shot, expected), "");
  }
}

// A turned cap is still resampled about the knob's exact centre, between
// pixels; only an unturned one moves to whole pixels.
TEST(KnobDrawing, ATurnedCapTurnsAboutTheKnobsExactCentre) {
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    KitKnob k(100);
    const gfx::Bitmap shot = ui::snapshot(*k.root, scale);
    const gfx::Bitmap expected = kitPicture(
        scale, 100, [scale](gfx::Context& c, const gfx::Bitmap& b, double px, float angle) {
          c.saveState();
          if (angle == 0) {
            c.drawBitmap(
                b, {std::round(KitKnob::kLeft * scale), std::round(KitKnob::kTop * scale), px, px});
          } else {
            c.translate((KitKnob::kLeft + KitKnob::kSize / 2) * scale,
                        (KitKnob::kTop + KitKnob::kSize / 2) * scale);
            const double r = angle * 3.141592653589793 / 180;
            c.concat({std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0});
            c.drawBitmap(b, {-px / 2, -px / 2, px, px});
          }
          c.restoreState();
        });
    // Within rounding: the same resampling reached through other transforms.
    EXPECT_EQ(differences(shot, expected, 2), "");
  }
}

bool isWhite(gfx::Bitmap::Pixel p) {
  return p.a == 255 && p.r > 200 && p.g == p.r && p.b == p.r;
}
bool isDarkGray(gfx::Bitmap::Pixel p) {
  return p.a == 255 && p.r > 80 && p.r < 90 && p.g == p.r && p.b == p.r;
}

// The fallback overlay's line is drawn hanging down from the centre; a
// positive angle turns it clockwise on screen.
TEST(KnobDrawing, TheOverlayTurnsClockwiseOverTheStillUnderlay) {
  struct Case {
    float angle;
    gfx::Point onLine;   // a point of the line, in the knob's y-down points
    gfx::Point offLine;  // where the line would be at angle 0
  };
  const Case cases[] = {{0, {50, 80}, {20, 50}},
                        {90, {20, 50}, {50, 80}},
                        {-90, {80, 50}, {50, 80}},
                        {160, {39.7, 21.8}, {50, 80}}};
  for (const double scale : {1.0, 2.0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << " angle " << c.angle);
      auto knob = std::make_shared<AURotaryControl>(gfx::Rect{0, 0, 100, 100}, -1.f, 1.f, 0.f, 0.f);
      knob->setAngle(c.angle);
      const gfx::Bitmap picture = ui::snapshot(*knob, scale);
      ASSERT_EQ(picture.width(), 100 * scale);
      EXPECT_TRUE(isWhite(picture.pixelAtPoint(c.onLine.x, c.onLine.y)));
      EXPECT_TRUE(isDarkGray(picture.pixelAtPoint(c.offLine.x, c.offLine.y)));
      EXPECT_EQ(picture.pixelAtPoint(1, 1).a, 0);
    }
  }
}

}  // namespace
