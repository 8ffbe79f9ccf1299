#pragma once
// Standard input, output and error as auhost found them when it started.

namespace auhost {

// [main thread, first thing] Puts /dev/null on each standard descriptor that
// is closed, so that no file auhost opens later takes its number (whatever a
// library prints there would land in that file), and remembers which were.
void holdStandardDescriptors();

// Whether standard descriptor `fd` (0, 1 or 2) was closed at start: reading
// or writing it is then an error (EBADF), as it would have been.
bool closedAtStart(int fd);

}  // namespace auhost
