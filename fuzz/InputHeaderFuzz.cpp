// The reader of an input's header over arbitrary bytes, as a file or a pipe
// may hold them.
//
// Checks: it reads only through the reader it is given, into memory it
// owns (AddressSanitizer watches the copies); a stated length comes only
// with a container it knows; a stream that libsndfile may read from a pipe
// is one it knows, or Ogg.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "host/InputHeader.h"

namespace {

auhost::InputHeader read(const uint8_t* data, std::size_t size) {
  return auhost::readInputHeader([&](uint64_t offset, std::size_t wanted, unsigned char* to) {
    require(to != nullptr || wanted == 0, "a read into nowhere");
    if (offset >= size) return std::size_t{0};
    const std::size_t n = std::min(wanted, static_cast<std::size_t>(size - offset));
    std::memcpy(to, data + offset, n);
    return n;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const auhost::InputHeader whole = read(data, size);
  require(whole.stated.unit == auhost::StatedLength::Unit::none || whole.known,
          "a stated length without a known container");
  require(!whole.flac || whole.known, "a FLAC not known");
  const bool ogg = size >= 4 && std::memcmp(data, "OggS", 4) == 0;
  require(!whole.streams || whole.known || ogg, "an unknown stream read from a pipe");
  return 0;
}
