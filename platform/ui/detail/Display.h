#pragma once
// Whether SDL can show a window here, and what to say when it cannot.
//
// Left to itself SDL falls back, when no display answers, to a video driver
// that draws nowhere (offscreen, dummy): a window "opens" and nobody sees it.
// Asked for by name (SDL_VIDEODRIVER) such a driver is what the user wants;
// otherwise the toolkit asks SDL only for the drivers that can show a window,
// and leaves out Wayland when no Wayland socket can be named (libwayland
// would only print "XDG_RUNTIME_DIR is invalid" on standard error and fail).
//
// Pure functions of the environment and of SDL's driver list, so that tests
// need no SDL.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::detail {

// Reads an environment variable: null when it is unset.
using Environment = std::function<const char*(const char* name)>;
// The process's environment (std::getenv).
Environment processEnvironment();

// Whether an SDL video driver draws nowhere (offscreen, dummy, evdev).
bool drawsNowhere(std::string_view driver);

// Whether SDL_VIDEODRIVER, a comma-separated list, names the driver.
bool namedByUser(std::string_view driver, const Environment& env);

// The value for SDL's video-driver hint when the user named none: SDL's
// drivers (`available`, in SDL's order) that can show a window here, joined
// by commas. Empty when SDL_VIDEODRIVER is set (the user's choice stands) or
// when no driver is left (there is no display at all).
std::string videoDriversToTry(const std::vector<std::string>& available, const Environment& env);

// What the environment offers a window, for an error message: "DISPLAY=:0,
// WAYLAND_DISPLAY unset", and SDL_VIDEODRIVER when it is set.
std::string displayEnvironment(const Environment& env);

}  // namespace ui::detail
