#include "host/PipedInput.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace auhost {
namespace {

// Closes a descriptor when it goes out of scope, unless released.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Enough bytes to tell the formats libsndfile streams apart.
constexpr std::size_t kSniffed = 12;

// The first `bytes` bytes the pipe holds (fewer if it ends sooner), copied
// with tee(2), which leaves them in the pipe for whoever reads it; *ok is
// false when `fd` is no pipe tee can copy from.
std::string peek(int fd, std::size_t bytes, bool* ok) {
  int copy[2];
  *ok = ::pipe2(copy, O_CLOEXEC) == 0;
  if (!*ok) return {};
  const Descriptor from(copy[0]), to(copy[1]);
  std::string first;
  for (;;) {
    const ssize_t n = ::tee(fd, to.get(), bytes, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *ok = false;
      return {};
    }
    first.assign(static_cast<std::size_t>(n), '\0');
    for (std::size_t got = 0; got < first.size();) {
      const ssize_t r = ::read(from.get(), first.data() + got, first.size() - got);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (first.size() >= bytes || n == 0) return first;
    // Part of the start is there: wait for the rest unless the writer is gone.
    pollfd status{fd, POLLIN, 0};
    if (::poll(&status, 1, 0) > 0 && (status.revents & POLLHUP)) return first;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Whether libsndfile reads a stream that begins with `first` from a pipe
// whole: WAV (RIFF or RIFX), AIFF, AU, W64 and Ogg.
bool streams(std::string_view first) {
  const auto at = [&first](std::size_t offset, std::string_view magic) {
    return first.size() >= offset + magic.size() && first.substr(offset, magic.size()) == magic;
  };
  return ((at(0, "RIFF") || at(0, "RIFX")) && at(8, "WAVE")) ||
         (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) || at(0, ".snd") || at(0, "dns.") ||
         at(0, "riff") || at(0, "OggS");
}

// An unlinked temporary file in $TMPDIR or /tmp, open for reading and writing.
int temporaryFile(std::string* folder) {
  const char* tmp = std::getenv("TMPDIR");
  *folder = tmp && *tmp ? tmp : "/tmp";
  int fd = ::open(folder->c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without O_TMPFILE: a named file, unlinked at once.
  std::string name = *folder + "/auhost-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// Copies all the pipe gives into a temporary file; answers it, at its start.
int spool(int fd, const std::string& name) {
  std::string folder;
  Descriptor out(temporaryFile(&folder));
  const auto fail = [&](int error) {
    throw std::runtime_error("cannot read " + name + ": cannot keep it in a temporary file in " +
                             folder + " (" + std::strerror(error) + ")");
  };
  if (out.get() < 0) fail(errno);
  std::vector<char> buffer(std::size_t{1} << 16);
  uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > kMaxSpooledBytes)
      throw std::runtime_error(name + " is longer than " + std::to_string(kMaxSpooledBytes) +
                               " bytes, the most auhost keeps in a temporary file of a stream " +
                               "that libsndfile cannot read from a pipe");
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) fail(errno);
      done += w;
    }
  }
  if (::lseek(out.get(), 0, SEEK_SET) != 0) fail(errno);
  return out.release();
}

}  // namespace

int streamablePipe(int fd, const std::string& name) {
  Descriptor pipe(fd);
  bool isPipe = false;
  const std::string first = peek(pipe.get(), kSniffed, &isPipe);
  // A socket or device tee cannot copy from is left to libsndfile as it is.
  if (!isPipe || streams(first)) return pipe.release();
  return spool(pipe.get(), name);
}

}  // namespace auhost
