// Which SDL video drivers the toolkit asks for, and what it says when there is
// no display, for given environments (no SDL needed).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/detail/Display.h"

namespace {

using Env = std::map<std::string, std::string>;

ui::detail::Environment environment(const Env& env) {
  return [env](const char* name) -> const char* {
    const auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
}

// SDL 2's Linux drivers in its order.
const std::vector<std::string> kSdlDrivers = {"x11",       "wayland", "KMSDRM",
                                              "offscreen", "dummy",   "evdev"};

}  // namespace

TEST(Display, SdlIsAskedOnlyForDriversThatShowWindowsWaylandOnlyWhenASocketCanBeNamed) {
  struct Case {
    Env env;
    std::string drivers;
  };
  const Case cases[] = {
      // No display at all: still no fallback that draws nowhere, and no
      // Wayland probe for libwayland to complain about.
      {{}, "x11,KMSDRM"},
      {{{"DISPLAY", ":0"}}, "x11,KMSDRM"},
      {{{"WAYLAND_DISPLAY", "wayland-1"}}, "x11,KMSDRM"},
      {{{"XDG_RUNTIME_DIR", ""}}, "x11,KMSDRM"},
      {{{"XDG_RUNTIME_DIR", "run/user/1000"}}, "x11,KMSDRM"},
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}}, "x11,wayland,KMSDRM"},
      {{{"WAYLAND_DISPLAY", "/run/wl.sock"}}, "x11,wayland,KMSDRM"},
      {{{"WAYLAND_SOCKET", "5"}}, "x11,wayland,KMSDRM"},
      // The user's choice stands, even one that draws nowhere.
      {{{"SDL_VIDEODRIVER", "offscreen"}}, ""},
      {{{"SDL_VIDEODRIVER", ""}}, ""},
  };
  for (const Case& c : cases) {
    std::string env;
    for (const auto& [name, value] : c.env) env += name + "=" + value + " ";
    EXPECT_EQ(ui::detail::videoDriversToTry(kSdlDrivers, environment(c.env)), c.drivers) << env;
  }
}

TEST(Display, OnlyADriverTheUserNamedMayDrawNowhere) {
  EXPECT_TRUE(ui::detail::drawsNowhere("offscreen"));
  EXPECT_TRUE(ui::detail::drawsNowhere("dummy"));
  EXPECT_FALSE(ui::detail::drawsNowhere("x11"));
  EXPECT_FALSE(ui::detail::drawsNowhere("KMSDRM"));
  const auto named = environment({{"SDL_VIDEODRIVER", "x11,Offscreen"}});
  EXPECT_TRUE(ui::detail::namedByUser("offscreen", named));
  EXPECT_TRUE(ui::detail::namedByUser("x11", named));
  EXPECT_FALSE(ui::detail::namedByUser("dummy", named));
  EXPECT_FALSE(ui::detail::namedByUser("offscreen", environment({})));
  EXPECT_FALSE(ui::detail::namedByUser("offscreen", environment({{"SDL_VIDEODRIVER", ""}})));
}

TEST(Display, TheReasonSaysWhatTheEnvironmentOffered) {
  EXPECT_EQ(ui::detail::displayEnvironment(environment({})),
            "DISPLAY unset, WAYLAND_DISPLAY unset");
  EXPECT_EQ(
      ui::detail::displayEnvironment(environment({{"DISPLAY", ":99"}, {"SDL_VIDEODRIVER", "x11"}})),
      "DISPLAY=:99, WAYLAND_DISPLAY unset, SDL_VIDEODRIVER=x11");
}
