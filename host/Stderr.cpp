#include "host/Stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace auhost {
namespace {

std::mutex mutingMutex;
int mutings = 0;  // guarded by mutingMutex

}  // namespace

int standardErrorFd() {
  // Taken before standard error is first muted: every muting asks for it.
  static const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  return fd;
}

StderrMuted::StderrMuted() {
  if (standardErrorFd() < 0) return;
  const std::lock_guard lock(mutingMutex);
  if (mutings == 0) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    std::fflush(stderr);
    const bool muted = ::dup2(null, STDERR_FILENO) >= 0;
    ::close(null);
    if (!muted) return;
  }
  ++mutings;
  counted_ = true;
}

StderrMuted::~StderrMuted() {
  if (!counted_) return;
  const std::lock_guard lock(mutingMutex);
  if (--mutings > 0) return;
  std::fflush(stderr);
  ::dup2(standardErrorFd(), STDERR_FILENO);
}

}  // namespace auhost
