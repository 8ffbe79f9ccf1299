// What auhost writes: outputs, the links and folders on the way to them,
// standard output, and the names in its messages.

#include "tests/host/AuhostFixture.h"

using namespace auhost_test;

namespace {}  // namespace
