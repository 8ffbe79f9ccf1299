#pragma once
// A view that shows an image, scaled as its image scaling says and centred.
// The image is drawn anew at every redraw. Main thread only.

#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

namespace ui {

class ImageView : public View {
 public:
  explicit ImageView(const gfx::Rect& frame = {});
  ~ImageView() override;

  // An image view of the image's size showing it.
  static std::shared_ptr<ImageView> imageViewWithImage(std::shared_ptr<gfx::Image> image);

  const std::shared_ptr<gfx::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<gfx::Image> image);
  ImageScaling imageScaling() const { return scaling_; }
  void setImageScaling(ImageScaling scaling);

  // Where the image goes inside `bounds` for an image of `imageSize`.
  static gfx::Rect imageRect(const gfx::Size& imageSize, const gfx::Rect& bounds,
                             ImageScaling scaling);

  void draw(const gfx::Rect& dirtyRect) override;
  gfx::Size intrinsicContentSize() const override;

 private:
  std::shared_ptr<gfx::Image> image_;
  ImageScaling scaling_ = ImageScaling::proportionallyDown;
};

}  // namespace ui
