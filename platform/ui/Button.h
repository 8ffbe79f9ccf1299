#pragma once
// Buttons. A momentary button sends its action when clicked; a toggle button
// flips its state between off and on and then sends its action, and shows
// its alternate image while on. Setting the state in code sends nothing.
// A click is a press and a release inside the button. Main thread only.

#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

namespace ui {

enum class ButtonType { momentaryPushIn, toggle, pushOnPushOff };

// Kept for code that styles its buttons; a borderless button draws no bezel
// whatever its style.
enum class BezelStyle { rounded, regularSquare, badge, smallSquare };

enum class ImagePosition { noImage, imageOnly, imageLeft, imageRight, imageAbove, imageBelow };

class Button : public Control {
 public:
  explicit Button(const gfx::Rect& frame = {});
  ~Button() override;

  ButtonType buttonType() const { return type_; }
  void setButtonType(ButtonType type);
  BezelStyle bezelStyle() const { return bezelStyle_; }
  void setBezelStyle(BezelStyle style);
  bool isBordered() const { return bordered_; }
  void setBordered(bool bordered);

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const std::shared_ptr<Font>& font() const { return font_; }
  void setFont(std::shared_ptr<Font> font);

  // Shown while off (and while on when there is no alternate image).
  const std::shared_ptr<gfx::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<gfx::Image> image);
  // Shown while a toggle button is on.
  const std::shared_ptr<gfx::Image>& alternateImage() const { return alternateImage_; }
  void setAlternateImage(std::shared_ptr<gfx::Image> image);
  ImagePosition imagePosition() const { return imagePosition_; }
  void setImagePosition(ImagePosition position);
  ImageScaling imageScaling() const { return imageScaling_; }
  void setImageScaling(ImageScaling scaling);

  int state() const { return state_; }
  // Shows the state; sends no action.
  void setState(int state);

  // A click made in code: flips a toggle's state, then sends the action.
  void performClick();

  // Whether the pointer is pressed inside the button right now.
  bool isHighlighted() const { return highlighted_; }

  void draw(const gfx::Rect& dirtyRect) override;
  void mouseDown(const Event& event) override;
  void mouseDragged(const Event& event) override;
  void mouseUp(const Event& event) override;
  void mouseCancelled(const Event& event) override;
  gfx::Size intrinsicContentSize() const override;

 private:
  const std::shared_ptr<gfx::Image>& shownImage() const;
  bool inside(const Event& event) const;

  ButtonType type_ = ButtonType::momentaryPushIn;
  BezelStyle bezelStyle_ = BezelStyle::rounded;
  bool bordered_ = true;
  std::string title_ = "Button";
  std::shared_ptr<Font> font_;
  std::shared_ptr<gfx::Image> image_;
  std::shared_ptr<gfx::Image> alternateImage_;
  ImagePosition imagePosition_ = ImagePosition::noImage;
  ImageScaling imageScaling_ = ImageScaling::proportionallyDown;
  int state_ = ControlStateValueOff;
  bool highlighted_ = false;
  bool tracking_ = false;
};

}  // namespace ui
