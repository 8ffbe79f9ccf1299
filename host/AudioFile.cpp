#include "host/AudioFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "host/FrameRing.h"
#include "host/InputHeader.h"
#include "host/PipedInput.h"
#include "host/ShownName.h"
#include "host/StandardDescriptors.h"
#include "host/SndfileReason.h"
#include "host/Stderr.h"

namespace auhost {
namespace {

// An input as opened: libsndfile's handle, the length its header states
// (-1: none), for a file a descriptor of its own and its size then, to tell
// later whether it shrank, and for a pipe auhost fills the thread that does.
// A FLAC's descriptor shares its offset with libsndfile's, to tell where the
// decoder is.
struct Input {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  sf_count_t stated = -1;
  int fd = -1;
  off_t bytes = 0;
  std::shared_ptr<const PipeFeed> feed;
  std::optional<struct stat> opened;  // what was opened, as held then
};

void closeInput(const Input& input) {
  if (input.file) sf_close(input.file);
  if (input.fd >= 0) ::close(input.fd);
}

// Bytes a frame takes in the file, for the codecs whose frames are all
// alike; 0 for others.
sf_count_t bytesPerFrame(const SF_INFO& info) {
  sf_count_t sample = 0;
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      sample = 1;
      break;
    case SF_FORMAT_PCM_16:
      sample = 2;
      break;
    case SF_FORMAT_PCM_24:
      sample = 3;
      break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      sample = 4;
      break;
    case SF_FORMAT_DOUBLE:
      sample = 8;
      break;
    default:
      break;
  }
  return sample * info.channels;
}

// Whether a size field holds what a writer that does not know the length
// puts there rather than a size: 0 (never filled in, though sound follows),
// in a 32-bit field its maximum, signed or not, or a round figure just below
// it (sox writes 0x7ffff000 bytes for a WAV, 0x7f000000 for an AIFF, less a
// part of a frame where frames do not divide it); in a 64-bit field -1, or
// anything from 2^48 (256 TiB) on, which no input holds.
bool isPlaceholder(uint64_t value, int bits) {
  if (value == 0) return true;
  if (bits > 32) return value >= uint64_t{1} << 48;
  constexpr uint64_t kMargin = uint64_t{1} << 25;
  return (value >= 0x80000000 - kMargin && value <= 0x80000000) ||
         (value >= 0x100000000 - kMargin && value <= 0x100000000);
}

// The length the header states, or -1 where it states none. For the
// containers whose header auhost reads (InputHeader.h), in a codec whose
// frames all take the same bytes (or FLAC), the figure is the header's own;
// a placeholder, or a field cut off, states no length: a regular file's
// length is then what libsndfile counts in it, a pipe's is not known. For
// other codecs and containers, what libsndfile counts, which for a pipe may
// come from a placeholder (0xFFFFFFFF bytes over a block's frames) or be one
// of its own, far beyond any real input. Never for an MPEG stream, whose
// decoder estimates the length.
sf_count_t statedFrames(const SF_INFO& info, const InputHeader& header) {
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) return -1;
  constexpr sf_count_t kBeyondAnyInput = sf_count_t{1} << 48;
  const bool sane = info.frames >= 0 && info.frames < kBeyondAnyInput;
  const sf_count_t frameBytes = bytesPerFrame(info);
  const StatedLength& stated = header.stated;
  if (header.known && (header.flac || frameBytes > 0)) {
    std::optional<uint64_t> frames;
    if (stated.unit == StatedLength::Unit::bytes && frameBytes > 0 &&
        !isPlaceholder(stated.value, stated.bits))
      frames = stated.value / static_cast<uint64_t>(frameBytes);
    // AIFF's frame count is judged as the bytes it comes to as well.
    if (stated.unit == StatedLength::Unit::frames && !isPlaceholder(stated.value, stated.bits) &&
        (stated.bits > 32 ||
         !isPlaceholder(stated.value * static_cast<uint64_t>(frameBytes), stated.bits)))
      frames = stated.value;
    if (frames && *frames < static_cast<uint64_t>(kBeyondAnyInput)) {
      const auto figure = static_cast<sf_count_t>(*frames);
      return info.seekable ? std::max(info.frames, figure) : figure;
    }
    return info.seekable && sane ? info.frames : -1;
  }
  if (!sane) return -1;
  if (info.seekable) return info.frames;
  constexpr sf_count_t kLargest32 = 0xFFFFFFFF;
  for (sf_count_t size = 1; size <= 64; ++size)
    if (info.frames == kLargest32 / size) return -1;
  return info.frames;
}

