// The knob's value, angle and layer rules, driven through its own interface.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "editor/AURotaryControl.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"

namespace {

// Quiet NaN, written to the value and the angle to check that NaN lands on the lower bound.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The overlay turn that the knob must show for an angle in degrees.
ui::Transform3D turnFor(float degrees) {
  // Degrees become radians through pi/180 in double precision, then a rotation about the z axis
  // (0, 0, 1). For example, -160 degrees gives about -2.7925 radians, the knob's turn at value 0.
  return ui::Transform3D::makeRotation(static_cast<double>(degrees) * 3.141592653589793 / 180, 0, 0,
                                       1);
}

// A knob as the editor makes it (bounds 0...1, reset 0.5) that records its
// callbacks, and for each value change the overlay turn at that moment.
struct Knob {
  // Builds a width-by-width knob at the origin, with bounds 0...1 and reset 0.5. The layers are
  // refreshed before the callbacks are attached, so the counters start from the constructed state.
  explicit Knob(float width = 100, float value = 0.5f)
      : control(std::make_shared<AURotaryControl>(gfx::Rect{0, 0, width, width}, 0.f, 1.f, value,
                                                  0.5f)) {
    control->updateLayers();
    // These callbacks capture `this`. A Knob must therefore stay where it was built: a copy or
    // move would leave the control calling into the old object.
    control->setOnValueChanged([this] {
      ++changes;
      // The overlay turn is recorded inside the callback, so tests can check that the turn was
      // applied before the callback ran.
      turnsSeen.push_back(control->overlayLayer()->transform());
    });
    control->setOnDragBegan([this] { ++began; });
    control->setOnDragEnded([this] { ++ended; });
  }
  std::shared_ptr<AURotaryControl> control;
  int changes = 0;
  int began = 0;
  int ended = 0;
  // Holds one entry for each counted change, in order, so turnsSeen.size() equals changes.
  std::vector<ui::Transform3D> turnsSeen;
};

// A knob built from bounds alone takes the 0...1 range, reset 0 and the angles -160...160. Its
// overlay already shows the turn of value 0, the low angle.
TEST(KnobValue, DefaultsOfAPlainKnob) {
  AURotaryControl knob(gfx::Rect{0, 0, 40, 40});
  EXPECT_EQ(knob.lowerBound(), 0.f);
  EXPECT_EQ(knob.upperBound(), 1.f);
  EXPECT_EQ(knob.resetValue(), 0.f);
  EXPECT_EQ(knob.lowAngle(), -160.f);
  EXPECT_EQ(knob.highAngle(), 160.f);
  EXPECT_EQ(knob.value(), 0.f);
  EXPECT_EQ(knob.dragHome(), 0.f);
  EXPECT_FALSE(knob.underlayImageProvider());
  EXPECT_FALSE(knob.overlayImageProvider());
  EXPECT_TRUE(knob.isFlipped());
  EXPECT_EQ(knob.overlayLayer()->transform(), turnFor(-160));
}

// Each case builds a fresh knob at 0.5, and every stored result differs from 0.5. So each write
// must fire exactly one change, NaN included.
TEST(KnobValue, WritesClampNaNGoesToTheLowerBoundAndTheTurnComesFirst) {
  struct Case {
    float written;
    float stored;
  };
  // -kNaN is still NaN and stores 0, like kNaN. Infinity clamps to the upper bound 1.
  const Case cases[] = {{1.5f, 1.f},
                        {-3.f, 0.f},
                        {kNaN, 0.f},
                        {0.25f, 0.25f},
                        {1.f, 1.f},
                        {-kNaN, 0.f},
                        {std::numeric_limits<float>::infinity(), 1.f}};
  for (const Case& c : cases) {
    Knob k(100, 0.5f);
    k.control->setValue(c.written);
    EXPECT_EQ(k.control->value(), c.stored) << c.written;
    ASSERT_EQ(k.changes, 1) << c.written;
    // The callback already sees the overlay turned to the new value.
    EXPECT_EQ(k.turnsSeen[0], turnFor(k.control->angle())) << c.written;
  }
}

TEST(KnobValue, AnUnchangedValueNeitherTurnsNorCallsBack) {
  Knob k(100, 0.5f);
  // Mark the overlay so that a turn would show.
  k.control->overlayLayer()->setTransform(ui::Transform3D::makeScale(2, 2, 1));
  k.control->setValue(0.5f);
  EXPECT_EQ(k.control->overlayLayer()->transform(), ui::Transform3D::makeScale(2, 2, 1));
  k.control->setValue(0.7f);
  k.control->setValue(0.7f);
  k.control->setValue(3.f);
  k.control->setValue(1.f);  // already clamped to 1
  EXPECT_EQ(k.changes, 2);
  EXPECT_EQ(k.control->value(), 1.f);
}

// With bounds -12...12, the midpoint 0 maps to angle 0. NaN stores -12, which is already the
// value, so nothing changes. Angle 80 is 0.75 of the way from -160 to 160, giving -12 + 0.75 * 24
// = 6.
TEST(KnobValue, BoundsOtherThanZeroToOne) {
  AURotaryControl knob(gfx::Rect{0, 0, 50, 50}, -12.f, 12.f, 0.f, 0.f);
  EXPECT_EQ(knob.angle(), 0.f);
  knob.setValue(-100.f);
  EXPECT_EQ(knob.value(), -12.f);
  EXPECT_EQ(knob.angle(), -160.f);
  knob.setValue(kNaN);
  EXPECT_EQ(knob.value(), -12.f);
  knob.setAngle(80.f);
  EXPECT_EQ(knob.value(), 6.f);
  // A later bound change does not re-clamp the stored value.
  knob.setUpperBound(3.f);
  EXPECT_EQ(knob.value(), 6.f);
}

// The initialiser clamps 2 to 1 but does not turn the overlay. The turn for 1 (160 degrees) only
// appears after updateLayers at a usable size.
TEST(KnobValue, ConvenienceInitialiserStoresClampedWithoutTurning) {
  auto knob = std::make_shared<AURotaryControl>(gfx::Rect{0, 0, 100, 100}, 0.f, 1.f, 2.f, 0.5f);
  EXPECT_EQ(knob->value(), 1.f);
  EXPECT_EQ(knob->resetValue(), 0.5f);
  // Still the turn of the default value 0 until the next refresh.
  EXPECT_EQ(knob->overlayLayer()->transform(), turnFor(-160));

  // A refresh at no area leaves pictures and turn alone.
  const auto underlay = knob->underlayLayer()->contents();
  const auto overlay = knob->overlayLayer()->contents();
  // Any zero, negative or NaN dimension counts as no area. Each of these sizes must leave both
  // pictures and the turn untouched.
  for (const gfx::Size size : {gfx::Size{0, 100}, gfx::Size{100, 0}, gfx::Size{-5, 100},
                               gfx::Size{std::nan(""), 100}, gfx::Size{100, std::nan("")}}) {
    knob->setFrameSize(size);
    knob->updateLayers();
    EXPECT_EQ(knob->underlayLayer()->contents(), underlay);
    EXPECT_EQ(knob->overlayLayer()->contents(), overlay);
    EXPECT_EQ(knob->overlayLayer()->transform(), turnFor(-160));
  }

  knob->setFrameSize({100, 100});
  knob->updateLayers();
  EXPECT_EQ(knob->overlayLayer()->transform(), turnFor(160));
  // A refresh at a real size makes new overlay contents, so the pointer differs from the one
  // captured before.
  EXPECT_NE(knob->overlayLayer()->contents(), overlay);
}

TEST(KnobAngle, MapsTheValueAndClampsWrites) {
  Knob k;
  const struct {
    float value;
    float angle;
  } readings[] = {{0.f, -160.f}, {0.25f, -80.f}, {0.5f, 0.f}, {1.f, 160.f}};
  for (const auto& r : readings) {
    k.control->setValue(r.value);
    EXPECT_EQ(k.control->angle(), r.angle) << r.value;
  }
  const struct {
    float angle;
    float value;
  } writes[] = {{200.f, 1.f}, {-500.f, 0.f}, {kNaN, 0.f}, {-80.f, 0.25f}, {160.f, 1.f}};
  for (const auto& w : writes) {
    // Resetting to 0.5 first means each angle write starts from a known value.
    k.control->setValue(0.5f);
    k.control->setAngle(w.angle);
    // 200 and -500 clamp to the bounds, and NaN goes to the lower bound 0.
    EXPECT_EQ(k.control->value(), w.value) << w.angle;
  }
}

// The first double click finds the value already at reset 0.5 and does nothing. The second counts
// two changes: the write of 0.9, then the reset. Neither counts as a drag.
TEST(KnobDoubleClick, GoesToTheResetValueOnlyWhenItDiffers) {
  Knob k(100, 0.5f);
  k.control->handleDoubleClick(*k.control->doubleClickRecognizer());
  EXPECT_EQ(k.changes, 0);
  k.control->setValue(0.9f);
  k.control->handleDoubleClick(*k.control->doubleClickRecognizer());
  EXPECT_EQ(k.control->value(), 0.5f);
  EXPECT_EQ(k.changes, 2);
  EXPECT_EQ(k.turnsSeen.back(), turnFor(0));
  EXPECT_EQ(k.began + k.ended, 0);
}

// --- Layers ----------------------------------------------------------------

TEST(KnobLayers, OverlayAboveUnderlayBothCoveringTheKnob) {
  // The underlay is sublayer 0, so it is drawn beneath the overlay at 1. Both cover the full 80 x
  // 80 bounds, positioned at the centre (40, 40).
  Knob k(80, 0.5f);
  const auto& backing = k.control->layer();
  ASSERT_TRUE(backing);
  ASSERT_EQ(backing->sublayers().size(), 2u);
  EXPECT_EQ(backing->sublayers()[0], k.control->underlayLayer());
  EXPECT_EQ(backing->sublayers()[1], k.control->overlayLayer());
  for (const auto& layer : backing->sublayers()) {
    EXPECT_EQ(layer->bounds(), (gfx::Rect{0, 0, 80, 80}));
    EXPECT_EQ(layer->position(), (gfx::Point{40, 40}));
  }
  k.control->setValue(1.f);
  // Only the overlay turns with the value; the underlay keeps an identity transform.
  EXPECT_EQ(k.control->overlayLayer()->transform(), turnFor(160));
  EXPECT_TRUE(k.control->underlayLayer()->transform().isIdentity());
}

// Setting a provider calls nothing yet. Each later refresh calls both providers once at the frame
// size, so two refreshes log two 92 x 92 requests each.
TEST(KnobLayers, ProvidersAreAskedAnewAtTheCurrentSizeOnEveryRefresh) {
  Knob k(92, 0.5f);
  std::vector<gfx::Size> under, over;
  // Each returned provider records the requested size in its own log and answers an opaque image
  // of that size.
  auto provider = [](std::vector<gfx::Size>& log) {
    return [&log](gfx::Size size) {
      log.push_back(size);
      return gfx::Image::make(size, true, [](const gfx::Rect&) { return true; });
    };
  };
  k.control->setUnderlayImageProvider(provider(under));
  k.control->setOverlayImageProvider(provider(over));
  EXPECT_TRUE(under.empty());  // not until the next refresh

  k.control->updateLayers();
  k.control->updateLayers();
  EXPECT_EQ(under, (std::vector<gfx::Size>{{92, 92}, {92, 92}}));
  EXPECT_EQ(over, under);

  // A resize refreshes at the next layout pass, at the new size.
  k.control->setFrameSize({46, 46});
  // The resize alone does not refresh; the layout pass does. The new position (23, 23) is half of
  // 46.
  k.control->layoutSubtreeIfNeeded();
  EXPECT_EQ(under.back(), (gfx::Size{46, 46}));
  EXPECT_EQ(over.back(), (gfx::Size{46, 46}));
  EXPECT_EQ(k.control->underlayLayer()->contents()->width(), 46);
  EXPECT_EQ(k.control->overlayLayer()->position(), (gfx::Point{23, 23}));
  // The refresh keeps the turn of the value.
  EXPECT_EQ(k.control->overlayLayer()->transform(), turnFor(0));
}

TEST(KnobLayers, AProviderThatGivesNoImageLeavesTheLayerEmpty) {
  Knob k(60, 0.5f);
  // A provider that returns a null image empties the overlay. The underlay keeps its own fallback
  // picture.
  k.control->setOverlayImageProvider([](gfx::Size) { return std::shared_ptr<gfx::Image>(); });
  k.control->updateLayers();
  EXPECT_FALSE(k.control->overlayLayer()->contents());
  EXPECT_TRUE(k.control->underlayLayer()->contents());
}

// A pixel matches when it is opaque and grey, with red within 1 of the target to allow for
// rounding, and green and blue equal to red.
bool isColour(gfx::Bitmap::Pixel p, int grey) {
  return p.a == 255 && std::abs(p.r - grey) <= 1 && p.g == p.r && p.b == p.r;
}

// Without providers, the underlay is a grey (85) disc inset 2 points from the edge. Column 3 and
// row 96 lie inside it; column 1, row 98 and the corner (8, 8) are transparent.
TEST(KnobLayers, FallbackPicturesDiscAndLine) {
  Knob k(100, 0.5f);
  const auto disc = k.control->underlayLayer()->contents();
  const auto line = k.control->overlayLayer()->contents();
  ASSERT_TRUE(disc && line);
  ASSERT_EQ(disc->width(), 100);
  ASSERT_EQ(line->height(), 100);

  // Dark-gray disc 2 points inside the edge (rows from the top).
  EXPECT_TRUE(isColour(disc->pixel(50, 50), 85));
  EXPECT_TRUE(isColour(disc->pixel(3, 50), 85));
  EXPECT_TRUE(isColour(disc->pixel(50, 96), 85));
  EXPECT_EQ(disc->pixel(1, 50).a, 0);
  EXPECT_EQ(disc->pixel(50, 98).a, 0);
  EXPECT_EQ(disc->pixel(8, 8).a, 0);  // corners are outside the disc

  // White line 2 wide from the centre to 4 points from the bottom edge of
  // the image (its own coordinates have y up).
  for (int row : {51, 70, 95}) {
    EXPECT_TRUE(isColour(line->pixel(49, row), 255)) << row;
    EXPECT_TRUE(isColour(line->pixel(50, row), 255)) << row;
    EXPECT_EQ(line->pixel(48, row).a, 0) << row;
    EXPECT_EQ(line->pixel(51, row).a, 0) << row;
  }
  EXPECT_EQ(line->pixel(50, 97).a, 0);
  EXPECT_EQ(line->pixel(50, 30).a, 0);
}

}  // namespace
