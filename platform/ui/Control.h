#pragma once
// The base of controls: a tag, an enabled flag and a target/action pair.

#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace ui {

class Control;

// Horizontal alignment of a control's text.
enum class TextAlignment { left, center, right, justified, natural };

// The state of a toggle button.
enum ControlStateValue : int { ControlStateValueOff = 0, ControlStateValueOn = 1 };

// How an image fits its control's rectangle. Scaled images keep their
// centre in the rectangle's centre.
enum class ImageScaling {
  proportionallyDown,      // shrink to fit, keeping proportions; never grow
  axesIndependently,       // stretch to fill
  none,                    // natural size
  proportionallyUpOrDown,  // grow or shrink to fit, keeping proportions
};

class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;

  explicit Control(const gfx::Rect& frame = {});
  ~Control() override;

  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);

  // The object the action is meant for, held weakly: once it is gone the
  // action is no longer sent. Without a target the action is always sent.
  void setTarget(std::weak_ptr<void> target);
  // Called with the control as sender when the user operates it.
  void setAction(Action action) { action_ = std::move(action); }
  bool hasAction() const { return static_cast<bool>(action_); }
  // Sends the action as the user's operation does; answers whether it was
  // sent.
  bool sendAction();

  // Resizes the control to its content (intrinsicContentSize), keeping its
  // origin.
  void sizeToFit();

 private:
  long tag_ = 0;
  bool enabled_ = true;
  bool hasTarget_ = false;
  std::weak_ptr<void> target_;
  Action action_;
};

}  // namespace ui
