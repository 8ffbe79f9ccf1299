/*
 * Carries the shared recogniser machinery and two concrete gestures, pan and click. The base class
 * holds the action, target, state, enabled flag, button mask and the last pointer location in
 * window coordinates. Subclasses override the event handlers and change state only through
 * setState, the one place the action is called. Pan and click each keep a pressed_ flag that a
 * qualifying press sets and that release or cancel clears, so drags and releases are ignored until
 * the next press.
 */
#include "platform/ui/GestureRecognizer.h"

#include <cmath>

#include "platform/ui/View.h"

namespace ui {

GestureRecognizer::~GestureRecognizer() = default;

// hasTarget_ separates "no target set" from "target set but gone", which an empty weak_ptr alone
// cannot tell apart. Setting an already expired target therefore silences the action.
void GestureRecognizer::setTarget(std::weak_ptr<void> target) {
  target_ = std::move(target);
  hasTarget_ = true;
}

void GestureRecognizer::setEnabled(bool enabled) {
  // Cancels only when going from enabled to disabled, so a second disable does nothing more.
  if (!enabled && enabled_) cancel();
  enabled_ = enabled;
}

gfx::Point GestureRecognizer::locationInView(const View* view) const {
  return view ? view->convertPointFromView(lastLocationInWindow_, nullptr) : lastLocationInWindow_;
}

// The base handlers do nothing, so a plain GestureRecognizer never leaves possible.
void GestureRecognizer::mouseDown(const Event&) {}
void GestureRecognizer::mouseDragged(const Event&) {}
void GestureRecognizer::mouseUp(const Event&) {}
void GestureRecognizer::keyDown(const Event&) {}
void GestureRecognizer::cancel() {}

// The state is stored before the action runs, so the action reads the new state. Possible and
// failed are stored without a call.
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
    // The locked pointer keeps the target alive for the whole call; once it has expired, the
    // action is skipped.
    target = target_.lock();
    if (!target) return;
  }
  // The call runs on a copy, so the action may replace itself through setAction while it runs.
  Action action = action_;
  action(*this);
}

// Mask 3 follows both buttons and mask 2 ignores left-button events. Keys, moves and other buttons
// are never followed.
bool GestureRecognizer::follows(const Event& event) const {
  const bool left = event.type == EventType::leftMouseDown ||
                    event.type == EventType::leftMouseDragged ||
                    event.type == EventType::leftMouseUp;
  const bool right = event.type == EventType::rightMouseDown ||
                     event.type == EventType::rightMouseDragged ||
                     event.type == EventType::rightMouseUp;
  if (!left && !right) return false;
  return left ? (buttonMask_ & 1u) != 0 : (buttonMask_ & 2u) != 0;
}

namespace {
double distance(const gfx::Point& a, const gfx::Point& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}
bool isPress(const Event& e) {
  return e.isMouseDown();
}
}  // namespace

// Without a view the result is window coordinates: start (10,10) and last (14,7) give (4,-3). With
// a view, both ends are converted first, so its orientation and scale apply.
gfx::Point PanRecognizer::translationInView(const View* view) const {
  if (!view)
    return {lastLocationInWindow_.x - startInWindow_.x, lastLocationInWindow_.y - startInWindow_.y};
  const gfx::Point a = view->convertPointFromView(startInWindow_, nullptr);
  const gfx::Point b = view->convertPointFromView(lastLocationInWindow_, nullptr);
  return {b.x - a.x, b.y - a.y};
}

// Moves the start so that last minus start equals `translation`. A translation of (0,0) puts the
// start at the last location, and later drags measure from there.
void PanRecognizer::setTranslation(const gfx::Point& translation, const View* view) {
  if (!view) {
    startInWindow_ = {lastLocationInWindow_.x - translation.x,
                      lastLocationInWindow_.y - translation.y};
    return;
  }
  const gfx::Point last = view->convertPointFromView(lastLocationInWindow_, nullptr);
  startInWindow_ =
      view->convertPointToView({last.x - translation.x, last.y - translation.y}, nullptr);
}

