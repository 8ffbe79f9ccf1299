#include "host/AudioFile.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <stdexcept>

#include "host/FrameRing.h"

namespace auhost {
namespace {

std::string lowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// The libsndfile format for an output path, by extension.
int formatForPath(const std::string& path, bool* lossy) {
  const std::string ext = lowerExtension(path);
  *lossy = false;
  if (ext == "aif" || ext == "aiff") return SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
  if (ext == "caf") return SF_FORMAT_CAF | SF_FORMAT_FLOAT;
  if (ext == "au" || ext == "snd") return SF_FORMAT_AU | SF_FORMAT_FLOAT;
  if (ext == "w64") return SF_FORMAT_W64 | SF_FORMAT_FLOAT;
  if (ext == "rf64") return SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
  *lossy = true;  // formats with a fixed range: clip instead of wrapping
  if (ext == "flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
  if (ext == "ogg" || ext == "oga") return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  if (ext == "opus") return SF_FORMAT_OGG | SF_FORMAT_OPUS;
  if (ext == "mp3") return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  *lossy = false;
  return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
}

// The temporary file that SIGINT, SIGTERM and SIGHUP remove before the
// process ends. The handler only reads these; they are written while the
// signals are blocked.
constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};
std::array<char, PATH_MAX> pendingPath{};
std::atomic<bool> hasPendingPath{false};  // lock-free: safe in a handler
std::array<struct sigaction, kEndingSignals.size()> previousActions{};

extern "C" void removePendingAndEnd(int signal) {
  if (hasPendingPath.load(std::memory_order_acquire)) ::unlink(pendingPath.data());
  // The action was reset to the default on entry: raised again, the signal
  // ends the process once this handler returns, with the usual status.
  ::raise(signal);
}

// Blocks the ending signals on the calling thread for its lifetime, so that a
// temporary file and its registration appear and go together. A thread
// started meanwhile keeps them blocked for good, so they always reach the
// thread that registers.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~EndingSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Call with the ending signals blocked. A signal the process was started
// ignoring (nohup) stays ignored.
void registerPending(const std::string& path) {
  if (path.size() >= pendingPath.size()) return;
  std::memcpy(pendingPath.data(), path.c_str(), path.size() + 1);
  hasPendingPath.store(true, std::memory_order_release);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], nullptr, &previousActions[i]);
    if (previousActions[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = removePendingAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(kEndingSignals[i], &action, nullptr);
  }
}

// Call with the ending signals blocked.
void unregisterPending() {
  if (!hasPendingPath.load(std::memory_order_relaxed)) return;
  hasPendingPath.store(false, std::memory_order_relaxed);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    sigaction(kEndingSignals[i], &previousActions[i], nullptr);
}

// A file's frames, as libsndfile decodes them, for the file thread of a ring;
// looping, it goes back to the start at the end of the file, as long as the
// file holds any frames.
class FileReader final : public RingReader {
 public:
  FileReader(SNDFILE* file, int channels, std::string path, bool loop = false)
      : file_(file), channels_(channels), path_(std::move(path)), loop_(loop) {}
  ~FileReader() override { sf_close(file_); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  int channels() const override { return channels_; }
  std::size_t read(float* to, std::size_t frames, std::string* error) override {
    std::size_t done = 0;
    for (;;) {
      const auto want = static_cast<sf_count_t>(frames - done);
      const sf_count_t got = sf_readf_float(file_, to + done * channels_, want);
      if (got < 0 || (got < want && sf_error(file_) != SF_ERR_NO_ERROR)) {
        *error = "cannot read " + path_ + ": " + sf_strerror(file_);
        return done + static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
      }
      done += static_cast<std::size_t>(got);
      sincePassBegan_ += got;
      if (got == want || !loop_ || sincePassBegan_ == 0) return done;
      if (sf_seek(file_, 0, SEEK_SET) != 0) {
        *error =
            "cannot read " + path_ + ": cannot go back to its start (" + sf_strerror(file_) + ")";
        return done;
      }
      sincePassBegan_ = 0;
    }
  }

 private:
  SNDFILE* file_;
  int channels_;
  std::string path_;
  bool loop_;
  sf_count_t sincePassBegan_ = 0;  // frames read since the file's start
};

// A file read ahead into a ring on a thread of its own, in large pieces
// however small the blocks asked for, overlapping the rendering.
class FileSource final : public Source {
 public:
  FileSource(SNDFILE* file, const SF_INFO& info, std::string path)
      : info_(info), ring_(std::make_unique<FileReader>(file, info.channels, std::move(path))) {}
  double sampleRate() const override { return info_.samplerate; }
  uint64_t frameCount() const override {
    return static_cast<uint64_t>(std::max<sf_count_t>(info_.frames, 0));
  }
  uint32_t read(float* left, float* right, uint32_t frames) override {
    return ring_.read(left, right, frames);
  }
  FrameRing& ring() { return ring_; }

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

}  // namespace

namespace {

// Opens an input file, or throws with a one-line reason why it cannot be used.
SNDFILE* openInput(const std::string& path, SF_INFO& info) {
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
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
        ring_(std::make_unique<FileReader>(file, info.channels, std::move(path), true),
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

namespace {

// The file `path` names through any chain of symbolic links; a link to a file
// not made yet names that file.
std::filesystem::path linkTarget(const std::string& path) {
  std::filesystem::path p(path);
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(p, ec)) return p;
    const std::filesystem::path target = std::filesystem::read_symlink(p, ec);
    if (ec) throw std::runtime_error("cannot write " + path + ": " + ec.message());
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  throw std::runtime_error("cannot write " + path + ": too many levels of symbolic links");
}

// The permission bits the output gets: those of the file it replaces, or the
// usual ones for a new file.
mode_t outputMode(const std::string& target) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    return existing.st_mode & 0777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// The output file; a ring's file thread writes the frames into it.
struct OutputFile::Impl final : RingWriter {
  static constexpr std::size_t kSettleFrames = std::size_t{1} << 17;  // 1 MiB of float frames

  std::string path;        // as given, for messages
  std::string targetPath;  // the file it names, through links
  std::string tempPath;
  SNDFILE* file = nullptr;
  int fd = -1;
  bool committed = false;
  std::size_t unsettled = 0;  // file thread: frames written since writeback was started

  bool write(const float* from, std::size_t frames, std::string* error) override {
    const auto n = static_cast<sf_count_t>(frames);
    if (sf_writef_float(file, from, n) != n) {
      *error = "cannot write " + path + ": " + sf_strerror(file);
      return false;
    }
    // Starts the writeback of what is written so far, now and then, here on
    // the file thread: a rename that replaces a file makes some file systems
    // (ext4) flush the new one first, which would otherwise all fall on
    // commit().
    unsettled += frames;
    if (unsettled >= kSettleFrames) {
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      unsettled = 0;
    }
    return true;
  }
};

OutputFile::OutputFile(const std::string& path, double sampleRate)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  bool lossy = false;
  SF_INFO info{};
  info.samplerate = static_cast<int>(std::lround(sampleRate));
  info.channels = 2;
  info.format = formatForPath(path, &lossy);
  if (!sf_format_check(&info))
    throw std::runtime_error("cannot write " + path + ": format not available at " +
                             std::to_string(info.samplerate) + " Hz");

  // The temporary file sits beside the file the output names, so the final
  // rename stays on one file system and replaces that file, not a link to it.
  const std::filesystem::path target = linkTarget(path);
  impl_->targetPath = target.string();
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string pattern = (dir / name).string();
  int fd = -1;
  {
    const EndingSignalsBlocked blocked;
    fd = mkstemp(pattern.data());
    if (fd >= 0) registerPending(pattern);
  }
  if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  impl_->tempPath = pattern;
  impl_->file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  impl_->fd = fd;
  if (!impl_->file) {
    const std::string why = sf_strerror(nullptr);
    ::close(fd);
    const EndingSignalsBlocked blocked;
    std::remove(impl_->tempPath.c_str());
    unregisterPending();
    throw std::runtime_error("cannot write " + path + ": " + why);
  }
  if (lossy) sf_command(impl_->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
  if (impl_->file) sf_close(impl_->file);
  const EndingSignalsBlocked blocked;
  if (!impl_->committed) std::remove(impl_->tempPath.c_str());
  unregisterPending();
}

void OutputFile::commit() {
  const int closed = sf_close(impl_->file);
  impl_->file = nullptr;
  if (closed != 0) throw std::runtime_error("cannot write " + impl_->path + ": close failed");
  // mkstemp makes the file private; give it the permissions it replaces, or
  // the usual ones.
  std::filesystem::permissions(impl_->tempPath,
                               static_cast<std::filesystem::perms>(outputMode(impl_->targetPath)));
  const EndingSignalsBlocked blocked;
  if (std::rename(impl_->tempPath.c_str(), impl_->targetPath.c_str()) != 0)
    throw std::runtime_error("cannot write " + impl_->path + ": " + std::strerror(errno));
  impl_->committed = true;
  unregisterPending();
}

// The ring either belongs to the file source, whose thread then writes the
// output too, or to the stream, with the render thread filling it from the
// source.
struct RenderStream::Impl {
  Source& source;
  uint32_t blockFrames;
  std::unique_ptr<FrameRing> own;
  FrameRing* ring = nullptr;
  uint32_t taken = 0;
};

RenderStream::RenderStream(Source& source, OutputFile& output, uint32_t blockFrames)
    : impl_(std::make_unique<Impl>(Impl{source, blockFrames, nullptr})) {
  if (auto* file = dynamic_cast<FileSource*>(&source)) {
    impl_->ring = &file->ring();
  } else {
    const EndingSignalsBlocked blocked;  // for the file thread
    impl_->own = std::make_unique<FrameRing>(nullptr);
    impl_->ring = impl_->own.get();
  }
  impl_->ring->attach(output.impl_.get(), blockFrames);
}

RenderStream::~RenderStream() {
  // The output may go before the source: its file thread ends here.
  impl_->ring->stop();
}

RenderStream::Block RenderStream::take() {
  Impl& s = *impl_;
  FrameRing::Block b = s.ring->take(s.blockFrames);
  if (s.own && b.frames > 0) b.frames = s.source.read(b.left, b.right, b.frames);
  s.taken = b.frames;
  return {b.left, b.right, b.frames};
}

void RenderStream::give() {
  impl_->ring->give(impl_->taken);
  impl_->taken = 0;
}

void RenderStream::finish() {
  impl_->ring->finish();
}

}  // namespace auhost
