#pragma once
// A private X display for real-window tests: starts Xvfb on a display number
// it picks itself, points DISPLAY at it for the test's lifetime, and stops it
// after.
// Also runs xdotool against that display.
//
//   test::Xvfb x;                       // or test::Xvfb x(1280, 800);
//   if (!x.ok()) GTEST_SKIP() << x.error();
//   x.xdotool("mousemove 100 100 mousedown 1");
//
// Header-only; Linux.

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace test {

class Xvfb {
 public:
  explicit Xvfb(int width = 1280, int height = 1024) {
    const char* old = std::getenv("DISPLAY");
    if (old) oldDisplay_ = old, hadDisplay_ = true;
    start(width, height);
  }

  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    if (hadDisplay_)
      setenv("DISPLAY", oldDisplay_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }

  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  // ":N"
  const std::string& display() const { return display_; }

  // Runs `xdotool <args>` on this display; answers its exit status (0: ok).
  int xdotool(const std::string& args) const {
    const std::string cmd = "DISPLAY=" + display_ + " xdotool " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
  }

  // Runs a shell command on this display and answers what it printed.
  std::string output(const std::string& command) const {
    const std::string cmd = "DISPLAY=" + display_ + " " + command + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
      pclose(pipe);
    }
    return out;
  }

  // The id of the first shown window whose name matches, or "" (polls a
  // while). Only mapped windows count: a program may make a window and
  // replace it with another before it shows one.
  std::string findWindow(const std::string& name) const {
    for (int i = 0; i < 100; ++i) {
      std::string id = output("xdotool search --onlyvisible --name '" + name + "'");
      const auto end = id.find('\n');
      if (end != std::string::npos) id.resize(end);
      if (!id.empty()) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

 private:
  // Xvfb picks a free display number itself and writes it to a pipe once it
  // listens (-displayfd): no two tests, nor other users of the machine, can
  // race for the same number.
  bool start(int width, int height) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    int fds[2];
    if (pipe(fds) != 0) {
      error_ = "pipe failed";
      return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      error_ = "fork failed";
      return false;
    }
    if (pid == 0) {
      // Xvfb ends with the test even when the test crashes.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      // Quiet child; -nolisten tcp keeps it local. -noreset: a server resets
      // when its last client leaves and drops any client connecting meanwhile,
      // so a program starting while an xdotool call of the test ends would
      // find no display.
      close(fds[0]);
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[32];
      const ssize_t got = read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;  // Xvfb exited, or is missing
      number.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    const auto end = number.find('\n');
    if (end == std::string::npos || end == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      error_ = "Xvfb did not start";
      return false;
    }
    pid_ = pid;
    // Built by insertion: assigning ":" first trips a false -Wrestrict in GCC 12.
    display_ = number.substr(0, end);
    display_.insert(display_.begin(), ':');
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
  }

  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
  std::string oldDisplay_;
  bool hadDisplay_ = false;
};

}  // namespace test
