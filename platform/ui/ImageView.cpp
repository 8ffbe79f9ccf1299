/*
 * Shows an image placed inside the view's bounds by imageRect, a pure function of image size,
 * bounds and scaling that draw uses at every redraw. Both setters pass through setDisplayed. The
 * intrinsic size is the image's own size.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

namespace ui {

ImageView::ImageView(const gfx::Rect& frame) : View(frame) {}
ImageView::~ImageView() = default;

std::shared_ptr<ImageView> ImageView::imageViewWithImage(std::shared_ptr<gfx::Image> image) {
  // A null image gives a view with a zero-size frame.
  const gfx::Size size = image ? image->size() : gfx::Size{};
  auto view = std::make_shared<ImageView>(gfx::Rect{0, 0, size.width, size.height});
  view->setImage(std::move(image));
  return view;
}

void ImageView::setImage(std::shared_ptr<gfx::Image> image) {
  setDisplayed(image_, std::move(image));
}

void ImageView::setImageScaling(ImageScaling scaling) {
  setDisplayed(scaling_, scaling);
}

// A 200×100 image in bounds (0,0,100,100) with proportionallyDown gets f = min(0.5, 1) = 0.5,
// giving 100×50 at (0,25). With none, the natural size is centred and may overflow the bounds.
gfx::Rect ImageView::imageRect(const gfx::Size& imageSize, const gfx::Rect& bounds,
                               ImageScaling scaling) {
  double w = imageSize.width, h = imageSize.height;
  switch (scaling) {
    case ImageScaling::axesIndependently:
      return bounds;
    case ImageScaling::none:
      break;
    case ImageScaling::proportionallyDown:
    case ImageScaling::proportionallyUpOrDown: {
      // A zero, negative or NaN dimension gives an empty rectangle at the centre.
      if (!(w > 0) || !(h > 0)) return {bounds.midX(), bounds.midY(), 0, 0};
      double f = std::min(bounds.width() / w, bounds.height() / h);
      if (scaling == ImageScaling::proportionallyDown) f = std::min(f, 1.0);
      w *= f;
      h *= f;
      break;
    }
  }
  return {bounds.midX() - w / 2, bounds.midY() - h / 2, w, h};
}

void ImageView::draw(const gfx::Rect&) {
  if (!image_) return;
  drawImage(*image_, imageRect(image_->size(), bounds(), scaling_));
}

gfx::Size ImageView::intrinsicContentSize() const {
  if (!image_) return View::intrinsicContentSize();
  return image_->size();
}

}  // namespace ui
