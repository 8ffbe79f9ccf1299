// The program itself in a real window on a private X display: it opens
// "Wobblitude" with a 400 × 300 content area under its menu bar, Ctrl+Q ends
// it with status 0, and so does closing its window.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Xvfb.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

// The program, started on the display; killed if a test leaves it running.
class Program {
 public:
  Program() {
    char* argv[] = {const_cast<char*>(WOB_APP_PATH), nullptr};
    if (posix_spawn(&pid_, WOB_APP_PATH, nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  // With environment entries "NAME=VALUE" replacing NAME, or a bare "NAME"
  // removing it, and standard error written to a file.
  Program(const std::vector<std::string>& changes, const std::string& errorFile) {
    auto nameOf = [](const std::string& e) { return e.substr(0, e.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      // Under LeakSanitizer the report of suppressed system-library leaks
      // would follow the program's own message on standard error.
      if (nameOf(entry) == "LSAN_OPTIONS") entry += ":print_suppressions=0";
      bool changed = false;
      for (const auto& c : changes) changed = changed || nameOf(c) == nameOf(entry);
      if (!changed) env.push_back(entry);
    }
    for (const auto& c : changes)
      if (c.find('=') != std::string::npos) env.push_back(c);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(WOB_APP_PATH), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (posix_spawn(&pid_, WOB_APP_PATH, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0; }
  // The exit status once the program has ended within `seconds`, else -1.
  int waitForExit(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

// Xlib on the test's display: what the window shows, and the window
// manager's close request (there is no window manager under Xvfb).
class XConnection {
 public:
  XConnection() : display_(XOpenDisplay(nullptr)) {
    // Xlib's default handler ends the process on an error, such as reading a
    // window that is not shown yet; here such a read just finds nothing.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XConnection() {
    if (display_) XCloseDisplay(display_);
  }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  bool ok() const { return display_ != nullptr; }

  // The grey level (red channel) of a pixel of the window.
  int grey(Window window, int x, int y) {
    XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<int>((pixel >> 16) & 0xff);
  }

  void requestClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

 private:
  Display* display_;
};

// The program's window once it shows its content (its first frame drawn),
// or 0 when none does within 20 seconds.
Window shownWindow(const test::Xvfb& display, XConnection& x) {
  for (int i = 0; i < 400; ++i) {
    const std::string id = display.output("xdotool search --onlyvisible --name '^Wobblitude$'");
    if (!id.empty()) {
      const Window window = std::stoul(id);
      if (x.grey(window, 395, 24) == 255) return window;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

}  // namespace

TEST(AppWindow, OpensItsWindowUnderItsMenuBarAndEndsOnCtrlQOrWhenTheWindowCloses) {
  test::Xvfb display;
  if (!display.ok()) GTEST_SKIP() << display.error();
  XConnection x;
  ASSERT_TRUE(x.ok());

  {
    Program program;
    ASSERT_TRUE(program.started());
    const Window window = shownWindow(display, x);
    ASSERT_NE(window, 0u);
    const std::string id = std::to_string(window);
    const std::string geometry = display.output("xdotool getwindowgeometry " + id);
    EXPECT_NE(geometry.find("Geometry: 400x324"), std::string::npos) << geometry;
    // Rows 0 to 23 are the bar (its lower edge a darker line), rows 24 to
    // 323 the white content area.
    const int bar = x.grey(window, 395, 5), edge = x.grey(window, 395, 23);
    EXPECT_GT(bar, 230);
    EXPECT_LT(bar, 255);
    EXPECT_LT(edge, bar);
    EXPECT_EQ(x.grey(window, 395, 24), 255);
    EXPECT_EQ(x.grey(window, 5, 323), 255);

    ASSERT_EQ(display.xdotool("windowfocus --sync " + id + " key ctrl+q"), 0);
    EXPECT_EQ(program.waitForExit(20), 0);
  }
  {
    Program program;
    ASSERT_TRUE(program.started());
    const Window window = shownWindow(display, x);
    ASSERT_NE(window, 0u);
    x.requestClose(window);
    EXPECT_EQ(program.waitForExit(20), 0);
  }
}

// Where no display can show the window, the program says why in one line of
// standard error and ends with status 1; it does not run on without a window.
TEST(AppWindow, WithoutADisplayItSaysWhyInOneLineAndEndsWithStatus1) {
  // No Wayland socket can be named either, and none is handed over.
  const std::vector<std::string> noWayland = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                              "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"};
  struct Case {
    const char* display;  // null: unset
    const char* says;
  };
  // :59999 is above the numbers Xvfb picks for itself: no server answers there.
  for (const Case& c : {Case{nullptr, "DISPLAY unset, WAYLAND_DISPLAY unset"},
                        Case{":59999", "DISPLAY=:59999, WAYLAND_DISPLAY unset"}}) {
    std::vector<std::string> env = noWayland;
    env.push_back(c.display ? std::string("DISPLAY=") + c.display : "DISPLAY");
    const std::string errorFile = testing::TempDir() + "app_no_display_stderr.txt";
    Program program(env, errorFile);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.waitForExit(20), 1) << c.says;
    std::ifstream file(errorFile);
    std::stringstream text;
    text << file.rdbuf();
    const std::string err = text.str();
    EXPECT_EQ(err.rfind("Wobblitude: no display to show a window on (", 0), 0u) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_NE(err.find("; SDL"), std::string::npos) << err;  // and what SDL answered
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;        // one line
  }
}