// The length to show progress against: what a regular file holds, what a
// pipe's header states, or the MPEG decoder's estimate; 0 when unknown.
uint64_t lengthForProgress(const Input& input) {
  const SF_INFO& info = input.info;
  if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG && input.stated < 0) return 0;
  const sf_count_t frames = info.seekable || input.stated < 0 ? info.frames : input.stated;
  return static_cast<uint64_t>(std::max<sf_count_t>(frames, 0));
}

class FileReader final : public RingReader {
 public:
  // `loopFrom` 0: the input is read once. Otherwise a pass of at least that
  // many frames is followed by the next from the start; a first pass
  // shorter ends the input (it is held in memory instead).
  FileReader(const Input& input, std::string path, sf_count_t loopFrom = 0)
      : file_(input.file),
        fd_(input.fd),
        bytesAtOpen_(input.bytes),
        channels_(input.info.channels),
        path_(shownName(path)),
        flac_((input.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC),
        chatters_((input.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG),
        loopFrom_(loopFrom),
        stated_(input.stated),
        estimate_(chatters_ ? input.info.frames : -1),
        feed_(input.feed) {
    // A file at rest that holds less than its header states is known short
    // from the start.
    if (input.info.seekable && input.info.frames < stated_) holdsLess(input.info.frames);
  }
  ~FileReader() override { closeInput({file_, {}, {}, fd_, 0, {}, {}}); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  int channels() const override { return channels_; }
  // [any thread] The note that the input holds less than its header states,
  // once there is one; "" before.
  std::string note() const { return noted_.load() ? note_ : std::string(); }

  std::size_t read(float* to, std::size_t frames, std::string* error) override {
    std::size_t done = 0;
    for (;;) {
      const auto want = static_cast<sf_count_t>(frames - done);
      // libmpg123 prints notes about a damaged stream itself.
      std::optional<StderrMuted> muted;
      if (chatters_) muted.emplace();
      const sf_count_t got = sf_readf_float(file_, to + done * channels_, want);
      muted.reset();
      const sf_count_t read = std::max<sf_count_t>(got, 0);
      const bool failed = got < 0 || (got < want && sf_error(file_) != SF_ERR_NO_ERROR);
      // The reason is taken at once: whatever asks libsndfile next clears it.
      const std::string reason = failed ? libraryReason(file_) : std::string();
      if (failed && !endsInError(pass_ + read)) {
        // A decoder that meets the cut in a file that shrank fails with a
        // reason of its own; it is told as the end it is.
        *error =
            shrinkage().empty() ? "cannot read " + path_ + ": " + reason : endedAfter(pass_ + read);
        return done + static_cast<std::size_t>(read);
      }
      done += static_cast<std::size_t>(read);
      pass_ += read;
      if (read == want) return done;
      // The end of a pass; for a pipe auhost fills, the end of the stream
      // unless reading it failed.
      if (const std::string why = feed_ ? feed_->error() : std::string(); !why.empty()) {
        *error = "cannot read " + path_ + ": " + why;
        return done;
      }
      if (std::string early = endedEarly(); !early.empty()) {
        *error = std::move(early);
        return done;
      }
      if (loopFrom_ == 0 || pass_ < loopFrom_) return done;
      if (firstPass_ < 0) firstPass_ = pass_;
      if (sf_seek(file_, 0, SEEK_SET) != 0) {
        *error =
            "cannot read " + path_ + ": cannot go back to its start (" + libraryReason(file_) + ")";
        return done;
      }
      pass_ = 0;
    }
  }

 private:
  // At the end of a pass: why it came too soon, or "". Against the first
  // pass, the frames it gave; before one has ended, against the length the
  // file states or estimates, only when the file shrank meanwhile. A file
  // that did not change and holds less than its header states (a pipe whose
  // writer stopped early, a file cut short at rest) is what it holds, and
  // the note says so.
  std::string endedEarly() {
    if (firstPass_ >= 0) return pass_ < firstPass_ ? endedAfter(pass_) : std::string();
    if (pass_ >= stated_ && pass_ >= estimate_) return {};
    if (!shrinkage().empty()) return endedAfter(pass_);
    if (pass_ < stated_) holdsLess(pass_);
    return {};
  }

  // Whether a read error met after `frames` frames of the pass is the end of
  // a FLAC that did not change: bytes after its last frame (padding, a tag),
  // met once every frame its STREAMINFO states has been read; or a last frame
  // cut short, met with the decoder at the file's end, and again at the same
  // place on a later pass.
  bool endsInError(sf_count_t frames) {
    if (!flac_ || !shrinkage().empty()) return false;
    if (stated_ >= 0 && frames >= stated_) return true;
    if (firstPass_ >= 0 && endedInError_) return frames == firstPass_;
    endedInError_ = decoderAtEnd();
    return endedInError_;
  }

  // Whether libsndfile has read the file to its end: its descriptor shares
  // its offset with fd_.
  bool decoderAtEnd() const {
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0) return false;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    return at >= 0 && at >= status.st_size;
  }

  // Notes, once, that the input holds `frames` frames, fewer than its header
  // states.
  void holdsLess(sf_count_t frames) {
    if (noted_.load()) return;
    note_ = path_ + " ended after " + std::to_string(frames) + " of the " +
            std::to_string(stated_) + " frames its header states";
    noted_.store(true);
  }

  // Whether the loop plays: its ring is full (a first pass has given
  // loopFrom_ frames) before anything is played, and read on only as it is.
  bool playing() const { return loopFrom_ > 0 && (firstPass_ >= 0 || pass_ >= loopFrom_); }

  // The frames a pass should give, or -1 when that is not known.
  sf_count_t expected() const { return firstPass_ >= 0 ? firstPass_ : stated_; }

  std::string endedAfter(sf_count_t frames) const {
    std::string why = path_ + " ended" + (playing() ? " while playing," : "") + " after " +
                      std::to_string(frames);
    if (expected() >= 0) why += " of its " + std::to_string(expected());
    why += " frames";
    if (std::string shrank = shrinkage(); !shrank.empty()) why += ": " + shrank;
    return why;
  }

  // "" unless the file is shorter now than when it was opened.
  std::string shrinkage() const {
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0 || status.st_size >= bytesAtOpen_) return {};
    return "the file shrank from " + std::to_string(bytesAtOpen_) + " to " +
           std::to_string(status.st_size) + " bytes";
  }

  SNDFILE* file_;
  int fd_;  // the same file, for its size (a FLAC's shares libsndfile's offset); -1 for a pipe
  off_t bytesAtOpen_;
  int channels_;
  std::string path_;
  bool flac_;
  bool chatters_;  // its decoder prints to standard error
  sf_count_t loopFrom_;
  sf_count_t stated_;          // the length the file states, or -1
  sf_count_t estimate_;        // the decoder's estimate of the length, or -1
  sf_count_t pass_ = 0;        // frames read since the file's start
  sf_count_t firstPass_ = -1;  // frames of the first whole pass, once it has ended
  bool endedInError_ = false;  // the first pass ended in a read error at the data's end
  std::string note_;           // written once, before noted_ is set
  std::atomic<bool> noted_{false};
  // The thread that fills the pipe libsndfile reads, if auhost feeds it one.
  std::shared_ptr<const PipeFeed> feed_;
};

// A file read ahead into a ring on a thread of its own, in large pieces
// however small the blocks asked for, overlapping the rendering.
class FileSource final : public Source {
 public:
  FileSource(const Input& input, std::string path)
      : FileSource(input, std::make_unique<FileReader>(input, std::move(path))) {}
  double sampleRate() const override { return info_.samplerate; }
  uint64_t frameCount() const override { return frames_; }
  std::string note() const override { return reader_->note(); }
  std::optional<struct stat> file() const override { return opened_; }
  uint32_t read(float* left, float* right, uint32_t frames) override {
    return ring_.read(left, right, frames);
  }
  FrameRing* readAheadRing() override { return &ring_; }

