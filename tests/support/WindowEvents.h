#pragma once
// Window events as the window system delivers them, for tests that send them
// to a window or menu directly.

#include <string>

#include "platform/ui/UI.h"

// A key pressed: typed characters, modifier flags and the key.
inline ui::Event keyEvent(const std::string& characters, unsigned modifiers = 0,
                          ui::Key k = ui::Key::character) {
  ui::Event e;
  e.type = ui::EventType::keyDown;
  e.key = k;
  e.characters = characters;
  e.modifierFlags = modifiers;
  return e;
}

// A single-click mouse event at a point in the window.
inline ui::Event mouseEvent(ui::EventType type, gfx::Point inWindow) {
  ui::Event e;
  e.type = type;
  e.locationInWindow = inWindow;
  e.clickCount = 1;
  return e;
}
