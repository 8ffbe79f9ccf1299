// The editor's layout: sizes from the view's size, the landscape and portrait
// arrangements, re-rendered pictures, and the tiny sizes.

#include <cmath>
#include <string>

#include "tests/editor/EditorTestSupport.h"

#include "platform/ui/Font.h"

using edtest::EditorFixture;

namespace {

using Layout = EditorFixture;
using Editor = WobblitudeAUViewControllerMac;

constexpr double kTolerance = 1e-9;

::testing::AssertionResult sameOrigin(const ui::View& view, double x, double y) {
  const gfx::Point o = view.frame().origin;
  if (std::fabs(o.x - x) <= kTolerance && std::fabs(o.y - y) <= kTolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "origin (" << o.x << ", " << o.y << "), expected (" << x << ", " << y << ")";
}

::testing::AssertionResult sameSize(const ui::View& view, double w, double h) {
  const gfx::Size s = view.frame().size;
  if (std::fabs(s.width - w) <= kTolerance && std::fabs(s.height - h) <= kTolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "size " << s.width << " x " << s.height << ", expected " << w << " x " << h;
}

// Where a layout puts everything, in points.
struct Expected {
  double width, height;
  double k, r;
  // Knob origins, bite to tilt.
  gfx::Point knobs[6];
  // Switch and label origins, harsh to sync (address order).
  gfx::Point switches[6];
  gfx::Point labels[6];
  gfx::Rect tempoField;
};

// The sizes shared by every arrangement.
void expectSizes(const Editor& e, double k, double r) {
  EXPECT_DOUBLE_EQ(e.knobSize(), k);
  EXPECT_DOUBLE_EQ(e.radioSize(), r);
  for (uint64_t i = 0; i < 6; ++i) EXPECT_TRUE(sameSize(*e.knobAt(i), k, k)) << "knob " << i;
  for (uint64_t a = 8; a <= 13; ++a) {
    EXPECT_TRUE(sameSize(*e.switchFor(a), r, r)) << "switch " << a;
    EXPECT_TRUE(sameSize(*e.labelFor(a), 2.5 * r, r)) << "label " << a;
    // Pictures rendered anew at the controls' own sizes.
    EXPECT_EQ(e.switchFor(a)->image()->size(), gfx::Size(r, r));
    EXPECT_EQ(e.switchFor(a)->alternateImage()->size(), gfx::Size(r, r));
    EXPECT_EQ(e.labelFor(a)->image()->size(), gfx::Size(2.5 * r, r));
  }
  // A font of size 0 is the toolkit's default size; only a view of no area
  // (k = 0) asks for one.
  if (k == 0) return;
  for (const auto* label : {&e.syncRateLabel(), &e.scrubRateLabel(), &e.heftRateLabel()}) {
    ASSERT_TRUE((*label)->font());
    EXPECT_DOUBLE_EQ((*label)->font()->pointSize(), k * 0.16);
    EXPECT_TRUE((*label)->font()->isFixedPitch());
    EXPECT_EQ((*label)->font()->weight(), ui::FontWeight::medium);
  }
  ASSERT_TRUE(e.bpmField()->font());
  EXPECT_DOUBLE_EQ(e.bpmField()->font()->pointSize(), k * 0.12);
  EXPECT_TRUE(e.bpmField()->font()->isFixedPitch());
}

void expectLayout(const Editor& e, const Expected& x) {
  expectSizes(e, x.k, x.r);
  for (uint64_t i = 0; i < 6; ++i)
    EXPECT_TRUE(sameOrigin(*e.knobAt(i), x.knobs[i].x, x.knobs[i].y)) << "knob " << i;
  for (uint64_t a = 8; a <= 13; ++a) {
    EXPECT_TRUE(sameOrigin(*e.switchFor(a), x.switches[a - 8].x, x.switches[a - 8].y))
        << "switch " << a;
    EXPECT_TRUE(sameOrigin(*e.labelFor(a), x.labels[a - 8].x, x.labels[a - 8].y)) << "label " << a;
  }
  EXPECT_TRUE(sameOrigin(*e.bpmField(), x.tempoField.origin.x, x.tempoField.origin.y));
  EXPECT_TRUE(sameSize(*e.bpmField(), x.tempoField.size.width, x.tempoField.size.height));
  EXPECT_FALSE(e.bpmField()->isHidden());
}

const Expected kLandscape{
    400,
    230,
    92,
    18.4,
    {{10.6, 118.8}, {113.2, 118.8}, {215.8, 118.8}, {10.6, 13.2}, {113.2, 13.2}, {215.8, 13.2}},
    {{372.4, 62}, {372.4, 37.6}, {372.4, 192.4}, {372.4, 13.2}, {372.4, 168}, {372.4, 143.6}},
    {{322.4, 62}, {322.4, 37.6}, {322.4, 192.4}, {322.4, 13.2}, {322.4, 168}, {327, 143.6}},
    {327, 129.2, 46, 14.4}};

const Expected kPortrait{
    230,
    400,
    92,
    18.4,
    {{46.0 / 3, 211.2},
     {368.0 / 3, 211.2},
     {46.0 / 3, 113.2},
     {368.0 / 3, 113.2},
     {46.0 / 3, 15.2},
     {368.0 / 3, 15.2}},
    {{202.4, 372.4}, {202.4, 348}, {9.2, 372.4}, {202.4, 323.6}, {9.2, 348}, {9.2, 323.6}},
    {{152.4, 372.4}, {152.4, 348}, {31.6, 372.4}, {152.4, 323.6}, {31.6, 348}, {27, 323.6}},
    {27, 309.2, 46, 14.4}};

}  // namespace

TEST_F(Layout, TheWorkedExamplesInLandscapeAndPortrait) {
  for (const Expected& x : {kLandscape, kPortrait}) {
    SCOPED_TRACE(std::to_string(x.width) + " x " + std::to_string(x.height));
    resize(x.width, x.height);
    expectLayout(*editor, x);
  }
}

TEST_F(Layout, TwiceThePreferredSizeDoublesEverySize) {
  resize(800, 460);
  expectSizes(*editor, 184, 36.8);
  // g = 23.2; rows at 460 - 184 - 18.4 - 10 and 18.4 + 4.
  const double columns[3] = {23.2, 230.4, 437.6};
  for (uint64_t i = 0; i < 6; ++i)
    EXPECT_TRUE(sameOrigin(*editor->knobAt(i), columns[i % 3], i < 3 ? 247.6 : 22.4)) << i;
  EXPECT_TRUE(sameSize(*editor->bpmField(), 92, 32.8));
}

TEST_F(Layout, TheFirstLayoutRunsBeforeTheViewIsShown) {
  loadView();
  expectLayout(*editor, kLandscape);
  // The knobs' pictures were rendered at the new size.
  for (uint64_t i = 0; i < 6; ++i) {
    EXPECT_EQ(editor->knobAt(i)->underlayLayer()->bounds().size, gfx::Size(92, 92));
    ASSERT_TRUE(editor->knobAt(i)->overlayLayer()->contents());
  }
}

TEST_F(Layout, EveryLayoutPassRelaysOutAcrossTheSquare) {
  show(400, 230);
  expectLayout(*editor, kLandscape);
  window->setContentSize({230, 400});
  window->contentView()->layoutSubtreeIfNeeded();
  expectLayout(*editor, kPortrait);
  window->setContentSize({400, 230});
  window->contentView()->layoutSubtreeIfNeeded();
  expectLayout(*editor, kLandscape);
}

TEST_F(Layout, ASquareIsLaidOutInLandscapeWithOverlappingKnobs) {
  resize(300, 300);
  expectSizes(*editor, 84, 16.8);
  const double columns[3] = {-6.8, 70.4, 147.6};
  for (uint64_t i = 0; i < 6; ++i)
    EXPECT_NEAR(editor->knobAt(i)->frame().origin.x, columns[i % 3], kTolerance) << i;
  // The switches stand in one column at the right edge: landscape.
  for (uint64_t a = 8; a <= 13; ++a)
    EXPECT_NEAR(editor->switchFor(a)->frame().origin.x, 300 - 16.8 - 8.4, kTolerance) << a;
}

TEST_F(Layout, AnEmptyViewLeavesEveryFrameAsItWas) {
  loadView();
  for (const auto& [w, h] : {std::pair{0.0, 230.0}, {400.0, 0.0}, {0.0, 0.0}}) {
    editor->view()->setFrameSize({w, h});
    editor->layoutControls();
    expectLayout(*editor, kLandscape);
  }
}

// Below a knob size of 20 the tempo field's height r - 4 would be negative and
// the arrangements' fixed gaps no longer fit: every control is hidden (the
// tempo field already at 20, where its height is 0), its top at the sync
// label's bottom. The frames still follow the arithmetic, no size negative.
TEST_F(Layout, TinySizesKeepEverySizeAtLeastZeroAndHideTheTempoField) {
  struct Case {
    double w, h, k;
  };
  for (const Case& c :
       {Case{45, 30, 10}, Case{30, 45, 10}, Case{46, 46, 13}, Case{2, 2, 0}, Case{1000, 10, 4},
        Case{10, 1000, 4}, Case{92, 46, 20}, Case{100, 50, 21}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    resize(c.w, c.h);
    EXPECT_EQ(editor->knobSize(), c.k);
    expectSizes(*editor, c.k, c.k / 5);
    const auto& field = *editor->bpmField();
    const double r = c.k / 5;
    EXPECT_GE(field.frame().size.height, 0.0);
    EXPECT_GE(field.frame().size.width, 0.0);
    EXPECT_EQ(field.isHidden(), r - 4 <= 0);
    for (const auto& view : editor->view()->subviews())
      if (view.get() != &field) {
        EXPECT_EQ(view->isHidden(), c.k < 20);
      }
    const auto& syncLabel = *editor->syncLabel();
    EXPECT_NEAR(field.frame().maxY(), syncLabel.frame().minY(), kTolerance);
    EXPECT_NEAR(field.frame().minX(), syncLabel.frame().minX(), kTolerance);
    for (const auto& view : editor->view()->subviews()) {
      EXPECT_GE(view->frame().size.width, 0.0);
      EXPECT_GE(view->frame().size.height, 0.0);
    }
  }
  // Back at a usable size everything shows again.
  resize(400, 230);
  expectLayout(*editor, kLandscape);
  for (const auto& view : editor->view()->subviews()) EXPECT_FALSE(view->isHidden());
}
