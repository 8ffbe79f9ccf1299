/*
 * Draws a button and turns pointer presses into clicks. mouseDown starts tracking, mouseDragged
 * keeps the highlight in step with whether the pointer is inside, and mouseUp ends tracking and
 * calls performClick only for a release inside. performClick flips the state of both toggling
 * types before sending the action. draw and intrinsicContentSize use the same rules for bezel
 * insets, the shown image and the default font, so the measured size matches what is drawn.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ImageView.h"
#include "platform/ui/detail/Drawing.h"
#include "platform/ui/detail/Text.h"

namespace ui {

Button::Button(const gfx::Rect& frame) : Control(frame) {}
Button::~Button() = default;

void Button::setButtonType(ButtonType type) {
  setDisplayed(type_, type);
}
void Button::setBezelStyle(BezelStyle style) {
  setDisplayed(bezelStyle_, style);
}
void Button::setBordered(bool bordered) {
  setDisplayed(bordered_, bordered);
}
void Button::setTitle(const std::string& title) {
  setDisplayed(title_, title);
}
void Button::setFont(std::shared_ptr<Font> font) {
  setDisplayed(font_, std::move(font));
}
void Button::setImage(std::shared_ptr<gfx::Image> image) {
  setDisplayed(image_, std::move(image));
}
void Button::setAlternateImage(std::shared_ptr<gfx::Image> image) {
  setDisplayed(alternateImage_, std::move(image));
}
void Button::setImagePosition(ImagePosition position) {
  setDisplayed(imagePosition_, position);
}
void Button::setImageScaling(ImageScaling scaling) {
  setDisplayed(imageScaling_, scaling);
}

void Button::setState(int state) {
  setDisplayed(state_, state);
}

void Button::performClick() {
  // A disabled button neither flips its state nor sends its action.
  if (!isEnabled()) return;
  if (type_ == ButtonType::toggle || type_ == ButtonType::pushOnPushOff)
    setState(state_ == ControlStateValueOn ? ControlStateValueOff : ControlStateValueOn);
  sendAction();
}

namespace {
constexpr gfx::Color kBezelFill{0.98, 0.98, 0.98, 1};
constexpr gfx::Color kBezelPressed{0.80, 0.80, 0.80, 1};
constexpr gfx::Color kBezelEdge{0.60, 0.60, 0.60, 1};
// The content sits this far inside the bezel on each side; intrinsicContentSize adds the same
// margin back.
constexpr double kBezelInset = 2;
}  // namespace

const std::shared_ptr<gfx::Image>& Button::shownImage() const {
  const bool toggles = type_ == ButtonType::toggle || type_ == ButtonType::pushOnPushOff;
  // The alternate image replaces the image only for the two toggling types, only while on, and
  // only when one is set; otherwise image_ is returned, which may be null.
  if (toggles && state_ == ControlStateValueOn && alternateImage_) return alternateImage_;
  return image_;
}

void Button::draw(const gfx::Rect&) {
  gfx::Context* context = gfx::Context::current();
  if (!context) return;
  const gfx::Rect b = bounds();
  detail::TopDown topDown(*context, isFlipped(), b.height());
  gfx::Rect content = b;
  if (bordered_) {
    // A toggle that is on but has no alternate image shows its state through the darker bezel
    // instead.
    const bool pressedLook =
        highlighted_ || ((type_ == ButtonType::toggle || type_ == ButtonType::pushOnPushOff) &&
                         state_ == ControlStateValueOn && !alternateImage_);
    // Inset by half a point so the 1-point stroke, centred on the path, stays inside the bounds.
    const gfx::Rect bezel{b.minX() + 0.5, b.minY() + 0.5, b.width() - 1, b.height() - 1};
    // A badge gets fully round ends: a height of 20 gives a radius of 10. Every other style uses a
    // radius of 4.
    const double radius = bezelStyle_ == BezelStyle::badge ? b.height() / 2 : 4;
    gfx::Path path = detail::roundedRectPath(bezel, radius);
    context->setFillColor(pressedLook ? kBezelPressed : kBezelFill);
    context->fillPath(path);
    path.setLineWidth(1);
    context->setStrokeColor(kBezelEdge);
    context->strokePath(path);
    // For bounds of 100×24 the content becomes 96×20, starting 2 points in from each edge.
    content = {b.minX() + kBezelInset, b.minY() + kBezelInset, b.width() - 2 * kBezelInset,
               b.height() - 2 * kBezelInset};
  }
  const auto& image = shownImage();
  const bool showImage = image && imagePosition_ != ImagePosition::noImage;
  const bool showTitle = !title_.empty() && imagePosition_ != ImagePosition::imageOnly;
  // When only one of image and title is shown, it gets the whole content area.
  gfx::Rect imageArea = content, titleArea = content;
  if (showImage && showTitle) {
    // Image beside or above the title, the title taking what is left.
    const double side = std::min(content.width(), content.height());
    switch (imagePosition_) {
      case ImagePosition::imageRight:
        imageArea = {content.maxX() - side, content.minY(), side, content.height()};
        titleArea = {content.minX(), content.minY(), content.width() - side, content.height()};
        break;
      case ImagePosition::imageAbove:
      case ImagePosition::imageBelow: {
        const double h = content.height() / 2;
        const bool above = imagePosition_ == ImagePosition::imageAbove;
        // The image gets the top half when above and the bottom half when below, because minY is
        // the top edge in the top-down space.
        imageArea = {content.minX(), above ? content.minY() : content.minY() + h, content.width(),
                     h};
        titleArea = {content.minX(), above ? content.minY() + h : content.minY(), content.width(),
                     h};
        break;
      }
      // Both the image and the title are shown here, so position cannot be noImage or imageOnly;
      // the only case that reaches default is imageLeft.
      default:
        imageArea = {content.minX(), content.minY(), side, content.height()};
        titleArea = {content.minX() + side, content.minY(), content.width() - side,
                     content.height()};
        break;
    }
  }
  if (showImage) {
    const gfx::Rect r = ImageView::imageRect(image->size(), imageArea, imageScaling_);
    image->draw(*context, r);  // the space is top-down already
    // Bordered buttons show a press through the bezel fill. Borderless ones get this overlay
    // instead, with a radius of half the shorter side, so a square image gets a circle.
    if (highlighted_ && !bordered_) {
      // A borderless button darkens while pressed.
      context->setFillColor({0, 0, 0, 0.15});
      context->fillPath(detail::roundedRectPath(r, std::min(r.width(), r.height()) / 2));
    }
  }
  if (showTitle) {
    // Without a font of its own the button uses the system font at SystemFontSize, the same choice
    // intrinsicContentSize makes.
    const auto font = font_ ? font_ : Font::systemFontOfSize(SystemFontSize);
    const gfx::Size size = font->sizeOfString(title_);
    // The title is centred by placing its origin half its measured size left of and above the
    // midpoint of its area. It is grey while the button is disabled.
    detail::drawText(*context, *font, title_,
                     {titleArea.midX() - size.width / 2, titleArea.midY() - size.height / 2},
                     isEnabled() ? gfx::Color{0, 0, 0, 1} : gfx::Color{0.5, 0.5, 0.5, 1});
  }
}

bool Button::inside(const Event& event) const {
  const gfx::Point p = event.locationInView(*this);
  const gfx::Rect b = bounds();
  // A half-open test, so a point exactly on maxX or maxY counts as outside.
  return p.x >= b.minX() && p.x < b.maxX() && p.y >= b.minY() && p.y < b.maxY();
}

void Button::mouseDown(const Event& event) {
  // Ignoring the press keeps tracking_ false, so the drag and release that follow do nothing.
  if (!isEnabled()) return;
  tracking_ = true;
  highlighted_ = inside(event);
  setNeedsDisplay(true);
}

void Button::mouseDragged(const Event& event) {
  if (!tracking_) return;
  const bool in = inside(event);
  // Redraws only when the highlight actually changes, not on every drag event.
  if (in != highlighted_) {
    highlighted_ = in;
    setNeedsDisplay(true);
  }
}

void Button::mouseUp(const Event& event) {
  if (!tracking_) return;
  tracking_ = false;
  highlighted_ = false;
  setNeedsDisplay(true);
  // Tracking and the highlight are cleared before the click, so the button is already drawn
  // released when its action runs. A release outside the button ends tracking without a click.
  if (inside(event)) performClick();
}

void Button::mouseCancelled(const Event&) {
  // Cancelling clears tracking and highlight whether or not a press was tracked, and never sends
  // the action.
  tracking_ = false;
  highlighted_ = false;
  setNeedsDisplay(true);
}

gfx::Size Button::intrinsicContentSize() const {
  gfx::Size size{0, 0};
  const auto& image = shownImage();
  if (image && imagePosition_ != ImagePosition::noImage) size = image->size();
  if (!title_.empty() && imagePosition_ != ImagePosition::imageOnly) {
    const auto font = font_ ? font_ : Font::systemFontOfSize(SystemFontSize);
    const gfx::Size t = font->sizeOfString(title_);
    // The title adds its width plus 12 points of padding, and the height becomes the taller of the
    // image and the title.
    size.width += t.width + 12;
    size.height = std::max(size.height, t.height);
  }
  if (bordered_) {
    // A bordered button adds 12 points of width and 8 of height. For example, a 40×15 title with
    // no image gives 52×15, then 64×23.
    size.width += 2 * kBezelInset + 8;
    size.height += 2 * kBezelInset + 4;
  }
  // Rounded up to whole points, so a fractional text width never clips the title.
  return {std::ceil(size.width), std::ceil(size.height)};
}

}  // namespace ui
