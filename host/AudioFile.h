#pragma once
// Audio sources of auhost: stereo blocks in, through libsndfile.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace auhost {

class FrameRing;

// Delivers consecutive stereo frames, one channel per array.
class Source {
 public:
  virtual ~Source() = default;
  virtual double sampleRate() const = 0;
  virtual uint64_t frameCount() const = 0;  // total, for progress; 0 when unknown
  // Fills up to `frames` frames; answers how many (0 at the end). Throws on a read error.
  virtual uint32_t read(float* left, float* right, uint32_t frames) = 0;
  // The ring a file thread reads the source ahead into, if it has one: a
  // render can then take its blocks straight from there.
  virtual FrameRing* readAheadRing() { return nullptr; }
  // Once the input is read to its end: a note that it held fewer frames
  // than its header states, or "".
  virtual std::string note() const { return {}; }
  // The status of what the source was opened from, as held open then (a
  // file, or the pipe, FIFO or socket a stream came through), so that an
  // output is never that file; none for a signal made in code.
  virtual std::optional<struct stat> file() const { return std::nullopt; }
};

// The sample rates auhost takes from a file, in Hz: what an audio file
// plausibly holds. The effect's delay lines hold a second of audio each, so a
// header claiming a billion Hz would otherwise ask for gigabytes.
inline constexpr int kMinSampleRate = 1;
inline constexpr int kMaxSampleRate = 768000;

// A file libsndfile reads, mono (copied to both channels) or stereo, at a
// rate from kMinSampleRate to kMaxSampleRate; "-" is standard input, and a
// pipe is read as PipedInput.h says. Throws std::runtime_error with a
// one-line reason when it cannot be used. A read error ends the input; so
// does its end, in a file that shrank as it was read, before the length the
// file states or estimates (MPEG): the error says after how many frames. An
// input that did not change and holds less than its header states (a pipe
// whose writer stopped early, a file cut short at rest, a FLAC whose last
// frame is cut) gives what it holds, and its note() says so. The length a
// header states is read from its own bytes (InputHeader.h); a size field left
// at a placeholder ("length unknown") states no length. Bytes after a FLAC's
// last frame end it once every frame its STREAMINFO states has been read.
std::unique_ptr<Source> openFileSource(const std::string& path);

// A few seconds of a plucked chord, made in code.
std::unique_ptr<Source> makeDemoSource(double sampleRate = 44100.0, double seconds = 6.0);

// A signal that live playback plays round and round: its frames from the
// first to the last, then from the first again.
class LoopSource {
 public:
  virtual ~LoopSource() = default;
  virtual double sampleRate() const = 0;
  // Whether there is nothing to play.
  virtual bool empty() const = 0;
  // [render thread] Copies the next `frames` frames out; answers how many.
  // Fewer only when they are not there in time (a file read more slowly than
  // it plays, or stopped by a read error); the loop goes on from where it
  // stopped. Never waits, locks, allocates or throws.
  virtual uint32_t next(float* left, float* right, uint32_t frames) noexcept = 0;
  // [main thread] The read error that stopped the loop's file thread, or "".
  virtual std::string readError() const { return {}; }
  // [main thread] A note that the file holds fewer frames than its header
  // states, once that is known (for a file cut at rest, on opening; for a
  // FLAC played from the disk, at the end of its first pass), or "".
  virtual std::string note() const { return {}; }
};

// The most frames held in memory of an input that cannot be read again from
// its start: 256 MiB of stereo float frames.
inline constexpr uint64_t kMaxHeldFrames = uint64_t{1} << 25;

// A file as openFileSource takes it, looped without holding it in memory: a
// file thread reads a few seconds ahead, going back to the start at the end,
// and is ahead by a full ring before this returns. A file that fits in the
// ring is read once, held in memory and closed instead; so is an input that
// cannot seek (a pipe), up to kMaxHeldFrames. A file that shrinks as it is
// read, coming to its end before the length it states, or any file before
// that of its first pass, stops the loop with a read error that says so.
// Throws std::runtime_error with a one-line reason, also for a read error met
// before this returns (in a file shorter than the ring, any).
std::unique_ptr<LoopSource> openFileLoop(const std::string& path);

// The whole of a source held in memory, looped (the demo signal).
std::unique_ptr<LoopSource> holdLoop(Source& source);

}  // namespace auhost
