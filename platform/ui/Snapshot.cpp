#include "platform/ui/Snapshot.h"

#include <cmath>

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/detail/Drawing.h"

namespace ui {
namespace {

double& headlessScale() {
  static double scale = 1.0;
  return scale;
}

void markForLayout(View& view) {
  view.setNeedsLayout(true);
  for (const auto& sub : view.subviews()) markForLayout(*sub);
}

}  // namespace

double headlessBackingScaleFactor() {
  return headlessScale();
}
void setHeadlessBackingScaleFactor(double scale) {
  headlessScale() = scale > 0 ? scale : 1.0;
}

gfx::Bitmap snapshot(View& view, double scale) {
  if (!(scale > 0)) scale = 1.0;
  const double previous = headlessScale();
  const bool headless = view.window() == nullptr;
  if (headless) {
    // Lay the tree out afresh at the snapshot's density, so that layer
    // contents made from images are rendered for it.
    headlessScale() = scale;
    markForLayout(view);
  }
  view.layoutSubtreeIfNeeded();
  const gfx::Rect b = view.bounds();
  // An image whose handler draws the tree: Bitmap::of gives it a Cairo
  // context at the scale, in a y-down space of the view's size.
  auto image = gfx::Image::make({b.width(), b.height()}, true, [&view, b](const gfx::Rect&) {
    gfx::Context* context = gfx::Context::current();
    if (!context) return false;
    detail::TopDown topDown(*context, view.isFlipped(), b.height());
    detail::drawViewContent(view, *context);
    return true;
  });
  gfx::Bitmap bitmap = gfx::Bitmap::of(*image, scale);
  headlessScale() = previous;
  return bitmap;
}

}  // namespace ui
