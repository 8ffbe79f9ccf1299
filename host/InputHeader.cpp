#include "host/InputHeader.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string_view>

namespace auhost {
namespace {

// A header's chunks are walked up to this many, however small: a damaged
// or hostile file never keeps the walk going.
constexpr int kMaxChunks = 4096;

uint64_t number(const unsigned char* bytes, int size, bool big) {
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v |= uint64_t{bytes[big ? size - 1 - i : i]} << (8 * i);
  return v;
}

bool same(const unsigned char* bytes, std::string_view text) {
  return std::memcmp(bytes, text.data(), text.size()) == 0;
}

// Reads fields of a header through a ReadAt; a field the input ends in
// reads as missing, and the input is then known to end there.
class Fields {
 public:
  explicit Fields(const ReadAt& read) : read_(read) {}
  // Whether all `size` bytes at `offset` are there, copied to `to`.
  bool get(uint64_t offset, std::size_t size, unsigned char* to) const {
    if (read_(offset, size, to) == size) return true;
    ranOut_ = true;
    return false;
  }
  // Whether the input ended where a field was looked for.
  bool ranOut() const { return ranOut_; }

 private:
  const ReadAt& read_;
  mutable bool ranOut_ = false;
};

bool isAnyOf(uint64_t v, std::initializer_list<uint64_t> values) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

// A header walked as far as it goes: ending before its sound begins, with
// the input's end met on the way, it is cut inside.
InputHeader finished(InputHeader h, const Fields& fields) {
  h.endsInHeader = !h.soundAt && fields.ranOut();
  return h;
}

// WAV's format tags (and W64's) whose every frame takes the same bytes:
// PCM, IEEE float, A-law, u-law. A WAVE_FORMAT_EXTENSIBLE names its codec in
// the first two bytes of its subformat.
bool fixedFrames(uint64_t tag) {
  return isAnyOf(tag, {0x0001, 0x0003, 0x0006, 0x0007});
}

// A WAV in RIFF (little-endian), RIFX (big-endian) or RF64/BW64: chunks of
// a four-letter name and a 32-bit size, padded to an even length. The
// length is the `data` chunk's size; an RF64's data size of 0xFFFFFFFF
// points to the 64-bit one in its `ds64` chunk. libsndfile loses an RF64's
// last frames from a pipe.
InputHeader riff(const Fields& fields, bool big, bool rf64) {
  InputHeader h;
  h.known = true;
  bool fixed = false;
  std::optional<uint64_t> ds64Data;
  uint64_t at = 12;
  for (int i = 0; i < kMaxChunks; ++i) {
    unsigned char chunk[8];
    if (!fields.get(at, 8, chunk)) break;
    const uint64_t size = number(chunk + 4, 4, big);
    if (same(chunk, "data")) {
      if (rf64 && size == 0xFFFFFFFF) {
        if (ds64Data) h.bytes = {true, *ds64Data, 64};
      } else {
        h.bytes = {true, size, 32};
      }
      h.soundAt = at + 8;
      h.streams = fixed && !rf64;
      break;
    }
    if (same(chunk, "fmt ")) {
      unsigned char format[26];
      if (size >= 2 && fields.get(at + 8, 2, format)) {
        uint64_t tag = number(format, 2, big);
        if (tag == 0xFFFE && size >= 26 && fields.get(at + 8, 26, format))
          tag = number(format + 24, 2, big);
        fixed = fixedFrames(tag);
      }
    } else if (rf64 && same(chunk, "ds64")) {
      unsigned char sizes[16];
      if (size >= 16 && fields.get(at + 8, 16, sizes)) ds64Data = number(sizes + 8, 8, false);
    }
    at += 8 + size + (size & 1);
  }
  return finished(h, fields);
}

// Sony Wave64: 16-byte GUIDs for names, 64-bit sizes that count the chunk's
// own 24-byte header, each chunk padded to a multiple of 8 bytes. The
// length comes from the `data` chunk's size as written, unpadded.
constexpr std::array<unsigned char, 16> kW64Riff = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                                    0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr std::array<unsigned char, 12> kW64GuidTail = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1,
                                                        0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

bool isW64Guid(const unsigned char* guid, std::string_view name) {
  return same(guid, name) && std::memcmp(guid + 4, kW64GuidTail.data(), kW64GuidTail.size()) == 0;
}

InputHeader w64(const Fields& fields) {
  InputHeader h;
  h.known = true;
  bool fixed = false;
  uint64_t at = 40;
  for (int i = 0; i < kMaxChunks; ++i) {
    unsigned char chunk[24];
    if (!fields.get(at, 24, chunk)) break;  // a size cut off states nothing
    const uint64_t size = number(chunk + 16, 8, false);
    if (size < 24) break;
    if (isW64Guid(chunk, "data")) {
      h.bytes = {true, size - 24, 64};
      h.soundAt = at + 24;
      h.streams = fixed;
      break;
    }
    if (isW64Guid(chunk, "fmt ")) {
      unsigned char format[26];
      if (size >= 26 && fields.get(at + 24, 2, format)) {
        uint64_t tag = number(format, 2, false);
        if (tag == 0xFFFE && size >= 24 + 26 && fields.get(at + 24, 26, format))
          tag = number(format + 24, 2, false);
        fixed = fixedFrames(tag);
      }
    }
    if (size > UINT64_MAX - 7 - at) break;
    at += (size + 7) & ~uint64_t{7};
  }
  return finished(h, fields);
}

// AIFF and AIFC: big-endian chunks, padded to an even length. The length is
// the frame count of the `COMM` chunk, which comes before the sound in a
// stream, and the size of the `SSND` chunk, whose sound begins after an
// offset and a block size (and the offset's bytes). An AIFC names its codec
// in its COMM chunk.
InputHeader aiff(const Fields& fields, bool aifc) {
  InputHeader h;
  h.known = true;
  std::optional<bool> fixed;  // once COMM is read
  uint64_t at = 12;
  for (int i = 0; i < kMaxChunks; ++i) {
    unsigned char chunk[8];
    if (!fields.get(at, 8, chunk)) break;
    const uint64_t size = number(chunk + 4, 4, true);
    if (same(chunk, "SSND")) {
      unsigned char ssnd[8];
      if (!fixed || !fields.get(at + 8, 8, ssnd)) break;  // the sound before COMM is not looked at
      const uint64_t offset = number(ssnd, 4, true);
      if (size >= 8 + offset) h.bytes = {true, size - 8 - offset, 32};
      const uint64_t soundAt = at + 16 + offset;
      unsigned char last;
      if (offset == 0 || fields.get(soundAt - 1, 1, &last)) h.soundAt = soundAt;
      h.streams = h.soundAt && *fixed && offset == 0;
      break;
    }
    if (same(chunk, "COMM")) {
      unsigned char comm[22];
      if (size < 18 || !fields.get(at + 8, 6, comm)) break;
      // AIFF, or an AIFC with no codec named: PCM. The AIFC codecs whose
      // every frame takes the same bytes: PCM either way round, float,
      // u-law, A-law, unsigned 8-bit. In IMA ADPCM ("ima4") the count is of
      // its blocks, no frame count.
      fixed = !aifc || size < 22;
      const bool named = !*fixed && fields.get(at + 8, 22, comm);
      if (!named || !same(comm + 18, "ima4")) h.frames = {true, number(comm + 2, 4, true), 32};
      if (named) {
        static constexpr std::string_view kFixed[] = {
            "NONE", "twos", "sowt", "in24", "in32", "42ni", "23ni", "fl32",
            "FL32", "fl64", "FL64", "ulaw", "ULAW", "alaw", "ALAW", "raw "};
        fixed = std::any_of(std::begin(kFixed), std::end(kFixed),
                            [&comm](std::string_view c) { return same(comm + 18, c); });
      }
    }
    at += 8 + size + (size & 1);
  }
  return finished(h, fields);
}

// Sun/NeXT AU: a 24-byte header of 32-bit fields, big-endian (".snd") or
// little-endian ("dns."): the offset of the sound, its size in bytes
// (0xFFFFFFFF: unknown), its encoding, rate and channels; an annotation may
// fill the bytes up to the offset.
InputHeader au(const Fields& fields, bool big) {
  InputHeader h;
  h.known = true;
  unsigned char header[24];
  if (fields.get(0, 12, header)) h.bytes = {true, number(header + 8, 4, big), 32};
  if (!fields.get(0, 24, header)) return finished(h, fields);
  const uint64_t offset = number(header + 4, 4, big);
  unsigned char last;
  if (offset >= 24 && fields.get(offset - 1, 1, &last)) h.soundAt = offset;
  // u-law, 8-, 16-, 24- and 32-bit PCM, float, double, A-law.
  h.streams = h.soundAt && isAnyOf(number(header + 12, 4, big), {1, 2, 3, 4, 5, 6, 7, 27});
  return finished(h, fields);
}

// Core Audio Format: chunks of a four-letter type and a signed 64-bit
// size, big-endian. The `data` chunk begins with a 4-byte edit count; its
// size -1 means the sound runs to the end of the file. libsndfile reads no
// CAF from a pipe.
InputHeader caf(const Fields& fields) {
  InputHeader h;
  h.known = true;
  uint64_t at = 8;
  for (int i = 0; i < kMaxChunks; ++i) {
    unsigned char chunk[12];
    if (!fields.get(at, 12, chunk)) break;
    const uint64_t size = number(chunk + 4, 8, true);
    if (same(chunk, "data")) {
      if (size == UINT64_MAX)
        h.bytes = {true, size, 64};
      else if (size >= 4)
        h.bytes = {true, size - 4, 64};
      unsigned char edits[4];
      if (fields.get(at + 12, 4, edits)) h.soundAt = at + 16;
      break;
    }
    if (size > uint64_t{INT64_MAX} - 12 - at) break;
    at += 12 + size;
  }
  return finished(h, fields);
}

// FLAC: "fLaC", then its STREAMINFO block, whose 36-bit count of frames
// (0: unknown) ends 18 bytes in. An ID3v2 tag may come first.
InputHeader flac(const Fields& fields, uint64_t at) {
  InputHeader h;
  h.known = true;
  h.flac = true;
  unsigned char block[4 + 4 + 18];
  if (!fields.get(at, sizeof block, block)) return h;
  if ((block[4] & 0x7F) != 0 || number(block + 5, 3, true) < 34) return h;
  const unsigned char* info = block + 8;
  const uint64_t frames = (uint64_t{info[13] & 0x0Fu} << 32) | number(info + 14, 4, true);
  h.frames = {true, frames, 64};
  return h;
}

}  // namespace

InputHeader readInputHeader(const ReadAt& read) {
  const Fields fields(read);
  unsigned char head[16] = {};
  const std::size_t got = read(0, sizeof head, head);
  const auto is = [&](std::size_t at, std::string_view magic) {
    return got >= at + magic.size() && same(head + at, magic);
  };
  if ((is(0, "RIFF") || is(0, "RIFX")) && is(8, "WAVE")) return riff(fields, is(0, "RIFX"), false);
  if ((is(0, "RF64") || is(0, "BW64")) && is(8, "WAVE")) return riff(fields, false, true);
  if (is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"))) return aiff(fields, is(8, "AIFC"));
  if (is(0, ".snd") || is(0, "dns.")) return au(fields, is(0, ".snd"));
  if (got == sizeof head && std::memcmp(head, kW64Riff.data(), kW64Riff.size()) == 0)
    return w64(fields);
  if (is(0, "caff")) return caf(fields);
  if (is(0, "fLaC")) return flac(fields, 0);
  if (is(0, "ID3") && got >= 10) {
    // An ID3v2 tag: its size in 7-bit bytes, past a 10-byte header (and a
    // 10-byte footer when flagged).
    uint64_t size = 0;
    for (int i = 6; i < 10; ++i) size = (size << 7) | (head[i] & 0x7Fu);
    const uint64_t end = 10 + size + ((head[5] & 0x10) ? 10 : 0);
    unsigned char magic[4];
    if (fields.get(end, 4, magic) && same(magic, "fLaC")) return flac(fields, end);
    return {};
  }
  return {};
}

InputHeader readFileHeader(int fd, off_t base) {
  return readInputHeader([fd, base](uint64_t offset, std::size_t size, unsigned char* to) {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::pread(fd, to + got, size - got, base + static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  });
}

StreamStart readStreamStart(const ReadSome& read) {
  StreamStart start;
  start.header = readInputHeader([&](uint64_t offset, std::size_t size, unsigned char* to) {
    const uint64_t end = std::min<uint64_t>(offset + size, kMaxHeaderBytes);
    while (!start.ended && start.bytes.size() < end) {
      char buffer[1 << 16];
      const ssize_t n = read(buffer, sizeof buffer);
      if (n <= 0) {
        start.error = n < 0 ? errno : 0;
        start.ended = true;
        break;
      }
      start.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    const uint64_t held = std::min<uint64_t>(start.bytes.size(), end);
    if (offset >= held) return std::size_t{0};
    const auto n = static_cast<std::size_t>(held - offset);
    std::memcpy(to, start.bytes.data() + offset, n);
    return n;
  });
  return start;
}

}  // namespace auhost
