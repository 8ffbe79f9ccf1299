#pragma once
// The toolkit's drawing pass (internal).

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace ui {
class View;
namespace detail {

// Draws the view and its subviews with the context's user space set to the
// view's superview's coordinates (a root's: the window's, y up).
void drawView(View& view, gfx::Context& context);
// The same with the user space already set to the view's own coordinates.
void drawViewContent(View& view, gfx::Context& context);

// The transform from a view's coordinates to its superview's (a root's: the
// window's).
gfx::Transform toSuperview(const View& view);
gfx::Transform toWindow(const View& view);
gfx::Transform inverted(const gfx::Transform& t);

gfx::Path rectPath(const gfx::Rect& rect);

// The rectangle moved to the nearest whole device pixel and sized to a whole
// number of them, at least one each way, so that a thin mark (a caret) is as
// sharp at a fractional origin as at a whole one. On a context without pixels,
// or whose user space is more than a scale and a translation of the device's,
// the rectangle as it is.
gfx::Rect onWholeDevicePixels(gfx::Context& context, const gfx::Rect& rect);
gfx::Path roundedRectPath(const gfx::Rect& rect, double radius);

// Fades what is drawn between begin and end by `alpha` (a Cairo group);
// nothing happens on a context without Cairo or at alpha 1.
bool beginAlpha(gfx::Context& context, double alpha);
void endAlpha(gfx::Context& context, double alpha);

// Makes the user space of a view's rectangle of height `height` run top
// down: flips it when the view is not flipped. Restores on destruction.
class TopDown {
 public:
  TopDown(gfx::Context& context, bool flipped, double height);
  ~TopDown();
  TopDown(const TopDown&) = delete;
  TopDown& operator=(const TopDown&) = delete;

 private:
  gfx::Context& context_;
};

}  // namespace detail
}  // namespace ui