 private:
  FileSource(const Input& input, std::unique_ptr<FileReader> reader)
      : info_(input.info),
        opened_(input.opened),
        frames_(lengthForProgress(input)),
        reader_(reader.get()),
        ring_(std::move(reader)) {}

  SF_INFO info_;
  std::optional<struct stat> opened_;
  uint64_t frames_;
  const FileReader* reader_;  // owned by the ring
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

// Opens an input file ("-": standard input), or throws with a one-line
// reason why it cannot be used.
Input openInput(const std::string& given) {
  const std::string name = shownName(given);
  const std::string path = given == "-" ? "/dev/stdin" : given;
  // The system's reason when the file cannot be opened at all. A regular
  // file's descriptor stays open beside libsndfile's, to read its header and
  // tell later whether the file shrank. Standard input that is no regular
  // file (a pipe, a socket, a terminal), and a FIFO or socket by name, is a
  // stream auhost reads itself (PipedInput.h).
  const bool standardInput = given == "-";
  // Closed at start, it holds /dev/null now, which must not pass for an input.
  if (standardInput && closedAtStart(STDIN_FILENO))
    throw std::runtime_error("cannot read " + name + ": " + std::strerror(EBADF));
  struct stat status {};
  if ((standardInput ? ::fstat(STDIN_FILENO, &status) : ::stat(path.c_str(), &status)) != 0)
    throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
  if (S_ISDIR(status.st_mode))
    throw std::runtime_error("cannot read " + name + ": " + std::strerror(EISDIR));
  Input input;
  const bool piped = standardInput ? !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode)
                                   : S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
  int stream = -1;
  if (S_ISREG(status.st_mode) || piped) {
    // Standard input's stream is taken as it is: opened anew, a FIFO would
    // wait for a writer of its own, and a socket cannot be.
    const int fd = standardInput && piped ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                          : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
    (piped ? stream : input.fd) = fd;
    if (struct stat held{}; ::fstat(fd, &held) == 0) input.opened = held;
  }
  if (!input.opened) input.opened = status;
  const auto fail = [&input](const std::string& why) {
    closeInput(input);
    throw std::runtime_error(why);
  };
  InputHeader header;
  bool regular = S_ISREG(status.st_mode);
  int sndfileFd = -1;  // a descriptor for libsndfile to read, instead of the path
  if (piped) {
    PipedInput taken = readPiped(stream, name);
    header = taken.header;
    regular = taken.kept;
    input.feed = std::move(taken.feed);
    sndfileFd = taken.fd;
    // A temporary file's descriptor, sharing libsndfile's offset.
    if (taken.kept) input.fd = ::fcntl(taken.fd, F_DUPFD_CLOEXEC, 0);
  } else if (input.fd >= 0) {
    header = readFileHeader(input.fd);
    // A FLAC is read through a descriptor that shares this one's offset, to
    // tell where its decoder is.
    if (header.flac) {
      sndfileFd = ::fcntl(input.fd, F_DUPFD_CLOEXEC, 0);
      if (sndfileFd < 0) fail("cannot read " + name + ": " + std::strerror(errno));
    }
  }
  {
    // libsndfile tries an MPEG decoder on a file it knows no other way to read.
    const StderrMuted muted;
    input.file = sndfileFd >= 0 ? sf_open_fd(sndfileFd, SFM_READ, &input.info, SF_TRUE)
                                : sf_open(path.c_str(), SFM_READ, &input.info);
  }
  if (!input.file) {
    // libsndfile says a file it cannot decode "does not exist or is not a
    // regular file" at times (its error 7), as when the MPEG decoder finds no
    // frame; the file is there.
    constexpr int kLibraryBadFile = 7;
    const bool misleading = regular && sf_error(nullptr) == kLibraryBadFile;
    fail("cannot read " + name + ": " +
         (misleading ? sf_error_number(SF_ERR_UNRECOGNISED_FORMAT) : libraryReason(nullptr)));
  }
  const SF_INFO& info = input.info;
  if (info.channels < 1 || info.channels > 2)
    fail(name + " has " + std::to_string(info.channels) +
         " channels; auhost takes mono or stereo input");
  if (info.samplerate < kMinSampleRate || info.samplerate > kMaxSampleRate)
    fail(name + " has a sample rate of " + std::to_string(info.samplerate) + " Hz; auhost takes " +
         std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) + " Hz");
  if (struct stat now{}; input.fd >= 0 && ::fstat(input.fd, &now) == 0) input.bytes = now.st_size;
  input.stated = statedFrames(info, header);
  return input;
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

