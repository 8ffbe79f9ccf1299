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
// reads as missing.
class Fields {
 public:
  explicit Fields(const ReadAt& read) : read_(read) {}
  // Whether all `size` bytes at `offset` are there, copied to `to`.
  bool get(uint64_t offset, std::size_t size, unsigned char* to) const {
    return read_(offset, size, to) == size;
  }

 private:
  const ReadAt& read_;
};

bool isAnyOf(uint64_t v, std::initializer_list<uint64_t> values) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

// WAV's format tags (and W64's) whose sound libsndfile reads whole from a
// pipe: PCM, MS ADPCM, IEEE float, A-law, u-law, and in WAV also IMA ADPCM,
// NMS ADPCM and G.721. GSM 6.10 fails there, and so do IMA ADPCM and GSM in
// W64; a tag it does not know is left to the temporary file too. A
// WAVE_FORMAT_EXTENSIBLE names its codec in the first two bytes of its
// subformat.
bool streamsCodec(uint64_t tag, bool w64) {
  if (isAnyOf(tag, {0x0001, 0x0002, 0x0003, 0x0006, 0x0007})) return true;
  return !w64 && isAnyOf(tag, {0x0011, 0x0038, 0x0040});
}

// A WAV in RIFF (little-endian), RIFX (big-endian) or RF64/BW64: chunks of
// a four-letter name and a 32-bit size, padded to an even length. The
// length is the `data` chunk's size; an RF64's data size of 0xFFFFFFFF
// points to the 64-bit one in its `ds64` chunk.
InputHeader riff(const Fields& fields, bool big, bool rf64) {
  InputHeader h;
  h.known = true;
  bool codecStreams = false;
  std::optional<uint64_t> ds64Data;
  uint64_t at = 12;
  for (int i = 0; i < kMaxChunks; ++i) {
    unsigned char chunk[8];
    if (!fields.get(at, 8, chunk)) break;
    const uint64_t size = number(chunk + 4, 4, big);
    if (same(chunk, "data")) {
      if (rf64 && size == 0xFFFFFFFF) {
        if (ds64Data) h.stated = {StatedLength::Unit::bytes, *ds64Data, 64};
      } else {
        h.stated = {StatedLength::Unit::bytes, size, 32};
      }
      h.streams = codecStreams && !rf64;
      break;
    }
    if (same(chunk, "fmt ")) {
      unsigned char format[26];
      if (size >= 2 && fields.get(at + 8, 2, format)) {
        uint64_t tag = number(format, 2, big);
        if (tag == 0xFFFE && size >= 26 && fields.get(at + 8, 26, format))
          tag = number(format + 24, 2, big);
        codecStreams = streamsCodec(tag, false);
      }
    } else if (rf64 && same(chunk, "ds64")) {
      unsigned char sizes[16];
      if (size >= 16 && fields.get(at + 8, 16, sizes)) ds64Data = number(sizes + 8, 8, false);
    }
    at += 8 + size + (size & 1);
  }
  return h;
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
  bool codecStreams = false;
  uint64_t at = 40;
  for (int i = 0; i < kMaxChunks; ++i) {
    unsigned char chunk[24];
    if (!fields.get(at, 24, chunk)) break;  // a size cut off states nothing
    const uint64_t size = number(chunk + 16, 8, false);
    if (size < 24) break;
    if (isW64Guid(chunk, "data")) {
      h.stated = {StatedLength::Unit::bytes, size - 24, 64};
      h.streams = codecStreams;
      break;
    }
    if (isW64Guid(chunk, "fmt ")) {
      unsigned char format[26];
      if (size >= 26 && fields.get(at + 24, 2, format)) {
        uint64_t tag = number(format, 2, false);
        if (tag == 0xFFFE && size >= 24 + 26 && fields.get(at + 24, 26, format))
          tag = number(format + 24, 2, false);
        codecStreams = streamsCodec(tag, true);
      }
    }
    if (size > UINT64_MAX - 7 - at) break;
    at += (size + 7) & ~uint64_t{7};
  }
  return h;
}

// AIFF and AIFC: big-endian chunks, padded to an even length. The length is
// the frame count of the `COMM` chunk, which comes before the sound in a
// stream. An AIFC names its codec there too.
InputHeader aiff(const Fields& fields, bool aifc) {
  InputHeader h;
  h.known = true;
  uint64_t at = 12;
  for (int i = 0; i < kMaxChunks; ++i) {
    unsigned char chunk[8];
    if (!fields.get(at, 8, chunk)) break;
    const uint64_t size = number(chunk + 4, 4, true);
    if (same(chunk, "SSND")) break;  // the sound, before any COMM
    if (same(chunk, "COMM")) {
      unsigned char comm[22];
      if (size >= 18 && fields.get(at + 8, 6, comm)) {
        h.stated = {StatedLength::Unit::frames, number(comm + 2, 4, true), 32};
        bool codecStreams = !aifc || size < 22;  // AIFF, or an AIFC with no codec named: PCM
        if (!codecStreams && fields.get(at + 8, 22, comm)) {
          // libsndfile reads every codec it knows in an AIFC from a pipe but GSM 6.10.
          static constexpr std::string_view kStreamed[] = {
              "NONE", "twos", "sowt", "in24", "in32", "42ni", "23ni", "fl32", "FL32",
              "fl64", "FL64", "ulaw", "ULAW", "alaw", "ALAW", "raw ", "DWVW", "ima4"};
          codecStreams = std::any_of(std::begin(kStreamed), std::end(kStreamed),
                                     [&comm](std::string_view c) { return same(comm + 18, c); });
        }
        h.streams = codecStreams;
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return h;
}

// Sun/NeXT AU: a 24-byte header of 32-bit fields, big-endian (".snd") or
// little-endian ("dns."): the offset of the sound, its size in bytes
// (0xFFFFFFFF: unknown), its encoding.
InputHeader au(const Fields& fields, bool big) {
  InputHeader h;
  h.known = true;
  unsigned char header[16];
  if (!fields.get(0, 12, header)) return h;
  h.stated = {StatedLength::Unit::bytes, number(header + 8, 4, big), 32};
  // u-law, 8-, 16-, 24- and 32-bit PCM, float, double, A-law; G.721 and
  // G.723 give no frames from a pipe.
  if (fields.get(0, 16, header))
    h.streams = isAnyOf(number(header + 12, 4, big), {1, 2, 3, 4, 5, 6, 7, 27});
  return h;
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
        h.stated = {StatedLength::Unit::bytes, size, 64};
      else if (size >= 4)
        h.stated = {StatedLength::Unit::bytes, size - 4, 64};
      break;
    }
    if (size > uint64_t{INT64_MAX} - 12 - at) break;
    at += 12 + size;
  }
  return h;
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
  h.stated = {StatedLength::Unit::frames, frames, 64};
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
  InputHeader h;
  h.streams = is(0, "OggS");
  return h;
}

InputHeader readFileHeader(int fd) {
  return readInputHeader([fd](uint64_t offset, std::size_t size, unsigned char* to) {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::pread(fd, to + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  });
}

}  // namespace auhost
