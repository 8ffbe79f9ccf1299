/*
 * Chooses the SDL video drivers to ask for and words the display environment for error messages.
 * Every variable is read through the Environment callback, so a test can hand in any environment
 * it likes. videoDriversToTry drops the drivers that draw nowhere, and drops Wayland when no
 * socket can be named; namedByUser splits SDL_VIDEODRIVER on commas.
 */
#include "platform/ui/detail/Display.h"

#include <strings.h>

#include <cstdlib>

namespace ui::detail {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  // The size check comes first: strncasecmp compares only a.size() bytes, so on its own "way"
  // would match "wayland".
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool isSet(const char* value) {
  return value && *value;
}

bool isAbsolutePath(const char* value) {
  return value && value[0] == '/';
}

// Whether libwayland could name a socket to connect to: one handed over
// (WAYLAND_SOCKET), an absolute WAYLAND_DISPLAY, or a name (WAYLAND_DISPLAY,
// by default "wayland-0") in an absolute XDG_RUNTIME_DIR.
bool waylandReachable(const Environment& env) {
  // An empty WAYLAND_SOCKET counts as unset. A relative WAYLAND_DISPLAY such as "wayland-1" counts
  // only through an absolute XDG_RUNTIME_DIR.
  return isSet(env("WAYLAND_SOCKET")) || isAbsolutePath(env("WAYLAND_DISPLAY")) ||
         isAbsolutePath(env("XDG_RUNTIME_DIR"));
}

std::string describe(const Environment& env, const char* name) {
  const char* value = env(name);
  // A variable set to the empty string still takes the "=" form, as "DISPLAY=".
  if (!value) return std::string(name) + " unset";
  return std::string(name) + "=" + value;
}

}  // namespace

Environment processEnvironment() {
  return [](const char* name) -> const char* { return std::getenv(name); };
}

bool drawsNowhere(std::string_view driver) {
  return sameName(driver, "offscreen") || sameName(driver, "dummy") || sameName(driver, "evdev");
}

bool namedByUser(std::string_view driver, const Environment& env) {
  const char* wanted = env("SDL_VIDEODRIVER");
  if (!wanted) return false;
  std::string_view list = wanted;
  // For "x11,Wayland" and driver "wayland", the first pass tries "x11", drops four bytes, then
  // matches "Wayland". A last segment with no comma is taken whole, because substr(0, npos) keeps
  // the rest.
  while (!list.empty()) {
    const auto comma = list.find(',');
    if (sameName(list.substr(0, comma), driver)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

std::string videoDriversToTry(const std::vector<std::string>& available, const Environment& env) {
  // A non-null value stops here even when it is empty.
  if (env("SDL_VIDEODRIVER")) return {};
  std::string list;
  for (const auto& driver : available) {
    if (drawsNowhere(driver)) continue;
    // The other drivers keep SDL's order, and a comma goes only between them.
    if (sameName(driver, "wayland") && !waylandReachable(env)) continue;
    if (!list.empty()) list += ',';
    list += driver;
  }
  return list;
}

std::string displayEnvironment(const Environment& env) {
  std::string text = describe(env, "DISPLAY") + ", " + describe(env, "WAYLAND_DISPLAY");
  if (env("SDL_VIDEODRIVER")) text += ", " + describe(env, "SDL_VIDEODRIVER");
  return text;
}

}  // namespace ui::detail
