/*
 * Synthesises mouse, key and text events for a view tree as a user would produce them. The
 * constructor climbs to the topmost superview and registers that root with a windowless dispatcher
 * that hit-tests through it. send gives each event to the root's window when there is one;
 * otherwise it lays out the root's subtree and hands the event to that dispatcher. Gestures such
 * as click, drag and keyDown are built from single events in press-then-release order.
 */
#include "platform/ui/EventInjector.h"

#include <cmath>

#include "platform/ui/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/detail/Dispatch.h"

namespace ui {

struct EventInjector::Impl {
  std::shared_ptr<View> root;
  detail::Dispatcher dispatcher;
  explicit Impl(std::shared_ptr<View> r)
      : root(std::move(r)), dispatcher([this](const gfx::Point& p) -> View* {
          return root ? root->hitTest(p) : nullptr;
        }) {}
  Window* window() const { return root ? root->window() : nullptr; }
};

namespace {
// Events are hit-tested from the top of the tree, whichever view the injector was given.
std::shared_ptr<View> topOf(std::shared_ptr<View> view) {
  while (view && view->superview()) view = view->superview()->shared_from_this();
  return view;
}
}  // namespace

EventInjector::EventInjector(std::shared_ptr<View> root)
    : impl_(std::make_unique<Impl>(topOf(std::move(root)))) {
  detail::registerWindowless(impl_->root.get(), &impl_->dispatcher);
}

EventInjector::~EventInjector() {
  detail::unregisterWindowless(&impl_->dispatcher);
}

void EventInjector::send(Event event) {
  // A zero timestamp is taken as unset and replaced with the run loop's current time.
  if (event.timestamp == 0) event.timestamp = RunLoop::main().now();
  if (Window* w = impl_->window()) {
    w->sendEvent(event);
    return;
  }
  // Without a window nothing else lays the tree out, so frames are brought up to date before
  // hit-testing.
  if (impl_->root) impl_->root->layoutSubtreeIfNeeded();
  impl_->dispatcher.dispatch(event, nullptr);
}

namespace {
Event mouseEvent(EventType type, const View& view, const gfx::Point& point, int clickCount,
                 unsigned modifiers = 0) {
  Event e;
  e.type = type;
  // Converting to the null view gives window coordinates, the space locationInWindow expects.
  e.locationInWindow = view.convertPointToView(point, nullptr);
  e.clickCount = clickCount;
  e.modifierFlags = modifiers;
  return e;
}
}  // namespace

void EventInjector::mouseDown(const View& view, const gfx::Point& point, int clickCount,
                              unsigned modifiers) {
  send(mouseEvent(EventType::leftMouseDown, view, point, clickCount, modifiers));
}

void EventInjector::mouseDragged(const View& view, const gfx::Point& point, unsigned modifiers) {
  send(mouseEvent(EventType::leftMouseDragged, view, point, 0, modifiers));
}

void EventInjector::mouseUp(const View& view, const gfx::Point& point, int clickCount,
                            unsigned modifiers) {
  send(mouseEvent(EventType::leftMouseUp, view, point, clickCount, modifiers));
}

void EventInjector::cancelPointer() {
  Event e;
  e.type = EventType::mouseCancelled;
  send(e);
}

void EventInjector::mouseMoved(const View& view, const gfx::Point& point) {
  send(mouseEvent(EventType::mouseMoved, view, point, 0));
}

void EventInjector::mouseExitedWindow() {
  Event e;
  e.type = EventType::mouseExited;
  send(e);
}

void EventInjector::click(const View& view, const gfx::Point& point, int clickCount,
                          unsigned modifiers) {
  mouseDown(view, point, clickCount, modifiers);
  mouseUp(view, point, clickCount, modifiers);
}

void EventInjector::doubleClick(const View& view, const gfx::Point& point) {
  click(view, point, 1);
  click(view, point, 2);
}

void EventInjector::drag(const View& view, const gfx::Point& from, const gfx::Point& to,
                         int steps) {
  // At least one drag is sent. With 4 steps from (0,0) to (8,0), drags go to (2,0), (4,0), (6,0)
  // and (8,0), the last at the release point.
  if (steps < 1) steps = 1;
  mouseDown(view, from, 1);
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    mouseDragged(view, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
  }
  mouseUp(view, to, 1);
}

void EventInjector::keyDown(Key key, unsigned modifiers, const std::string& characters) {
  Event e;
  e.type = EventType::keyDown;
  e.key = key;
  e.modifierFlags = modifiers;
  e.characters = characters;
  send(e);
  // The same event is resent as its release, keeping its key, modifiers and characters.
  e.type = EventType::keyUp;
  send(e);
}

void EventInjector::typeText(const std::string& text, unsigned modifiers) {
  Event e;
  e.type = EventType::textInput;
  e.modifierFlags = modifiers;
  e.characters = text;
  send(e);
}

View* EventInjector::firstResponder() const {
  if (Window* w = impl_->window()) return w->firstResponder();
  return impl_->dispatcher.firstResponder();
}

bool EventInjector::makeFirstResponder(View* view) {
  if (Window* w = impl_->window()) return w->makeFirstResponder(view);
  return impl_->dispatcher.makeFirstResponder(view);
}

}  // namespace ui
