#pragma once
// An image of a given size whose content a drawing handler produces each
// time the image is drawn: nothing is drawn when the image is made and no
// rendered copy is kept. The image owns the handler and all it captured.
//
// A flipped image's handler draws with the origin at the image's top left
// and y growing downward; an unflipped one with the origin at the bottom
// left and y growing upward.

#include <functional>
#include <memory>

#include "platform/graphics/Geometry.h"

namespace gfx {

class Context;

class Image {
 public:
  // Called with the rectangle being drawn, in the image's own
  // coordinates; answers whether it drew.
  using DrawingHandler = std::function<bool(const Rect&)>;

  static std::shared_ptr<Image> make(Size size, bool flipped, DrawingHandler handler);

  Size size() const { return size_; }
  bool isFlipped() const { return flipped_; }

  // Draws the image into dest (in the context's user space), scaled to
  // fill it: saves the context's state, maps the image's coordinates onto
  // dest, makes the context current on this thread, runs the handler once
  // and restores everything. Answers the handler's answer; an image of no
  // area, or without a handler, draws nothing and answers false.
  bool draw(Context& context, const Rect& dest) const;

  // Runs the handler as it stands, in whatever context is current (none
  // included), with the image's own bounds.
  bool runHandler() const;

  Image(Size size, bool flipped, DrawingHandler handler)
      : size_(size), flipped_(flipped), handler_(std::move(handler)) {}

 private:
  Size size_;
  bool flipped_;
  DrawingHandler handler_;
};

}  // namespace gfx
