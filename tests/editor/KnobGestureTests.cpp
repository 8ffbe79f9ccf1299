// The knob under injected pointer and key events, and as it is drawn.

#include <gtest/gtest.h>

#include <memory>

#include "editor/AURotaryControl.h"
#include "platform/graphics/Bitmap.h"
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
