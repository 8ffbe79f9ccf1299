#include "host/EndingSignals.h"

#include <limits.h>
#include <pthread.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace auhost {
namespace {

// The temporary file that an ending signal removes before the process ends:
// a name in a folder. The handler only reads these; they are written while
// the signals are blocked.
std::array<char, NAME_MAX + 1> pendingName{};
int pendingFolder = -1;
std::atomic<bool> hasPendingPath{false};  // lock-free: safe in a handler
std::array<struct sigaction, NSIG> previousActions{};
std::array<bool, NSIG> actionTaken{};  // the action of this signal is ours

extern "C" void removePendingAndEnd(int signal) {
  // The action stays this handler until the file is gone: a second signal
  // meanwhile, even one the kernel takes while this one is being delivered,
  // waits (the handler's mask holds every ending signal) rather than ending
  // the process with the file still there.
  if (hasPendingPath.load(std::memory_order_acquire))
    ::unlinkat(pendingFolder, pendingName.data(), 0);
  // Then the usual action, and the signal again: let through alone, it ends
  // the process with the usual status.
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  ::sigaction(signal, &usual, nullptr);
  ::raise(signal);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
}

// Every signal isEndingSignal() names.
sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s = 1; s < NSIG; ++s)
    if (isEndingSignal(s)) sigaddset(&set, s);
  return set;
}

}  // namespace

bool isEndingSignal(int s) {
  switch (s) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGABRT:
    case SIGUSR1:
    case SIGUSR2:
    case SIGPIPE:
    case SIGALRM:
    case SIGTERM:
    case SIGXCPU:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
#ifdef SIGPWR
    case SIGPWR:
#endif
      return true;
    default:
      return s >= SIGRTMIN && s <= SIGRTMAX;
  }
}

EndingSignalsBlocked::EndingSignalsBlocked() {
  const sigset_t set = endingSignals();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void registerPending(int folderFd, const std::string& name) {
  if (name.size() >= pendingName.size()) return;
  std::memcpy(pendingName.data(), name.c_str(), name.size() + 1);
  pendingFolder = folderFd;
  hasPendingPath.store(true, std::memory_order_release);
  for (int s = 1; s < NSIG; ++s) {
    if (!isEndingSignal(s)) continue;
    if (sigaction(s, nullptr, &previousActions[s]) != 0) continue;
    if ((previousActions[s].sa_flags & SA_SIGINFO) || previousActions[s].sa_handler != SIG_DFL)
      continue;
    struct sigaction action {};
    action.sa_mask = endingSignals();
    action.sa_handler = removePendingAndEnd;
    actionTaken[s] = sigaction(s, &action, nullptr) == 0;
  }
}

SignalIgnored::SignalIgnored(int s) : signal_(s) {
  if (::sigaction(signal_, nullptr, &previous_) != 0 || previous_.sa_handler != SIG_DFL ||
      (previous_.sa_flags & SA_SIGINFO))
    return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  taken_ = ::sigaction(signal_, &ignore, nullptr) == 0;
}

SignalIgnored::~SignalIgnored() {
  if (taken_) ::sigaction(signal_, &previous_, nullptr);
}

void unregisterPending() {
  if (!hasPendingPath.load(std::memory_order_relaxed)) return;
  hasPendingPath.store(false, std::memory_order_relaxed);
  for (int s = 1; s < NSIG; ++s) {
    if (!actionTaken[s]) continue;
    sigaction(s, &previousActions[s], nullptr);
    actionTaken[s] = false;
  }
}

}  // namespace auhost