void PanRecognizer::mouseDown(const Event& event) {
  if (!isEnabled() || !follows(event) || !isPress(event)) return;
  setState(GestureRecognizerState::possible);
  pressed_ = true;
  // reported_ holds the last location reported to the action; mouseUp compares against it.
  startInWindow_ = lastLocationInWindow_ = event.locationInWindow;
  reported_ = startInWindow_;
}

void PanRecognizer::mouseDragged(const Event& event) {
  if (!pressed_ || !follows(event)) return;
  lastLocationInWindow_ = event.locationInWindow;
  switch (state()) {
    case GestureRecognizerState::possible:
      // From (0,0), a drag to (2,2) is 2.83 away and stays possible; a drag to (3,0) is exactly 3
      // and begins. The translation at began is therefore already nonzero.
      if (distance(startInWindow_, lastLocationInWindow_) >= threshold) {
        reported_ = lastLocationInWindow_;
        setState(GestureRecognizerState::began);
      }
      break;
    case GestureRecognizerState::began:
    case GestureRecognizerState::changed:
      reported_ = lastLocationInWindow_;
      setState(GestureRecognizerState::changed);
      break;
    default:
      break;
  }
}

void PanRecognizer::mouseUp(const Event& event) {
  if (!pressed_ || !follows(event)) return;
  pressed_ = false;
  lastLocationInWindow_ = event.locationInWindow;
  const auto s = state();
  if (s == GestureRecognizerState::began || s == GestureRecognizerState::changed) {
    // A release away from the last drag is one more movement.
    if (!(reported_ == lastLocationInWindow_)) setState(GestureRecognizerState::changed);
    // With no drag since the last report, the action sees only ended; otherwise it sees changed
    // and then ended, carrying the final translation.
    setState(GestureRecognizerState::ended);
  } else if (s == GestureRecognizerState::possible) {
    // A press that never crossed the threshold fails, which calls no action.
    setState(GestureRecognizerState::failed);
  }
}

void PanRecognizer::keyDown(const Event& event) {
  if (event.key == Key::escape) cancel();
}

// Ignored when no press is active. Only a pan that has begun reports cancelled; before that it
// fails silently.
void PanRecognizer::cancel() {
  if (!pressed_) return;
  pressed_ = false;
  const auto s = state();
  if (s == GestureRecognizerState::began || s == GestureRecognizerState::changed)
    setState(GestureRecognizerState::cancelled);
  else
    setState(GestureRecognizerState::failed);
}

void ClickRecognizer::mouseDown(const Event& event) {
  if (!isEnabled() || !follows(event) || !isPress(event)) return;
  setState(GestureRecognizerState::possible);
  pressed_ = true;
  // The window system's click count decides which press can complete the click.
  pressCount_ = event.clickCount;
  startInWindow_ = lastLocationInWindow_ = event.locationInWindow;
}

void ClickRecognizer::mouseDragged(const Event& event) {
  if (!pressed_ || !follows(event)) return;
  lastLocationInWindow_ = event.locationInWindow;
  // Crossing the pan threshold fails the click and clears pressed_, so the later release is
  // ignored.
  if (distance(startInWindow_, lastLocationInWindow_) >= PanRecognizer::threshold) {
    pressed_ = false;
    setState(GestureRecognizerState::failed);
  }
}

void ClickRecognizer::mouseUp(const Event& event) {
  if (!pressed_ || !follows(event)) return;
  pressed_ = false;
  lastLocationInWindow_ = event.locationInWindow;
  // With 2 required, the first click (count 1) fails and the second (count 2) ends, so a double
  // click gives one action.
  if (distance(startInWindow_, lastLocationInWindow_) < PanRecognizer::threshold &&
      pressCount_ == clicksRequired_)
    setState(GestureRecognizerState::ended);
  else
    setState(GestureRecognizerState::failed);
}

void ClickRecognizer::cancel() {
  if (!pressed_) return;
  pressed_ = false;
  setState(GestureRecognizerState::failed);
}

}  // namespace ui
