#pragma once
// Window events: mouse presses, drags and releases, keys and text input.
// Locations are in the window's coordinates: points, origin at the bottom
// left of the content area, y growing upward (see docs/ui.md).

#include <string>

#include "platform/graphics/Geometry.h"

namespace ui {

class View;
class Window;

enum class EventType {
  leftMouseDown,
  leftMouseDragged,
  leftMouseUp,
  rightMouseDown,
  rightMouseDragged,
  rightMouseUp,
  // The pointer moved with no button held.
  mouseMoved,
  // The pointer left the window.
  mouseExited,
  // The window lost the pointer grab (focus lost, pointer taken by another
  // client): a drag in progress is cancelled.
  mouseCancelled,
  keyDown,
  keyUp,
  // Text typed by the user, UTF-8, already composed by the window system.
  textInput,
};

// Modifier keys held during an event.
enum ModifierFlags : unsigned {
  ModifierShift = 1u << 0,
  ModifierControl = 1u << 1,
  ModifierOption = 1u << 2,   // Alt
  ModifierCommand = 1u << 3,  // Super / logo key
};

// Keys the toolkit itself interprets; every other key is `character` with its
// unmodified character in Event::characters ("q" for Ctrl+Q).
enum class Key {
  none,
  character,
  returnKey,
  tab,
  escape,
  backspace,
  forwardDelete,
  left,
  right,
  up,
  down,
  home,
  end,
};

struct Event {
  EventType type = EventType::mouseMoved;
  gfx::Point locationInWindow;
  // For presses and releases: 1 for a single click, 2 for the second press of
  // a double click, and so on. A window counts a press as the next click of a
  // series where SDL does (soon enough after the last press of its button) and
  // it lands within 5 points of that press either way; a release carries its
  // press's count.
  int clickCount = 0;
  // ModifierFlags; for text input, those of the key that typed the text,
  // less Alt when it was AltGr (the layout's third-level shift).
  unsigned modifierFlags = 0;
  Key key = Key::none;
  // keyDown/keyUp: the key's character, lowercase ("q"); textInput: the text.
  std::string characters;
  // Seconds on the run loop's clock.
  double timestamp = 0;
  Window* window = nullptr;

  bool isMouseDown() const {
    return type == EventType::leftMouseDown || type == EventType::rightMouseDown;
  }
  bool isMouseDragged() const {
    return type == EventType::leftMouseDragged || type == EventType::rightMouseDragged;
  }
  bool isMouseUp() const {
    return type == EventType::leftMouseUp || type == EventType::rightMouseUp;
  }
  // The event's location in `view`'s own coordinates.
  gfx::Point locationInView(const View& view) const;
};

}  // namespace ui
