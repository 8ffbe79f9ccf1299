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

// Writes stereo frames into a temporary file beside `path`, which becomes
// `path` only on commit(); dropped without commit, or when SIGINT, SIGTERM or
// SIGHUP ends the process, it leaves nothing behind (the signal then ends the
// process as it would have). A `path` that is a symbolic link is written
// through: the file it points to is replaced, and the link stays. A replaced
// file keeps its permission bits. Frames are gathered and written in large
// chunks, so a write error may be reported by a later write or by commit().
// The format follows the extension (.wav, .aiff, .caf, .flac, .ogg, ...);
// 32-bit float WAV when there is none or it is not known. One output file at
// a time.
class OutputFile {
 public:
  // Throws std::runtime_error when the file cannot be created.
  OutputFile(const std::string& path, double sampleRate);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const float* left, const float* right, uint32_t frames);
  void commit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace auhost
