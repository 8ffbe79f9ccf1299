#include "host/PipedInput.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/Descriptor.h"
#include "host/EndingSignals.h"

namespace auhost {
namespace {

// read(2) that waits for data when the descriptor is set not to (O_NONBLOCK,
// which a program sharing the pipe may have left on it): never fails with
// EAGAIN.
ssize_t readWaiting(int fd, void* to, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, to, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return -1;
  }
}

// Writes all of `size` bytes; false with errno set when it cannot.
bool writeAll(int fd, const char* from, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, from + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The start of a stream, read as far as its header is looked at, up to
// kMaxHeaderBytes.
class Start {
 public:
  explicit Start(int fd) : fd_(fd) {}
  std::size_t copy(uint64_t offset, std::size_t size, unsigned char* to) {
    const uint64_t end = std::min<uint64_t>(offset + size, kMaxHeaderBytes);
    while (!ended_ && bytes_.size() < end) {
      char buffer[1 << 16];
      const ssize_t n = readWaiting(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        error_ = n < 0 ? errno : 0;
        ended_ = true;
        break;
      }
      bytes_.append(buffer, static_cast<std::size_t>(n));
    }
    if (offset >= std::min<uint64_t>(bytes_.size(), end)) return 0;
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(end, bytes_.size()) - offset);
    std::memcpy(to, bytes_.data() + offset, n);
    return n;
  }
  int error() const { return error_; }
  std::string take() { return std::move(bytes_); }

 private:
  int fd_;
  std::string bytes_;
  bool ended_ = false;
  int error_ = 0;  // the system's reason it could not be read
};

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

// Copies `start` and then all the stream gives into a temporary file;
// answers it, at its start.
int spool(int fd, const std::string& start, const std::string& name) {
  std::string folder;
  Descriptor out(temporaryFile(&folder));
  const auto fail = [&](int error) {
    throw std::runtime_error("cannot read " + name + ": cannot keep it in a temporary file in " +
                             folder + " (" + std::strerror(error) + ")");
  };
  if (out.get() < 0) fail(errno);
  const SignalIgnored fileSize(SIGXFSZ);
  uint64_t total = 0;
  const auto keep = [&](const char* bytes, std::size_t size) {
    total += size;
    if (total > kMaxSpooledBytes)
      throw std::runtime_error(name + " is longer than " + std::to_string(kMaxSpooledBytes) +
                               " bytes, the most auhost keeps in a temporary file of a stream " +
                               "that libsndfile cannot read from a pipe");
    if (!writeAll(out.get(), bytes, size)) fail(errno);
  };
  keep(start.data(), start.size());
  std::vector<char> buffer(std::size_t{1} << 16);
  for (;;) {
    const ssize_t n = readWaiting(fd, buffer.data(), buffer.size());
    if (n < 0) throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
    if (n == 0) break;
    keep(buffer.data(), static_cast<std::size_t>(n));
  }
  if (::lseek(out.get(), 0, SEEK_SET) != 0) fail(errno);
  return out.release();
}

// A pipe that a thread of its own fills with `start` and then all the
// stream `fd` gives, until it ends or libsndfile closes the pipe's other end;
// answers that end, to read.
int feed(int fd, std::string start, const std::string& name,
         const std::shared_ptr<PipeFeed>& state) {
  Descriptor source(fd);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
  Descriptor in(ends[0]), out(ends[1]);
  try {
    // The thread keeps the ending signals blocked, so they reach the main
    // thread; SIGPIPE among them, so a reader gone shows as EPIPE.
    const EndingSignalsBlocked blocked;
    std::thread([state, from = source.get(), to = out.get(), start = std::move(start)] {
      const Descriptor closesFrom(from), closesTo(to);
      if (!writeAll(to, start.data(), start.size())) return;
      std::vector<char> buffer(std::size_t{1} << 16);
      for (;;) {
        const ssize_t n = readWaiting(from, buffer.data(), buffer.size());
        if (n < 0) state->fail(errno);
        if (n <= 0 || !writeAll(to, buffer.data(), static_cast<std::size_t>(n))) return;
      }
    }).detach();
  } catch (const std::system_error& e) {
    throw std::runtime_error("cannot read " + name + ": " + e.what());
  }
  source.release();
  out.release();
  return in.release();
}

}  // namespace

std::string PipeFeed::error() const {
  const int error = error_.load(std::memory_order_acquire);
  return error == 0 ? std::string() : std::strerror(error);
}

PipedInput readPiped(int fd, const std::string& name) {
  Descriptor stream(fd);
  Start start(stream.get());
  PipedInput piped;
  piped.header = readInputHeader([&start](uint64_t offset, std::size_t size, unsigned char* to) {
    return start.copy(offset, size, to);
  });
  if (start.error() != 0)
    throw std::runtime_error("cannot read " + name + ": " + std::strerror(start.error()));
  if (piped.header.streams) {
    auto state = std::make_shared<PipeFeed>();
    piped.fd = feed(stream.release(), start.take(), name, state);
    piped.feed = std::move(state);
    return piped;
  }
  piped.fd = spool(stream.get(), start.take(), name);
  piped.kept = true;
  piped.header = readFileHeader(piped.fd);
  return piped;
}

}  // namespace auhost
