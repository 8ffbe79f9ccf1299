#include "platform/ui/Button.h"

namespace ui {

Button::Button(const gfx::Rect& frame) : Control(frame) {}
Button::~Button() = default;

void Button::setButtonType(ButtonType type) {
  type_ = type;
  setNeedsDisplay(true);
}
void Button::setBezelStyle(BezelStyle style) {
  bezelStyle_ = style;
  setNeedsDisplay(true);
}
void Button::setBordered(bool bordered) {
  bordered_ = bordered;
  setNeedsDisplay(true);
}
void Button::setTitle(const std::string& title) {
  title_ = title;
  setNeedsDisplay(true);
}
void Button::setFont(std::shared_ptr<Font> font) {
  font_ = std::move(font);
  setNeedsDisplay(true);
}
void Button::setImage(std::shared_ptr<gfx::Image> image) {
  image_ = std::move(image);
  setNeedsDisplay(true);
}
void Button::setAlternateImage(std::shared_ptr<gfx::Image> image) {
  alternateImage_ = std::move(image);
  setNeedsDisplay(true);
}
void Button::setImagePosition(ImagePosition position) {
  imagePosition_ = position;
  setNeedsDisplay(true);
}
void Button::setImageScaling(ImageScaling scaling) {
  imageScaling_ = scaling;
  setNeedsDisplay(true);
}

void Button::setState(int state) {
  state_ = state;
  setNeedsDisplay(true);
}

void Button::performClick() {
  if (!isEnabled()) return;
  if (type_ == ButtonType::toggle || type_ == ButtonType::pushOnPushOff)
    setState(state_ == ControlStateValueOn ? ControlStateValueOff : ControlStateValueOn);
  sendAction();
}

void Button::draw(const gfx::Rect&) {}
void Button::mouseDown(const Event&) {}
void Button::mouseDragged(const Event&) {}
void Button::mouseUp(const Event&) {}
void Button::mouseCancelled(const Event&) {}
gfx::Size Button::intrinsicContentSize() const {
  return View::intrinsicContentSize();
}

}  // namespace ui
