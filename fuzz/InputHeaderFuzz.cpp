// The reader of an input's header over arbitrary bytes, as a file or a pipe
// may hold them.
//
// Checks: a stream that gives its bytes in pieces of any size (as a pipe
// does) gives the header the bytes give all at once, or, where a read fails
// part way, the header of the bytes read until then; the bytes kept of its
// start are its first bytes, every one of them once its end was met; a
// stream to be passed on as it comes holds its header up to where its sound
// begins. AddressSanitizer watches every copy.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "host/InputHeader.h"

namespace {

auhost::InputHeader readWhole(const uint8_t* data, std::size_t size) {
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
  // The pieces' sizes, from 1 to 97 bytes, follow the bytes themselves; the
  // first byte's top bit makes the read after as many pieces as its low bits
  // say fail.
  const bool fails = size > 0 && (data[0] & 0x80) != 0;
  const std::size_t failAt = size > 0 ? data[0] & 0x0F : 0;
  std::size_t given = 0, pieces = 0;
  const auhost::StreamStart start = auhost::readStreamStart([&](void* to, std::size_t wanted) {
    require(wanted > 0, "a read of nothing");
    if (fails && pieces == failAt) {
      errno = EIO;
      return ssize_t{-1};
    }
    if (given == size) return ssize_t{0};
    const std::size_t piece = std::min<std::size_t>(
        {wanted, size - given, 1 + std::size_t{data[(given + pieces) % size]} % 97});
    std::memcpy(to, data + given, piece);
    given += piece;
    ++pieces;
    return static_cast<ssize_t>(piece);
  });
  require(start.bytes.size() == given, "bytes read but not kept");
  require(std::memcmp(start.bytes.data(), data, given) == 0, "the start kept is not the stream's");
  require(start.error == (fails && pieces == failAt && start.ended ? EIO : 0),
          "a failed read's reason lost");
  require(!start.ended || start.error != 0 || given == size, "an end met before the stream's");
  if (start.error == 0 && size <= auhost::kMaxHeaderBytes)
    require(start.header == readWhole(data, size), "a header read in pieces differs");
  if (start.error != 0)
    require(start.header == readWhole(data, given), "a header read up to a failure differs");
  require(!start.header.streams ||
              (start.header.soundAt && *start.header.soundAt <= start.bytes.size()),
          "a stream passed on before its header is held");
  return 0;
}
