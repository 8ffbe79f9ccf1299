#pragma once
// Standard error kept off the terminal while libraries that print there
// themselves are at work (a decoder's notes, sound and display libraries
// probing for devices); auhost reports what matters in its own line.

namespace auhost {

// [any thread] Standard error as the process had it first, before any
// muting; -1 when there was none. A message that must reach the terminal
// while standard error may be muted goes here.
int standardErrorFd();

// [any thread] While any StderrMuted exists, on any thread, the process's
// standard error goes to /dev/null; it comes back when the last one ends.
class StderrMuted {
 public:
  StderrMuted();
  ~StderrMuted();
  StderrMuted(const StderrMuted&) = delete;
  StderrMuted& operator=(const StderrMuted&) = delete;

 private:
  bool counted_ = false;
};

}  // namespace auhost