  std::string note() const override { return note_; }
  void setNote(std::string note) { note_ = std::move(note); }

  // Takes the `frames` frames `ring` holds, the whole of its input.
  void hold(FrameRing& ring, std::size_t frames) {
    left_.resize(frames);
    right_.resize(frames);
    left_.resize(ring.read(left_.data(), right_.data(), static_cast<uint32_t>(frames)));
    right_.resize(left_.size());
  }

 private:
  double rate_;
  std::vector<float> left_, right_;
  std::string note_;
  uint64_t at_ = 0;  // render thread: the next frame
};

// A file looped from the disk through a ring that holds two seconds or more:
// the device's thread is never short of frames unless the file thread stalls
// for over a second.
class StreamedLoop final : public LoopSource {
 public:
  // `ring` is full; `reader` is its reader.
  StreamedLoop(double rate, std::unique_ptr<FrameRing> ring, const FileReader* reader)
      : rate_(rate), ring_(std::move(ring)), reader_(reader) {}
  double sampleRate() const override { return rate_; }
  bool empty() const override { return false; }
  uint32_t next(float* left, float* right, uint32_t frames) noexcept override {
    return ring_->readNow(left, right, frames);
  }
  std::string readError() const override { return ring_->readError(); }
  std::string note() const override { return reader_->note(); }

