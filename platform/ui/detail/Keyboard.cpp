#include "platform/ui/detail/Keyboard.h"

#include <SDL_syswm.h>
#include <X11/keysym.h>

#include "platform/dl/X11.h"

namespace ui {
namespace detail {

std::optional<Uint16> layoutModifiers(const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11) return std::nullopt;
  const XEvent& event = message.msg.x11.event;
  if (event.type != KeyPress && event.type != KeyRelease) return std::nullopt;
  // The real modifiers the layout binds those keys to (Mod2 and Mod5 on most
  // layouts), asked each time: the layout may change at any moment.
  Display* display = event.xkey.display;
  const unsigned numLock = dl::XkbKeysymToModifiers(display, XK_Num_Lock);
  const unsigned level3 = dl::XkbKeysymToModifiers(display, XK_ISO_Level3_Shift) |
                          dl::XkbKeysymToModifiers(display, XK_Mode_switch);
  Uint16 modifiers = 0;
  if (event.xkey.state & numLock) modifiers |= KMOD_NUM;
  if (event.xkey.state & level3) modifiers |= KMOD_MODE;
  return modifiers;
}

}  // namespace detail
}  // namespace ui
