#pragma once
// Inputs that are no regular file: a pipe, a FIFO, a socket, a terminal.
// auhost reads such a stream itself, so that it never fails on one left not
// to wait (O_NONBLOCK: it waits with poll()) and keeps the header's bytes as
// they pass. libsndfile reads some formats from a pipe as they come and
// mishandles others there: a FLAC stream loses sync, the MPEG decoder reads
// out of its buffer's bounds, a CAF gives no frames, an RF64 loses its last
// ones, a GSM 6.10 WAV fails. Those are kept in a temporary file first and
// read from there.

#include <cstdint>
#include <atomic>
#include <memory>
#include <string>

#include "host/InputHeader.h"

namespace auhost {

// The most bytes of a stream kept in a temporary file: 1 GiB, over an hour
// of FLAC or MP3.
inline constexpr uint64_t kMaxSpooledBytes = uint64_t{1} << 30;

// The most bytes of a stream's start held to read its header: 1 MiB. A
// stream whose sound does not begin within them is kept in a temporary file.
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;

// The thread that passes a stream on to libsndfile through a pipe of
// auhost's own, and what stopped it.
class PipeFeed {
 public:
  // [any thread] The system's reason the stream failed to read, once it has
  // (the pipe then ends); "" until then, and for good when it did not.
  std::string error() const;
  // [feeding thread] Keeps the reason, an errno value, before the pipe ends.
  void fail(int error) { error_.store(error, std::memory_order_release); }

 private:
  std::atomic<int> error_{0};  // written by the feeding thread, read by any
};

struct PipedInput {
  int fd = -1;        // for libsndfile to read: auhost's pipe, or the temporary file
  bool kept = false;  // the temporary file, a regular file
  InputHeader header;
  std::shared_ptr<const PipeFeed> feed;  // the pipe's; null for the temporary file
};

// `fd`: a stream opened for reading, which this takes over; `name` names it
// in messages. Reads the stream's start, as far as its header goes. A format
// libsndfile reads from a pipe whole (InputHeader::streams) is passed on, the
// start first, through a pipe that a thread of its own fills as libsndfile
// reads; any other is copied whole into an unlinked temporary file in
// $TMPDIR (or /tmp), read from its start. Throws std::runtime_error with a
// one-line reason: the system's when the stream cannot be read, or the
// temporary file cannot be made or written (a full disk, the file-size
// limit: EFBIG), or when the stream gives more than kMaxSpooledBytes.
PipedInput readPiped(int fd, const std::string& name);

}  // namespace auhost