 private:
  double rate_;
  std::unique_ptr<FrameRing> ring_;
  const FileReader* reader_;  // owned by the ring
};

}  // namespace

std::unique_ptr<Source> openFileSource(const std::string& path) {
  return std::make_unique<FileSource>(openInput(path), path);
}

std::unique_ptr<LoopSource> openFileLoop(const std::string& path) {
  const Input input = openInput(path);
  const SF_INFO& info = input.info;
  if (!info.seekable) {
    // Read once and kept. A length the header states is checked before
    // reading; the frames read are counted in any case.
    const std::string tooLong = shownName(path) + " is longer than " +
                                std::to_string(kMaxHeldFrames) +
                                " frames, the most auhost holds in memory of an input it cannot " +
                                "read again from its start (a pipe)";
    if (input.stated > sf_count_t{kMaxHeldFrames}) {
      closeInput(input);
      throw std::runtime_error(tooLong);
    }
    FileSource source(input, path);
    auto loop = std::make_unique<HeldLoop>(info.samplerate);
    loop->hold(source, kMaxHeldFrames, tooLong);
    loop->setNote(source.note());
    return loop;
  }
  // Read ahead until the ring is full. An input over before that is all in
  // it: held in memory, the file closed, rather than read round and round.
  const std::size_t capacity =
      std::max<std::size_t>(FrameRing::kCapacity, 2 * std::size_t(info.samplerate));
  auto reader = std::make_unique<FileReader>(input, path, static_cast<sf_count_t>(capacity));
  const FileReader* notes = reader.get();
  auto ring = std::make_unique<FrameRing>(std::move(reader), capacity);
  const std::size_t held = ring->awaitFull();
  if (std::string error = ring->readError(); !error.empty()) throw std::runtime_error(error);
  if (held == capacity)
    return std::make_unique<StreamedLoop>(info.samplerate, std::move(ring), notes);
  auto loop = std::make_unique<HeldLoop>(info.samplerate);
  loop->hold(*ring, held);
  loop->setNote(notes->note());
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
