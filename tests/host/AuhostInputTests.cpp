// What auhost reads: the length an input's header states, and standard
// input of every kind.

#include "tests/host/AuhostFixture.h"

using namespace auhost_test;

namespace {}  // namespace
