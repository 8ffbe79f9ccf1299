// What the editor's window draws: nothing while nothing changes, and only
// the pixels of what does, as a full redraw would draw them.

#include <memory>

#include "tests/editor/EditorTestSupport.h"

#include "platform/graphics/Bitmap.h"
#include "platform/ui/EventInjector.h"

using edtest::EditorFixture;

namespace {

struct Display : EditorFixture {
  void SetUp() override {
    EditorFixture::SetUp();
    connect();
    show();
    ui::RunLoop::main().runFor(0.5);
  }
  // Whether `inner` lies within `outer` (to rounding).
  static bool within(const gfx::Rect& inner, const gfx::Rect& outer) {
    constexpr double e = 1e-9;
    return inner.minX() >= outer.minX() - e && inner.maxX() <= outer.maxX() + e &&
           inner.minY() >= outer.minY() - e && inner.maxY() <= outer.maxY() + e;
  }
  // The number of pixels that differ between what the window shows and a
  // full redraw.
  long differences() {
    const gfx::Bitmap shown = window->displayedBitmap();
    const gfx::Bitmap full = window->snapshot();
    if (shown.width() != full.width() || shown.height() != full.height()) return -1;
    long n = 0;
    for (int y = 0; y < full.height(); ++y)
      for (int x = 0; x < full.width(); ++x) n += !(shown.pixel(x, y) == full.pixel(x, y));
    return n;
  }
};

}  // namespace

TEST_F(Display, AnIdleEditorDrawsNothingThoughItPollsTheTempo) {
  const long displays = window->displayCount();
  ui::RunLoop::main().runFor(3.0);
  EXPECT_EQ(window->displayCount(), displays);
  EXPECT_TRUE(window->rectsNeedingDisplay().empty());

  // A new host tempo shows at the next poll: the tempo field alone.
  editor->audioUnit()->kernel()->setHostTempo(133);
  ui::RunLoop::main().runFor(0.3);
  EXPECT_EQ(editor->bpmField()->stringValue(), "133.0");
  EXPECT_EQ(window->displayCount(), displays + 1);
  EXPECT_EQ(differences(), 0);
}

TEST_F(Display, ATurningKnobRepaintsOnlyItsOwnSquare) {
  const auto& knob = *editor->hazeKnob();
  const gfx::Rect square = knob.convertRectToView(knob.bounds(), nullptr);
  ui::EventInjector input(window->contentView());
  const gfx::Point c{knob.bounds().midX(), knob.bounds().midY()};
  input.mouseDown(knob, c);
  input.mouseDragged(knob, {c.x + 4, c.y});  // the pan begins: no turn yet
  window->displayIfNeeded();
  const long displays = window->displayCount();
  for (int step = 1; step <= 8; ++step) {
    SCOPED_TRACE(step);
    input.mouseDragged(knob, {c.x + 3.5 * step, c.y - 2.25 * step});
    const auto rects = window->rectsNeedingDisplay();
    ASSERT_FALSE(rects.empty());
    for (const auto& r : rects) EXPECT_TRUE(within(r, square));
    window->displayIfNeeded();
    EXPECT_EQ(differences(), 0);
  }
  input.mouseUp(knob, {c.x + 28, c.y - 18});
  EXPECT_EQ(window->displayCount(), displays + 8);
}
