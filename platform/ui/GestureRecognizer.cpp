#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

namespace ui {

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::setTarget(std::weak_ptr<void> target) {
  target_ = std::move(target);
  hasTarget_ = true;
}

void GestureRecognizer::setEnabled(bool enabled) {
  if (!enabled && enabled_) cancel();
  enabled_ = enabled;
}

gfx::Point GestureRecognizer::locationInView(const View* view) const {
  return view ? view->convertPointFromView(lastLocationInWindow_, nullptr) : lastLocationInWindow_;
}

void GestureRecognizer::mouseDown(const Event&) {}
void GestureRecognizer::mouseDragged(const Event&) {}
void GestureRecognizer::mouseUp(const Event&) {}
void GestureRecognizer::keyDown(const Event&) {}
void GestureRecognizer::cancel() {}

void GestureRecognizer::setState(GestureRecognizerState state) {
  state_ = state;
  switch (state) {
    case GestureRecognizerState::began:
    case GestureRecognizerState::changed:
    case GestureRecognizerState::ended:
    case GestureRecognizerState::cancelled:
      break;
    default:
      return;
  }
  if (!action_) return;
  std::shared_ptr<void> target;
  if (hasTarget_) {
    target = target_.lock();
    if (!target) return;
  }
  Action action = action_;
  action(*this);
}

bool GestureRecognizer::follows(const Event& event) const {
  const bool left = event.type == EventType::leftMouseDown ||
                    event.type == EventType::leftMouseDragged ||
                    event.type == EventType::leftMouseUp;
  return left ? (buttonMask_ & 1u) != 0 : (buttonMask_ & 2u) != 0;
}

gfx::Point PanRecognizer::translationInView(const View*) const {
  return {};
}
void PanRecognizer::setTranslation(const gfx::Point&, const View*) {}
void PanRecognizer::mouseDown(const Event&) {}
void PanRecognizer::mouseDragged(const Event&) {}
void PanRecognizer::mouseUp(const Event&) {}
void PanRecognizer::keyDown(const Event&) {}
void PanRecognizer::cancel() {}

void ClickRecognizer::mouseDown(const Event&) {}
void ClickRecognizer::mouseDragged(const Event&) {}
void ClickRecognizer::mouseUp(const Event&) {}
void ClickRecognizer::cancel() {}

}  // namespace ui
