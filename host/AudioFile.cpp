#include "host/AudioFile.h"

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
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <numbers>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace auhost {
namespace {

// Frames read or written per call into libsndfile: large enough that the
// system calls cost little beside the rendering, whatever the block size,
// and small enough (64 KiB of stereo samples) that the chunks come from the
// heap rather than from mappings of their own, which are slow to return to
// the system once two threads have touched them.
constexpr sf_count_t kChunkFrames = 1 << 13;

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

// A file read on a thread of its own, a few large chunks ahead of the
// caller, so the file is read in large pieces however small the blocks asked
// for, and the reading overlaps the rendering.
class FileSource final : public Source {
 public:
  FileSource(SNDFILE* file, const SF_INFO& info, std::string path)
      : file_(file), info_(info), path_(std::move(path)), reader_([this] { readAhead(); }) {}
  ~FileSource() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    reader_.join();
    sf_close(file_);
  }
  double sampleRate() const override { return info_.samplerate; }
  uint64_t frameCount() const override {
    return static_cast<uint64_t>(std::max<sf_count_t>(info_.frames, 0));
  }

  uint32_t read(float* left, float* right, uint32_t frames) override {
    const auto channels = static_cast<std::size_t>(info_.channels);
    uint32_t done = 0;
    while (done < frames) {
      if (next_ == heldFrames() && !takeChunk()) break;
      const auto n =
          static_cast<uint32_t>(std::min<std::size_t>(frames - done, heldFrames() - next_));
      const float* from = current_.data() + next_ * channels;
      if (channels == 1) {
        std::copy_n(from, n, left + done);
        std::copy_n(from, n, right + done);
      } else {
        for (uint32_t i = 0; i < n; ++i) {
          left[done + i] = from[2 * i];
          right[done + i] = from[2 * i + 1];
        }
      }
      next_ += n;
      done += n;
    }
    return done;
  }

 private:
  static constexpr std::size_t kAhead = 8;  // chunks read ahead at most

  std::size_t heldFrames() const {
    return current_.size() / static_cast<std::size_t>(info_.channels);
  }

  // Waits for the next chunk; false at the end of the file. Throws the read
  // error the reader met, once the chunks before it are used up.
  bool takeChunk() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
    if (!ready_.empty()) {
      spare_.push_back(std::move(current_));
      current_ = std::move(ready_.front());
      ready_.pop_front();
      next_ = 0;
      lock.unlock();
      changed_.notify_all();
      return true;
    }
    if (!error_.empty()) throw std::runtime_error(error_);
    return false;
  }

  // The reader thread: chunk after chunk until the end, an error or stop.
  void readAhead() {
    const auto channels = static_cast<std::size_t>(info_.channels);
    for (;;) {
      std::vector<float> chunk;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || ready_.size() < kAhead; });
        if (stopping_) return;
        if (!spare_.empty()) {
          chunk = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      chunk.resize(static_cast<std::size_t>(kChunkFrames) * channels);
      const sf_count_t got = sf_readf_float(file_, chunk.data(), kChunkFrames);
      const bool failed = got < 0 || (got < kChunkFrames && sf_error(file_) != SF_ERR_NO_ERROR);
      {
        std::lock_guard lock(mutex_);
        if (failed) {
          error_ = "cannot read " + path_ + ": " + sf_strerror(file_);
        } else if (got > 0) {
          chunk.resize(static_cast<std::size_t>(got) * channels);
          ready_.push_back(std::move(chunk));
        }
        if (failed || got < kChunkFrames) finished_ = true;
      }
      changed_.notify_all();
      if (failed || got < kChunkFrames) return;
    }
  }

  SNDFILE* file_;
  SF_INFO info_;
  std::string path_;
  // The caller's side: the chunk being handed out and the next frame in it.
  std::vector<float> current_;
  std::size_t next_ = 0;
  // Shared with the reader, under mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<float>> ready_;   // chunks read, in order
  std::vector<std::vector<float>> spare_;  // used chunks, for reuse
  bool finished_ = false;                  // nothing more will be read
  bool stopping_ = false;
  std::string error_;
  std::thread reader_;  // last: starts once everything above exists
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

