/*
 * Holds a control's enabled flag and its target/action pair. sendAction runs the action only when
 * one is set and, once a target has been set, only while that target is still alive.
 */
#include "platform/ui/Control.h"

namespace ui {

Control::Control(const gfx::Rect& frame) : View(frame) {}
Control::~Control() = default;

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  setNeedsDisplay(true);
}

void Control::setTarget(std::weak_ptr<void> target) {
  target_ = std::move(target);
  hasTarget_ = true;
}

bool Control::sendAction() {
  if (!action_) return false;
  std::shared_ptr<void> target;
  if (hasTarget_) {
    target = target_.lock();
    if (!target) return false;
  }
  // A copy: the action may replace itself.
  Action action = action_;
  action(*this);
  return true;
}

void Control::sizeToFit() {
  // A negative dimension keeps the frame's current size in that direction.
  const gfx::Size size = intrinsicContentSize();
  setFrameSize({size.width < 0 ? frame().size.width : size.width,
                size.height < 0 ? frame().size.height : size.height});
}

}  // namespace ui
