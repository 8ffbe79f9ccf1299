#pragma once
// Drives a view tree with synthetic events, as the window system would:
// presses, drags, releases, clicks, pointer moves, keys and typing. Used by tests, with or
// without a window.
//
// Points are given in a view's own coordinates and converted to window
// coordinates. A tree that is in a window gets its events through
// Window::sendEvent; a tree without one is dispatched the same way with the
// root view's frame coordinates standing for the window's, and the injector
// holding the first responder. Main thread only.

#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Event.h"

namespace ui {

class View;

class EventInjector {
 public:
  explicit EventInjector(std::shared_ptr<View> root);
  ~EventInjector();
  EventInjector(const EventInjector&) = delete;
  EventInjector& operator=(const EventInjector&) = delete;

  // Single events at a point in `view`'s coordinates, with the modifiers held
  // (ModifierFlags).
  void mouseDown(const View& view, const gfx::Point& point, int clickCount = 1,
                 unsigned modifiers = 0);
  void mouseDragged(const View& view, const gfx::Point& point, unsigned modifiers = 0);
  void mouseUp(const View& view, const gfx::Point& point, int clickCount = 1,
               unsigned modifiers = 0);
  // The pointer grab is lost during a press.
  void cancelPointer();
  // The pointer moves to the point with no button held.
  void mouseMoved(const View& view, const gfx::Point& point);
  // The pointer leaves the window.
  void mouseExitedWindow();

  // A press and release at the point; clickCount as the window system
  // counts (2 for the second click of a double click).
  void click(const View& view, const gfx::Point& point, int clickCount = 1, unsigned modifiers = 0);
  // Two clicks, the second with click count 2.
  void doubleClick(const View& view, const gfx::Point& point);
  // A press at `from`, `steps` drags evenly to `to`, a release at `to`.
  void drag(const View& view, const gfx::Point& from, const gfx::Point& to, int steps = 4);

  // A key pressed and released (key down, key up).
  void keyDown(Key key, unsigned modifiers = 0, const std::string& characters = {});
  // Typed text as the window system delivers it (text input, UTF-8), with the
  // modifiers of the key that typed it.
  void typeText(const std::string& text, unsigned modifiers = 0);

  // Keyboard focus without a window (with one, the window's).
  View* firstResponder() const;
  bool makeFirstResponder(View* view);

  // Any event, in window coordinates.
  void send(Event event);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui
