// The program itself in a real window on a private X display: it opens
// "Wobblitude" with a 400 × 300 content area under its menu bar, Ctrl+Q ends
// it with status 0, and so does closing its window. Made narrower than its
// column by the window system, it goes on.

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

#include "tests/support/Environment.h"
#include "tests/support/Xvfb.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

// The program, started on the display; killed if a test leaves it running.
class Program {
 public:
  // With environment entries "NAME=VALUE" replacing NAME, or a bare "NAME"
  // removing it, and standard error written to a file when one is named.
  explicit Program(const std::vector<std::string>& changes = {},
                   const std::string& errorFile = {}) {
    std::vector<std::string> env = test::environmentWith(changes);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(WOB_APP_PATH), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errorFile.empty())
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

  // The size hints the window gives the window manager: its least and
  // greatest size, {0, 0} where it states none.
  struct SizeLimits {
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  };
  SizeLimits sizeLimits(Window window) {
    SizeLimits limits;
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    if (hints && XGetWMNormalHints(display_, window, hints, &supplied)) {
      if (hints->flags & PMinSize)
        limits.minWidth = hints->min_width, limits.minHeight = hints->min_height;
      if (hints->flags & PMaxSize)
        limits.maxWidth = hints->max_width, limits.maxHeight = hints->max_height;
    }
    if (hints) XFree(hints);
    return limits;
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

TEST(AppWindow, MadeNarrowerThanItsColumnItGoesOnAndSaysOnceWhatGaveWay) {
  test::Xvfb display;
  if (!display.ok()) GTEST_SKIP() << display.error();
  XConnection x;
  ASSERT_TRUE(x.ok());
  const std::string log = std::string(WOB_TEST_TMP) + "/narrowed_stderr.txt";
  Program program({}, log);
  ASSERT_TRUE(program.started());
  const Window window = shownWindow(display, x);
  ASSERT_NE(window, 0u);
  const std::string id = std::to_string(window);

  // Not resizable: it tells the window system its one size.
  const auto limits = x.sizeLimits(window);
  EXPECT_EQ(limits.minWidth, 400);
  EXPECT_EQ(limits.minHeight, 324);
  EXPECT_EQ(limits.maxWidth, 400);
  EXPECT_EQ(limits.maxHeight, 324);

  // No window manager holds it to that size: 200 wide leaves the column's
  // bound 170, under its 180 line. It goes on, laid out and drawn anew.
  ASSERT_EQ(display.xdotool("windowsize " + id + " 200 600"), 0);
  for (int i = 0; i < 200 && x.grey(window, 195, 590) != 255; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(x.grey(window, 195, 590), 255);
  for (const char* size : {"190 500", "200 600"}) {
    ASSERT_EQ(display.xdotool("windowsize " + id + " " + size), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(program.waitForExit(0.5), -1);
  // The line keeps its 180 points, centred (x 10 to 190): the only mark in
  // column 12 of the content; column 8 is white.
  int marked = 0, outside = 0;
  for (int y = 24; y < 600; ++y) {
    marked += x.grey(window, 12, y) < 250;
    outside += x.grey(window, 8, y) < 250;
  }
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(outside, 0);

  ASSERT_EQ(display.xdotool("windowfocus --sync " + id + " key ctrl+q"), 0);
  EXPECT_EQ(program.waitForExit(20), 0);
  std::ifstream in(log);
  std::stringstream said;
  said << in.rdbuf();
  const std::string text = said.str();
  // One line for the conflict (a sanitizer may add its own at exit).
  int reports = 0;
  for (std::size_t at = 0; (at = text.find("Unsatisfiable constraints", at)) != std::string::npos;
       ++at)
    ++reports;
  EXPECT_EQ(reports, 1) << text;
  EXPECT_NE(text.find("at least 180"), std::string::npos) << text;
  EXPECT_NE(text.find("breaking [ui::StackView"), std::string::npos) << text;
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
