#pragma once
// What an input's header says, read from the header's own bytes: whether
// libsndfile reads the stream whole from a pipe, and the field that states
// the length of its sound. Nothing else of the file (comments, tags, the
// sound itself) is looked at.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace auhost {

// A header's figure for the length of the sound, as it is written there;
// whether it is a size or a placeholder is for the reader to judge.
struct StatedLength {
  enum class Unit {
    none,    // no such field, or the input ends before the field does
    bytes,   // bytes of sound (WAV, RF64, W64, AU, CAF)
    frames,  // frames (AIFF's COMM, FLAC's STREAMINFO)
  };
  Unit unit = Unit::none;
  uint64_t value = 0;
  int bits = 32;  // the field's width: 32, or 64 (FLAC's 36 counted as 64)
};

struct InputHeader {
  // A container whose length field is read here (WAV, RIFX, RF64, W64, AIFF,
  // AIFC, AU, CAF, FLAC).
  bool known = false;
  bool flac = false;  // a native FLAC stream (an ID3v2 tag may come first)
  // Whether libsndfile reads the stream whole from a pipe, as it comes: a
  // WAV, AIFF, AU or W64 whose codec it reads that way, seen up to where
  // its sound begins, and Ogg. Not FLAC, MP3, CAF or RF64, nor a codec it
  // mishandles there (GSM 6.10, G.72x in AU, IMA ADPCM in W64), nor a header
  // it does not know.
  bool streams = false;
  StatedLength stated;
};

// Copies up to `size` bytes from `offset` of the input to `to`; answers how
// many it copied, fewer where the input (or what may be looked at) ends.
using ReadAt = std::function<std::size_t(uint64_t offset, std::size_t size, unsigned char* to)>;

// Reads the header through `read`, from the input's start up to where its
// sound begins.
InputHeader readInputHeader(const ReadAt& read);

// The header of the file open as `fd`, read where it is (pread), leaving the
// descriptor's offset as it was.
InputHeader readFileHeader(int fd);

}  // namespace auhost
