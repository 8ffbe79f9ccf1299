#pragma once
// What the keyboard layout makes of a key event, read from the window
// system's own event (internal).

#include <SDL.h>

#include <optional>

namespace ui {
namespace detail {

// For a message SDL passes on from the window system (SDL_SYSWMEVENT, which
// comes before the key events SDL makes of it): when it is an X key press or
// release, whether Num Lock and the layout's third level (ISO_Level3_Shift or
// Mode_switch: AltGr) were on in that event's own state, as KMOD_NUM and
// KMOD_MODE; for any other message, nothing. SDL's own modifiers keep Num
// Lock as it last saw it change while one of its windows had focus, and
// report AltGr as right Alt, as they do right Alt used as Alt.
std::optional<Uint16> layoutModifiers(const SDL_SysWMmsg& message);

}  // namespace detail
}  // namespace ui
