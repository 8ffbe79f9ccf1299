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

// Copies `start` and then, unless it ended there, all the stream gives into
// a temporary file; answers it, at its start.
int spool(int fd, const StreamStart& start, const std::string& name) {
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
  keep(start.bytes.data(), start.bytes.size());
  std::vector<char> buffer(std::size_t{1} << 16);
  while (!start.ended) {
    const ssize_t n = readWaiting(fd, buffer.data(), buffer.size());
    if (n < 0) throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
    if (n == 0) break;
    keep(buffer.data(), static_cast<std::size_t>(n));
  }
  if (::lseek(out.get(), 0, SEEK_SET) != 0) fail(errno);
  return out.release();
}

// A pipe that a thread of its own fills with `start` and then, unless it
// ended there, all the stream `fd` gives, until it ends or libsndfile closes
// the pipe's other end; answers that end, to read.
int feed(int fd, StreamStart start, const std::string& name,
         const std::shared_ptr<ReadFailure>& state) {
  Descriptor source(fd);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
  Descriptor in(ends[0]), out(ends[1]);
  try {
    // The thread keeps the ending signals blocked, so they reach the main
    // thread; SIGPIPE among them, so a reader gone shows as EPIPE.
    const EndingSignalsBlocked blocked;
    std::thread([state, from = source.get(), to = out.get(), bytes = std::move(start.bytes),
                 ended = start.ended] {
      const Descriptor closesFrom(from), closesTo(to);
      if (!writeAll(to, bytes.data(), bytes.size()) || ended) return;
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

PipedInput readPiped(int fd, const std::string& name) {
  Descriptor stream(fd);
  StreamStart start = readStreamStart(
      [&stream](void* to, std::size_t size) { return readWaiting(stream.get(), to, size); });
  if (start.error != 0)
    throw std::runtime_error("cannot read " + name + ": " + std::strerror(start.error));
  PipedInput piped;
  if (start.header.streams) {
    auto state = std::make_shared<ReadFailure>();
    piped.header = start.header;
    piped.fd = feed(stream.release(), std::move(start), name, state);
    piped.feed = std::move(state);
    return piped;
  }
  piped.fd = spool(stream.get(), start, name);
  piped.kept = true;
  return piped;
}

}  // namespace auhost
