#pragma once
// A private X display for real-window tests: starts Xvfb on a free display
// number, points DISPLAY at it for the test's lifetime, and stops it after.
// Also runs xdotool against that display.
//
//   test::Xvfb x;                       // or test::Xvfb x(1280, 800);
//   if (!x.ok()) GTEST_SKIP() << x.error();
//   x.xdotool("mousemove 100 100 mousedown 1");
//
// Header-only; POSIX.

#include <signal.h>
#include <sys/stat.h>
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
    for (int n = 90 + static_cast<int>(getpid() % 400); n < 1000; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      struct stat st;
      if (stat(lock.c_str(), &st) == 0 || stat(sock.c_str(), &st) == 0) continue;
      if (start(n, width, height)) return;
    }
    error_ = "no free display for Xvfb";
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

  // The id of the first window whose name matches, or "" (polls a while).
  std::string findWindow(const std::string& name) const {
    for (int i = 0; i < 100; ++i) {
      std::string id = output("xdotool search --name '" + name + "'");
      const auto end = id.find('\n');
      if (end != std::string::npos) id.resize(end);
      if (!id.empty()) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

 private:
  bool start(int n, int width, int height) {
    const std::string display = ":" + std::to_string(n);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t pid = fork();
    if (pid < 0) {
      error_ = "fork failed";
      return false;
    }
    if (pid == 0) {
      // Quiet child; -nolisten tcp keeps it local.
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
    for (int i = 0; i < 250; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        error_ = "Xvfb exited";
        return false;  // display taken meanwhile, or Xvfb missing
      }
      struct stat st;
      if (stat(sock.c_str(), &st) == 0) {
        pid_ = pid;
        display_ = display;
        setenv("DISPLAY", display_.c_str(), 1);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    error_ = "Xvfb did not start";
    return false;
  }

  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
  std::string oldDisplay_;
  bool hadDisplay_ = false;
};

}  // namespace test
