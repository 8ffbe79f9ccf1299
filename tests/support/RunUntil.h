#pragma once
// The main run loop turned, for tests of real windows, until what they wait
// for has happened.

#include "platform/ui/RunLoop.h"

namespace test {

// Runs the main loop (on the system clock) until `done` answers true or
// `seconds` pass; answers `done()`.
template <class Done>
bool runUntil(Done done, double seconds = 5) {
  ui::RunLoop& loop = ui::RunLoop::main();
  const double deadline = loop.now() + seconds;
  while (!done() && loop.now() < deadline) loop.runOnce(0.02);
  return done();
}

}  // namespace test
