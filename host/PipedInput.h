#pragma once
// Pipes as inputs. libsndfile reads some formats from a pipe as they come and
// mishandles others there: a FLAC stream loses sync, the MPEG decoder reads
// out of its buffer's bounds, a CAF gives no frames and an RF64 loses its
// last ones. Those are kept in a temporary file first and read from there.

#include <cstdint>
#include <string>

namespace auhost {

// The most bytes of a pipe kept in a temporary file: 1 GiB, over an hour of
// FLAC or MP3.
inline constexpr uint64_t kMaxSpooledBytes = uint64_t{1} << 30;

// `fd`: a pipe (or FIFO) opened for reading, which this takes over; `name`
// names it in messages. Answers a descriptor for libsndfile to read: the pipe
// itself when its first bytes (looked at without taking them) name a format
// libsndfile reads from a pipe whole (WAV, AIFF, AU, W64, Ogg); otherwise an
// unlinked temporary file in $TMPDIR (or /tmp) holding all the pipe gave, at
// its start. Throws std::runtime_error with a one-line reason: the system's
// when the temporary file cannot be made or written (a full disk), or the
// pipe gives more than kMaxSpooledBytes.
int streamablePipe(int fd, const std::string& name);

}  // namespace auhost
