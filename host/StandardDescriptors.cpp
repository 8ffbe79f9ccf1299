#include "host/StandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace auhost {
namespace {

bool closed[3] = {false, false, false};

}  // namespace

void holdStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed[fd] = true;
    // The lowest free descriptor, `fd` itself: the lower ones are open by now.
    const int null = ::open("/dev/null", O_RDWR);
    if (null > fd) ::close(null);
  }
}

bool closedAtStart(int fd) {
  return fd >= 0 && fd <= 2 && closed[fd];
}

}  // namespace auhost
