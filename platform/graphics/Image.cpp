/*
 * Builds images around a drawing handler and draws them by mapping the image's bounds onto a
 * destination rectangle, then running the handler between a saved and a restored context state.
 */
#include "platform/graphics/Image.h"

#include "platform/graphics/Context.h"

namespace gfx {

std::shared_ptr<Image> Image::make(Size size, bool flipped, DrawingHandler handler) {
  return std::make_shared<Image>(size, flipped, std::move(handler));
}

bool Image::draw(Context& context, const Rect& dest) const {
  if (!handler_ || !(size_.width > 0) || !(size_.height > 0)) return false;
  const double sx = dest.width() / size_.width;
  const double sy = dest.height() / size_.height;
  context.saveState();
  if (flipped_) {
    context.concat({sx, 0, 0, sy, dest.minX(), dest.minY()});
  } else {
    // The negated y scale, offset by dest's max y, puts image y 0 on dest's far y edge, so y runs
    // the opposite way from the flipped case.
    context.concat({sx, 0, 0, -sy, dest.minX(), dest.maxY()});
  }
  bool drawn;
  {
    ContextScope scope(&context);
    drawn = handler_(Rect{0, 0, size_.width, size_.height});
  }
  context.restoreState();
  return drawn;
}

bool Image::runHandler() const {
  return handler_ ? handler_(Rect{0, 0, size_.width, size_.height}) : false;
}

}  // namespace gfx