std::unique_ptr<Source> openFileSource(const std::string& path) {
  SF_INFO info{};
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
  const EndingSignalsBlocked blocked;  // for the reader thread
  return std::make_unique<FileSource>(file, info, path);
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

// The output's frames are gathered into large chunks, which a thread of its
// own writes while the caller goes on rendering.
struct OutputFile::Impl {
  static constexpr std::size_t kBehind = 8;  // chunks waiting to be written at most

  std::string path;        // as given, for messages
  std::string targetPath;  // the file it names, through links
  std::string tempPath;
  SNDFILE* file = nullptr;
  bool committed = false;
  std::vector<float> gathering;  // interleaved frames for the next chunk (caller's side)
  // Shared with the writer, under mutex.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<float>> waiting;  // chunks to write, in order
  std::vector<std::vector<float>> spare;   // written chunks, for reuse
  bool closing = false;                    // no more chunks will come
  bool writing = false;                    // the writer holds a chunk
  std::string error;                       // the first write error
  std::thread writer;

  void writeBehind() {
    for (;;) {
      std::vector<float> chunk;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return closing || !waiting.empty(); });
        if (waiting.empty()) return;
        chunk = std::move(waiting.front());
        waiting.pop_front();
        writing = true;
      }
      const auto frames = static_cast<sf_count_t>(chunk.size() / 2);
      const bool failed = sf_writef_float(file, chunk.data(), frames) != frames;
      {
        std::lock_guard lock(mutex);
        if (failed && error.empty()) error = "cannot write " + path + ": " + sf_strerror(file);
        chunk.clear();
        spare.push_back(std::move(chunk));
        writing = false;
      }
      changed.notify_all();
    }
  }

  // Hands the gathered frames to the writer; throws a write error met so far.
  void submit() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting.size() < kBehind || !error.empty(); });
    if (!error.empty()) throw std::runtime_error(error);
    if (gathering.empty()) return;
    waiting.push_back(std::move(gathering));
    if (!spare.empty()) {
      gathering = std::move(spare.back());
      spare.pop_back();
    } else {
      gathering = {};
    }
    lock.unlock();
    changed.notify_all();
  }

  // Lets the writer finish what it has and stop.
  void finish() {
    if (!writer.joinable()) return;
    {
      std::lock_guard lock(mutex);
      closing = true;
    }
    changed.notify_all();
    writer.join();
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
  if (!impl_->file) {
    const std::string why = sf_strerror(nullptr);
    ::close(fd);
    const EndingSignalsBlocked blocked;
    std::remove(impl_->tempPath.c_str());
    unregisterPending();
    throw std::runtime_error("cannot write " + path + ": " + why);
  }
  if (lossy) sf_command(impl_->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const EndingSignalsBlocked blocked;  // for the writer thread
  impl_->writer = std::thread([impl = impl_.get()] { impl->writeBehind(); });
}

OutputFile::~OutputFile() {
  impl_->finish();
  if (impl_->file) sf_close(impl_->file);
  const EndingSignalsBlocked blocked;
  if (!impl_->committed) std::remove(impl_->tempPath.c_str());
  unregisterPending();
}

void OutputFile::write(const float* left, const float* right, uint32_t frames) {
  Impl& o = *impl_;
  const auto chunk = 2 * static_cast<std::size_t>(kChunkFrames);
  for (uint32_t done = 0; done < frames;) {
    if (o.gathering.capacity() < chunk) o.gathering.reserve(chunk);
    const std::size_t at = o.gathering.size();
    const auto n = static_cast<uint32_t>(std::min<std::size_t>(frames - done, (chunk - at) / 2));
    o.gathering.resize(at + 2 * std::size_t{n});
    float* to = o.gathering.data() + at;
    for (uint32_t i = 0; i < n; ++i) {
      to[2 * i] = left[done + i];
      to[2 * i + 1] = right[done + i];
    }
    done += n;
    if (o.gathering.size() == chunk) o.submit();
  }
}

void OutputFile::commit() {
  impl_->submit();
  impl_->finish();
  if (!impl_->error.empty()) throw std::runtime_error(impl_->error);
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

}  // namespace auhost
