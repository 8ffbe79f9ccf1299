#pragma once
// Audio sources and the output file of auhost: stereo blocks in, stereo
// blocks out, through libsndfile.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace auhost {

// Delivers consecutive stereo frames, one channel per array.
class Source {
 public:
  virtual ~Source() = default;
  virtual double sampleRate() const = 0;
  virtual uint64_t frameCount() const = 0;  // total, for progress
  // Fills up to `frames` frames; answers how many (0 at the end). Throws on a read error.
  virtual uint32_t read(float* left, float* right, uint32_t frames) = 0;
};

// The sample rates auhost takes from a file, in Hz: what an audio file
// plausibly holds. The effect's delay lines hold a second of audio each, so a
// header claiming a billion Hz would otherwise ask for gigabytes.
inline constexpr int kMinSampleRate = 1;
inline constexpr int kMaxSampleRate = 768000;

// A file libsndfile reads, mono (copied to both channels) or stereo, at a
// rate from kMinSampleRate to kMaxSampleRate. Throws std::runtime_error with
// a one-line reason when it cannot be used.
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
};

// The most frames held in memory of an input that cannot be read again from
// its start: 256 MiB of stereo float frames.
inline constexpr uint64_t kMaxHeldFrames = uint64_t{1} << 25;

// A file as openFileSource takes it, looped without holding it in memory: a
// file thread reads a few seconds ahead, going back to the start at the end,
// and is ahead by a full ring before this returns. An input that cannot seek
// (a pipe) is held whole in memory instead, up to kMaxHeldFrames. Throws
// std::runtime_error with a one-line reason, also for a read error met
// before this returns (in a file shorter than the ring, any).
std::unique_ptr<LoopSource> openFileLoop(const std::string& path);

// The whole of a source held in memory, looped (the demo signal).
std::unique_ptr<LoopSource> holdLoop(Source& source);

// Writes stereo frames into a temporary file beside `path`, which becomes
// `path` only on commit(); dropped without commit, or when a signal whose
// default action ends the process ends it (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE, SIGUSR1, ...), it leaves nothing behind (the signal then ends the
// process as it would have). A write past the file-size limit fails (SIGXFSZ
// is ignored meanwhile). A `path` that is a symbolic link is written through:
// the file it points to is replaced, and the link stays. A replaced file
// keeps its permission bits. An existing `path` that is no regular file (a
// device, a FIFO) is written in place, a FIFO only in a format that streams
// (.au, .flac, .ogg, .opus). Every write is checked, up to the data reaching
// the disk. The frames come through a RenderStream. The format follows the
// extension (.wav, .aiff, .caf, .flac, .ogg, ...); 32-bit float WAV when there
// is none or it is not known. With no frames at all the file is a valid one
// of no frames. One output file at a time.
class OutputFile {
 public:
  // [main thread] Throws std::runtime_error when the file cannot be created.
  OutputFile(const std::string& path, double sampleRate);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // [main thread] Once the stream into it has finished. Throws
  // std::runtime_error, with the system's reason where there is one, when the
  // file cannot be finished; the file it would replace then stays.
  void commit();

 private:
  friend class RenderStream;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One render's frames on their way from a source into an output file. The
// render thread takes each block of input, renders it where it lies and gives
// it back; a file thread writes it out from the same memory. A file source
// reads ahead on that same thread, so a block is never copied on the render
// thread. Write errors surface at a later take() or at finish().
class RenderStream {
 public:
  struct Block {
    float* left = nullptr;
    float* right = nullptr;
    uint32_t frames = 0;
  };

  // [main thread] Blocks of `blockFrames` frames (1 to 8192) from `source`
  // into `output`, both of which outlive the stream. A file source is used
  // up by it.
  RenderStream(Source& source, OutputFile& output, uint32_t blockFrames);
  ~RenderStream();
  RenderStream(const RenderStream&) = delete;
  RenderStream& operator=(const RenderStream&) = delete;

  // [render thread] The next block of input in place: blockFrames frames,
  // fewer at the end, none after it. Throws a read error, or a write error
  // met so far.
  Block take();
  // [render thread] The block taken holds its output now.
  void give();
  // [render thread] After the last block: waits until the output has every
  // frame; throws a write error.
  void finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace auhost
