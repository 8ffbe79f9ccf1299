#include "host/AudioFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "host/EndingSignals.h"
#include "host/FrameRing.h"
#include "host/SndfileReason.h"
#include "host/Stderr.h"

namespace auhost {
namespace {

class FileReader final : public RingReader {
 public:
  FileReader(SNDFILE* file, const SF_INFO& info, std::string path, bool loop = false)
      : file_(file),
        channels_(info.channels),
        path_(std::move(path)),
        chatters_((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG),
        loop_(loop) {}
  ~FileReader() override { sf_close(file_); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  int channels() const override { return channels_; }
  std::size_t read(float* to, std::size_t frames, std::string* error) override {
    std::size_t done = 0;
    for (;;) {
      const auto want = static_cast<sf_count_t>(frames - done);
      // libmpg123 prints notes about a damaged stream itself.
      std::optional<StderrMuted> muted;
      if (chatters_) muted.emplace();
      const sf_count_t got = sf_readf_float(file_, to + done * channels_, want);
      muted.reset();
      if (got < 0 || (got < want && sf_error(file_) != SF_ERR_NO_ERROR)) {
        *error = "cannot read " + path_ + ": " + libraryReason(file_);
        return done + static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
      }
      done += static_cast<std::size_t>(got);
      sincePassBegan_ += got;
      if (got == want || !loop_ || sincePassBegan_ == 0) return done;
      if (sf_seek(file_, 0, SEEK_SET) != 0) {
        *error =
            "cannot read " + path_ + ": cannot go back to its start (" + libraryReason(file_) + ")";
        return done;
      }
      sincePassBegan_ = 0;
    }
  }

 private:
  SNDFILE* file_;
  int channels_;
  std::string path_;
  bool chatters_;  // its decoder prints to standard error
  bool loop_;
  sf_count_t sincePassBegan_ = 0;  // frames read since the file's start
};

// A file read ahead into a ring on a thread of its own, in large pieces
// however small the blocks asked for, overlapping the rendering.
class FileSource final : public Source {
 public:
  FileSource(SNDFILE* file, const SF_INFO& info, std::string path)
      : info_(info), ring_(std::make_unique<FileReader>(file, info, std::move(path))) {}
  double sampleRate() const override { return info_.samplerate; }
  uint64_t frameCount() const override {
    return static_cast<uint64_t>(std::max<sf_count_t>(info_.frames, 0));
  }
  uint32_t read(float* left, float* right, uint32_t frames) override {
    return ring_.read(left, right, frames);
  }
  FrameRing* readAheadRing() override { return &ring_; }

 private:
  SF_INFO info_;
  FrameRing ring_;
};

// A chord of plucked tones with a few harmonics each, re-struck every beat.
class DemoSource final : public Source {
 public:
  DemoSource(double rate, double seconds)
      : rate_(rate), total_(static_cast<uint64_t>(std::llround(rate * seconds))) {}
  double sampleRate() const override { return rate_; }
  uint64_t frameCount() const override { return total_; }

  uint32_t read(float* left, float* right, uint32_t frames) override {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(frames, total_ - position_));
    static constexpr double kChords[4][3] = {{220.00, 261.63, 329.63},
                                             {174.61, 220.00, 261.63},
                                             {196.00, 246.94, 293.66},
                                             {164.81, 207.65, 246.94}};
    const double beat = 0.5 * rate_;  // 120 beats per minute
    for (uint32_t i = 0; i < n; ++i, ++position_) {
      const double t = static_cast<double>(position_) / rate_;
      const auto beatIndex = static_cast<uint64_t>(static_cast<double>(position_) / beat);
      const double sinceBeat = (static_cast<double>(position_) - beatIndex * beat) / rate_;
      const auto& chord = kChords[(beatIndex / 4) % 4];
      const double envelope = std::exp(-3.0 * sinceBeat) * std::min(1.0, sinceBeat * 200.0);
      double l = 0, r = 0;
      for (int k = 0; k < 3; ++k) {
        const double f = chord[k];
        double tone = 0;
        for (int h = 1; h <= 4; ++h) tone += std::sin(2 * std::numbers::pi * f * h * t) / (h * h);
        l += tone * (k == 2 ? 0.6 : 1.0);
        r += tone * (k == 0 ? 0.6 : 1.0);
      }
      left[i] = static_cast<float>(0.2 * envelope * l);
      right[i] = static_cast<float>(0.2 * envelope * r);
    }
    return n;
  }

 private:
  double rate_;
  uint64_t total_;
  uint64_t position_ = 0;
};

// Opens an input file, or throws with a one-line reason why it cannot be used.
SNDFILE* openInput(const std::string& path, SF_INFO& info) {
  // The system's reason when the file cannot be opened at all; a FIFO is
  // left unopened, for libsndfile alone to read.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0)
    throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  if (S_ISDIR(status.st_mode))
    throw std::runtime_error("cannot read " + path + ": " + std::strerror(EISDIR));
  if (S_ISREG(status.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    ::close(fd);
  }
  SNDFILE* file = nullptr;
  {
    // libsndfile tries an MPEG decoder on a file it knows no other way to read.
    const StderrMuted muted;
    file = sf_open(path.c_str(), SFM_READ, &info);
  }
  if (!file) {
    // libsndfile says a file it cannot decode "does not exist or is not a
    // regular file" at times (its error 7), as when the MPEG decoder finds no
    // frame; the file is there.
    constexpr int kLibraryBadFile = 7;
    const bool misleading = S_ISREG(status.st_mode) && sf_error(nullptr) == kLibraryBadFile;
    throw std::runtime_error(
        "cannot read " + path + ": " +
        (misleading ? sf_error_number(SF_ERR_UNRECOGNISED_FORMAT) : libraryReason(nullptr)));
  }
  if (info.channels < 1 || info.channels > 2) {
    sf_close(file);
    throw std::runtime_error(path + " has " + std::to_string(info.channels) +
                             " channels; auhost takes mono or stereo input");
  }
  if (info.samplerate < kMinSampleRate || info.samplerate > kMaxSampleRate) {
    sf_close(file);
    throw std::runtime_error(path + " has a sample rate of " + std::to_string(info.samplerate) +
                             " Hz; auhost takes " + std::to_string(kMinSampleRate) + " to " +
                             std::to_string(kMaxSampleRate) + " Hz");
  }
  return file;
}

// A signal in memory, one array per channel.
class HeldLoop final : public LoopSource {
 public:
  explicit HeldLoop(double rate) : rate_(rate) {}
  double sampleRate() const override { return rate_; }
  bool empty() const override { return left_.empty(); }
  uint32_t next(float* left, float* right, uint32_t frames) noexcept override {
    const uint64_t length = left_.size();
    if (length == 0) return 0;
    for (uint32_t done = 0; done < frames;) {
      const auto run = static_cast<uint32_t>(std::min<uint64_t>(frames - done, length - at_));
      std::memcpy(left + done, left_.data() + at_, run * sizeof(float));
      std::memcpy(right + done, right_.data() + at_, run * sizeof(float));
      done += run;
      at_ = (at_ + run) % length;
    }
    return frames;
  }

  // Reads all of `source`; throws `tooLong` past `maxFrames` frames.
  void hold(Source& source, uint64_t maxFrames, const std::string& tooLong) {
    const uint64_t known = source.frameCount();
    if (known <= maxFrames) {
      left_.reserve(known);
      right_.reserve(known);
    }
    constexpr uint32_t kBlock = 4096;
    std::vector<float> l(kBlock), r(kBlock);
    for (;;) {
      const uint32_t got = source.read(l.data(), r.data(), kBlock);
      if (got == 0) break;
      if (left_.size() + got > maxFrames) throw std::runtime_error(tooLong);
      left_.insert(left_.end(), l.begin(), l.begin() + got);
      right_.insert(right_.end(), r.begin(), r.begin() + got);
    }
  }

 private:
  double rate_;
  std::vector<float> left_, right_;
  uint64_t at_ = 0;  // render thread: the next frame
};

// A file looped from the disk through a ring that holds two seconds or more:
// the device's thread is never short of frames unless the file thread stalls
// for over a second.
class StreamedLoop final : public LoopSource {
 public:
  StreamedLoop(SNDFILE* file, const SF_INFO& info, std::string path)
      : rate_(info.samplerate),
        ring_(std::make_unique<FileReader>(file, info, std::move(path), true),
              std::max<std::size_t>(FrameRing::kCapacity, 2 * std::size_t(info.samplerate))) {
    held_ = ring_.awaitFull();
    if (std::string error = ring_.readError(); !error.empty()) throw std::runtime_error(error);
  }
  double sampleRate() const override { return rate_; }
  bool empty() const override { return held_ == 0; }
  uint32_t next(float* left, float* right, uint32_t frames) noexcept override {
    return ring_.readNow(left, right, frames);
  }
  std::string readError() const override { return ring_.readError(); }

 private:
  double rate_;
  FrameRing ring_;
  std::size_t held_ = 0;  // before playing
};

}  // namespace

std::unique_ptr<Source> openFileSource(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = openInput(path, info);
  const EndingSignalsBlocked blocked;  // for the reader thread
  return std::make_unique<FileSource>(file, info, path);
}

std::unique_ptr<LoopSource> openFileLoop(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = openInput(path, info);
  const EndingSignalsBlocked blocked;  // for the reader thread
  if (info.seekable) return std::make_unique<StreamedLoop>(file, info, path);
  // Read once and kept. A length in the header is checked before reading.
  const std::string tooLong = path + " is longer than " + std::to_string(kMaxHeldFrames) +
                              " frames, the most auhost holds in memory of an input it cannot " +
                              "read again from its start (a pipe)";
  if (info.frames > sf_count_t{kMaxHeldFrames} && info.frames != SF_COUNT_MAX) {
    sf_close(file);
    throw std::runtime_error(tooLong);
  }
  FileSource source(file, info, path);
  auto loop = std::make_unique<HeldLoop>(info.samplerate);
  loop->hold(source, kMaxHeldFrames, tooLong);
  return loop;
}

std::unique_ptr<LoopSource> holdLoop(Source& source) {
  auto loop = std::make_unique<HeldLoop>(source.sampleRate());
  loop->hold(source, kMaxHeldFrames,
             "the signal is longer than " + std::to_string(kMaxHeldFrames) + " frames");
  return loop;
}

std::unique_ptr<Source> makeDemoSource(double sampleRate, double seconds) {
  return std::make_unique<DemoSource>(sampleRate, seconds);
}

}  // namespace auhost
