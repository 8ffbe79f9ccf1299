/*
 * Routes one window's events (or a windowless event injector's) to its views. A press is tracked
 * from mouseDown to mouseUp or cancelPress: the pressed view and the enabled gesture recognisers
 * of it and its ancestors are captured once, at the press. Pointer moves keep one hovered view.
 * Key events go to the application handler, then to the recognisers when Escape comes during a
 * press, then to the first responder. The pressed and hovered views are held weakly, and forget
 * drops them when their subtree leaves, along with the focus. Windowless dispatchers sit in a
 * process-wide list keyed by root view.
 */
#include "platform/ui/detail/Dispatch.h"

#include <algorithm>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {
namespace detail {

// Left and right buttons share one handler per phase; only mouseDown looks at event.type again, to
// choose rightMouseDown. Key events also take the window, for the application key handler.
void Dispatcher::dispatch(const Event& event, Window* window) {
  switch (event.type) {
    case EventType::leftMouseDown:
    case EventType::rightMouseDown:
      mouseDown(event);
      break;
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged:
      mouseDragged(event);
      break;
    case EventType::leftMouseUp:
    case EventType::rightMouseUp:
      mouseUp(event);
      break;
    case EventType::mouseCancelled:
      cancelPress(event);
      break;
    case EventType::keyDown:
    case EventType::keyUp:
    case EventType::textInput:
      key(event, window);
      break;
    case EventType::mouseMoved:
      mouseMoved(event);
      break;
    case EventType::mouseExited:
      mouseExited(event);
      break;
  }
}

// Resigning comes before becoming, so an old responder that refuses keeps the focus and the new
// view is never asked. Either callback may move the focus itself, which is why firstResponder_ is
// checked again before it is cleared.
bool Dispatcher::makeFirstResponder(View* view) {
  if (view == firstResponder_) return true;
  if (view && !view->acceptsFirstResponder()) return false;
  if (View* old = firstResponder_) {
    // Keep the old responder alive while it resigns.
    auto keep = old->weak_from_this().lock();
    if (!old->resignFirstResponder()) return false;
    if (firstResponder_ == old) firstResponder_ = nullptr;
  }
  if (view) {
    firstResponder_ = view;
    if (!view->becomeFirstResponder()) {
      // The old responder has already resigned, so a refusal here leaves no responder at all, and
      // the answer is false.
      if (firstResponder_ == view) firstResponder_ = nullptr;
      return false;
    }
  }
  return true;
}

// Clears whatever lies inside the given subtree. Cancelling a press here tells its recognisers,
// but the pressed view gets no mouseCancelled.
void Dispatcher::forget(View& view) {
  if (firstResponder_ && firstResponder_->isDescendantOf(view)) firstResponder_ = nullptr;
  if (auto hovered = hovered_.lock())
    if (hovered->isDescendantOf(view)) hovered_.reset();
  if (auto pressed = pressed_.lock())
    if (pressed->isDescendantOf(view)) {
      pressed_.reset();
      for (auto& weak : recognizers_)
        if (auto r = weak.lock()) r->cancel();
      recognizers_.clear();
    }
}

void Dispatcher::dropFirstResponder(View& view) {
  if (firstResponder_ == &view) firstResponder_ = nullptr;
}

void Dispatcher::mouseDown(const Event& event) {
  if (isPressing()) {
    // A second button while one is down: ignored, the first press goes on.
    return;
  }
  // With a text field focused, a press inside it keeps the focus. A press on a view that refuses
  // focus, or on nothing, leaves no responder.
  View* hit = hitTest_(event.locationInWindow);
  // A press outside the first responder takes the focus away from it.
  if (firstResponder_ && (!hit || !hit->isDescendantOf(*firstResponder_))) {
    if (hit && hit->acceptsFirstResponder())
      makeFirstResponder(hit);
    else
      makeFirstResponder(nullptr);
  } else if (!firstResponder_ && hit && hit->acceptsFirstResponder()) {
    makeFirstResponder(hit);
  }
  if (!hit) return;
  auto view = hit->weak_from_this().lock();
  // weak_from_this locks only for views owned by a shared_ptr.
  if (!view) return;  // not a shared view: it cannot be tracked
  pressed_ = view;
  // Recognisers are gathered innermost first and fixed for the press, so ones added later miss it.
  recognizers_.clear();
  for (View* v = hit; v; v = v->superview())
    for (const auto& r : v->gestureRecognizers())
      if (r->isEnabled()) recognizers_.push_back(r);
  // A copy, because a recogniser or view callback may reach forget or cancelPress, which clear
  // recognizers_ during the loop.
  const auto recognizers = recognizers_;
  for (auto& weak : recognizers)
    if (auto r = weak.lock()) r->mouseDown(event);
  if (event.type == EventType::rightMouseDown)
    view->rightMouseDown(event);
  else
    view->mouseDown(event);
}

void Dispatcher::mouseDragged(const Event& event) {
  auto view = pressed_.lock();
  if (!view) return;
  const auto recognizers = recognizers_;
  for (auto& weak : recognizers)
    if (auto r = weak.lock()) r->mouseDragged(event);
  view->mouseDragged(event);
}

void Dispatcher::mouseUp(const Event& event) {
  auto view = pressed_.lock();
  if (!view) return;
  // The state is reset before the callbacks run, so a handler that calls forget or starts a new
  // press sees no stale press.
  pressed_.reset();
  const auto recognizers = recognizers_;
  recognizers_.clear();
  for (auto& weak : recognizers)
    if (auto r = weak.lock()) r->mouseUp(event);
  view->mouseUp(event);
}

void Dispatcher::cancelPress(const Event& event) {
  auto view = pressed_.lock();
  pressed_.reset();
  const auto recognizers = recognizers_;
  recognizers_.clear();
  for (auto& weak : recognizers)
    if (auto r = weak.lock()) r->cancel();
  if (view) view->mouseCancelled(event);
}

void Dispatcher::mouseMoved(const Event& event) {
  View* hit = hitTest_(event.locationInWindow);
  // A hit view not owned by a shared_ptr counts as no view: the old hovered view still gets
  // mouseExited.
  std::shared_ptr<View> view = hit ? hit->weak_from_this().lock() : nullptr;
  auto old = hovered_.lock();
  if (old != view) {
    hovered_ = view;
    if (old) old->mouseExited(event);
    if (view) view->mouseEntered(event);
  }
  if (view) view->mouseMoved(event);
}

void Dispatcher::mouseExited(const Event& event) {
  auto old = hovered_.lock();
  hovered_.reset();
  if (old) old->mouseExited(event);
}

void Dispatcher::key(const Event& event, Window* window) {
  if (event.type == EventType::keyDown && window) {
    if (Window::handleApplicationKey(*window, event)) return;
  }
  // Escape during a press is consumed here, even when no recogniser acts on it; the first
  // responder never sees it.
  if (event.type == EventType::keyDown && event.key == Key::escape && isPressing()) {
    const auto recognizers = recognizers_;
    for (auto& weak : recognizers)
      if (auto r = weak.lock()) r->keyDown(event);
    return;
  }
  View* responder = firstResponder_;
  if (!responder) return;
  // Keeps the responder alive through its handler, which may remove it from its tree.
  auto keep = responder->weak_from_this().lock();
  switch (event.type) {
    case EventType::keyDown:
      responder->keyDown(event);
      break;
    case EventType::keyUp:
      responder->keyUp(event);
      break;
    case EventType::textInput:
      // A key with Control, Alt or Super is a shortcut, not typing (the
      // window system still makes text of most: "x" for Alt+X, "1" for Ctrl+1).
      // AltGr's text comes without Alt.
      if (event.modifierFlags & (ModifierControl | ModifierOption | ModifierCommand)) break;
      responder->insertText(event.characters);
      break;
    default:
      break;
  }
}

namespace {
// The entries hold raw pointers; unregisterWindowless removes every entry of a given dispatcher.
std::vector<std::pair<const View*, Dispatcher*>>& windowless() {
  static std::vector<std::pair<const View*, Dispatcher*>> list;
  return list;
}
}  // namespace

void registerWindowless(const View* root, Dispatcher* dispatcher) {
  windowless().emplace_back(root, dispatcher);
}

void unregisterWindowless(Dispatcher* dispatcher) {
  auto& list = windowless();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const auto& entry) { return entry.second == dispatcher; }),
             list.end());
}

Dispatcher* windowlessDispatcherFor(const View& view) {
  const View* root = &view;
  while (root->superview()) root = root->superview();
  // Searched newest first, so for the same root the last registered dispatcher wins.
  for (auto it = windowless().rbegin(); it != windowless().rend(); ++it)
    if (it->first == root) return it->second;
  return nullptr;
}

}  // namespace detail
}  // namespace ui
