#pragma once
// The signals that end auhost from outside, and the one temporary file they
// remove first: a file being written is registered while it exists, so that
// Ctrl-C, kill and the like leave nothing behind.

#include <signal.h>

#include <string>

namespace auhost {

// Whether signal `s` ends the process by default, and comes from outside the
// program rather than reporting a fault of its own (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGTRAP and SIGSYS are left as they come, for a debugger or a
// sanitizer). SIGXFSZ is not among them: it is ignored while an output is
// written, so that a write past the file-size limit fails with EFBIG.
bool isEndingSignal(int s);

// Blocks the ending signals on the calling thread for its lifetime, so that a
// temporary file and its registration appear and go together. A thread
// started meanwhile keeps them blocked for good, so they always reach the
// thread that registers.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked();
  ~EndingSignalsBlocked();
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Call with the ending signals blocked. From here on an ending signal removes
// the file `name` in the folder open as `folderFd` (which stays open until
// unregisterPending()) and then ends the process as it would have. Only signals with their
// default action are taken over: one the process was started ignoring
// (nohup), or that something else handles, keeps its action.
void registerPending(int folderFd, const std::string& name);

// Call with the ending signals blocked. Gives the signals back their actions.
void unregisterPending();

// [main thread] Signal `s` ignored for its lifetime, if it had its default
// action, while a file is written: SIGXFSZ, so that a write past the
// file-size limit fails with EFBIG instead of ending auhost; SIGPIPE, so that
// a reader gone shows as EPIPE, whichever thread writes.
class SignalIgnored {
 public:
  explicit SignalIgnored(int s);
  ~SignalIgnored();
  SignalIgnored(const SignalIgnored&) = delete;
  SignalIgnored& operator=(const SignalIgnored&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
  bool taken_ = false;
};

}  // namespace auhost
