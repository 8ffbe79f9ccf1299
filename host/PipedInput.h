#pragma once
// Inputs that are no regular file: a pipe, a FIFO, a socket, a terminal.
// auhost reads such a stream itself, so that it never fails on one left not
// to wait (O_NONBLOCK: it waits with poll()), never reads past an end it has
// met (a terminal's Ctrl-D), and keeps the header's bytes as they pass. Only
// a stream libsndfile reads from a pipe as it reads the file
// (InputHeader::streams) is passed on as it comes; any other is kept in a
// temporary file first and read from there, as a file.

#include <cstdint>
#include <memory>
#include <string>

#include "host/InputHeader.h"
#include "host/ReadFailure.h"

namespace auhost {

// The most bytes of a stream kept in a temporary file: 1 GiB, over an hour
// of FLAC or MP3.
inline constexpr uint64_t kMaxSpooledBytes = uint64_t{1} << 30;

struct PipedInput {
  int fd = -1;         // for libsndfile to read: auhost's pipe, or the temporary file
  bool kept = false;   // the temporary file, a regular file
  InputHeader header;  // the header of the stream passed on as it comes
  // What stopped the thread that fills auhost's pipe; null for the temporary file.
  std::shared_ptr<const ReadFailure> feed;
};

// `fd`: a stream opened for reading, which this takes over; `name` names it
// in messages. Reads the stream's start, as far as its header goes. A stream
// whose header streams is passed on, the start first, through a pipe that a
// thread of its own fills as libsndfile reads; any other is copied whole into
// an unlinked temporary file in $TMPDIR (or /tmp), at its start. Throws
// std::runtime_error with a one-line reason: the system's when the stream
// cannot be read, or the temporary file cannot be made or written (a full
// disk, the file-size limit: EFBIG), or when the stream gives more than
// kMaxSpooledBytes.
PipedInput readPiped(int fd, const std::string& name);

}  // namespace auhost
