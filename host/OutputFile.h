#pragma once
// The output file of auhost: stereo blocks out, through libsndfile, replacing
// the file it names only once it is whole.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/AudioFile.h"

namespace auhost {

// Writes stereo frames into a file that replaces the one `path` names only
// on commit() (see ReplacedFile.h: a temporary beside it, nothing left behind
// on failure or an ending signal, a write past the file-size limit failing,
// links written through where the kernel would follow them, a file this
// process may not write refused at once, owner, group and permission bits
// kept, the rename synced to the disk). An existing `path` that is no regular file (a device,
// a FIFO) is written in place, a FIFO only in a format that streams (.au,
// .ogg, .opus). Every write is checked, up to the data reaching the disk. The
// frames come through a RenderStream. The format follows the extension
// (.wav, .aiff, .caf, .flac, .ogg, ...); 32-bit float WAV when there is none
// or it is not known. With no frames at all the file is a valid one of no
// frames. One output file at a time.
class OutputFile {
 public:
  // [main thread] Throws std::runtime_error when the file cannot be created,
  // and UsageError when the file `path` names, whether written in place or
  // replaced, is the one `input` (the status of the input held open) is.
  OutputFile(const std::string& path, double sampleRate,
             const std::optional<struct stat>& input = std::nullopt);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // [main thread] Once the stream into it has finished. Throws
  // std::runtime_error, with the system's reason where there is one, when the
  // file cannot be finished; the file it would replace then stays.
  void commit();

  // Whether the file is the one standard output writes to, so that a line
  // printed there would land in it.
  bool isStandardOutput() const;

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
