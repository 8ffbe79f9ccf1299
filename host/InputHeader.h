#pragma once
// What an input's header says, read from the header's own bytes: where its
// sound begins, whether libsndfile reads the stream from a pipe as it reads
// the file, and the fields that state the length of its sound. Nothing else
// of the file (comments, tags, the sound itself) is looked at.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace auhost {

// A figure for the length of the sound as the header writes it; whether it
// is a size or a placeholder is for the reader to judge.
struct StatedLength {
  bool stated = false;  // no such field, or the input ends before the field does
  uint64_t value = 0;
  int bits = 32;  // the field's width: 32, or 64 (FLAC's 36 counted as 64)
  bool operator==(const StatedLength&) const = default;
};

struct InputHeader {
  // A container whose header is read here (WAV, RIFX, RF64, W64, AIFF,
  // AIFC, AU, CAF, FLAC).
  bool known = false;
  bool flac = false;  // a native FLAC stream (an ID3v2 tag may come first)
  // Where the sound begins, in bytes from the input's start, once every byte
  // of the header up to there is present (not for FLAC).
  std::optional<uint64_t> soundAt;
  // The input ends inside the header, before its sound begins.
  bool endsInHeader = false;
  // Whether libsndfile reads the stream from a pipe as it reads the file: a
  // WAV (not RF64), W64, AIFF or AU whose every frame takes the same bytes
  // (PCM, float, A-law, u-law), seen up to where its sound begins, which is
  // where libsndfile looks for it there (an AIFF's SSND offset 0). A codec
  // whose frames vary in size reads past the end of a cut stream, and an
  // offset's bytes would be read as sound.
  bool streams = false;
  StatedLength frames;  // the frame count stated: AIFF's COMM, FLAC's STREAMINFO
  StatedLength bytes;   // the bytes of sound stated: the data size, AIFF's SSND size
  bool operator==(const InputHeader&) const = default;
};

// Copies up to `size` bytes from `offset` of the input to `to`; answers how
// many it copied, fewer where the input (or what may be looked at) ends.
using ReadAt = std::function<std::size_t(uint64_t offset, std::size_t size, unsigned char* to)>;

// Reads the header through `read`, from the input's start up to where its
// sound begins.
InputHeader readInputHeader(const ReadAt& read);

// The header of the file open as `fd` whose input begins at `base`, read
// where it is (pread), leaving the descriptor's offset as it was.
InputHeader readFileHeader(int fd, off_t base = 0);

// The most bytes of a stream's start held to read its header: 1 MiB. A
// stream whose sound does not begin within them is not streamed.
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;

// Reads up to `size` bytes of a stream into `to` as read(2) does: how many
// (fewer than asked whenever the stream gives fewer), 0 at its end, -1 with
// errno set when reading fails.
using ReadSome = std::function<ssize_t(void* to, std::size_t size)>;

// A stream's start, read in whatever pieces the stream gives, as far as its
// header goes (up to kMaxHeaderBytes).
struct StreamStart {
  InputHeader header;
  std::string bytes;   // every byte read, in order: the stream's first bytes
  bool ended = false;  // the stream's end was met, or a read failed: nothing more is read
  int error = 0;       // the system's reason a read failed, or 0
};
StreamStart readStreamStart(const ReadSome& read);

}  // namespace auhost
