#pragma once
// A notification: a name and the object it concerns (compared by identity).

#include <string>

namespace ui {

struct Notification {
  std::string name;
  // The object the notification is about (a text field, a window), or null.
  const void* object = nullptr;
};

// Sent to a text field's delegate when editing of the field ends.
inline constexpr const char* ControlTextDidEndEditingNotification =
    "ControlTextDidEndEditingNotification";
// Posted when a window is about to close.
inline constexpr const char* WindowWillCloseNotification = "WindowWillCloseNotification";

}  // namespace ui
