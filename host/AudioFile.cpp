#include "host/AudioFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "host/Descriptor.h"
#include "host/FrameRing.h"
#include "host/HeldFile.h"
#include "host/InputHeader.h"
#include "host/PipedInput.h"
#include "host/ShownName.h"
#include "host/StandardDescriptors.h"
#include "host/SndfileReason.h"
#include "host/Stderr.h"

namespace auhost {
namespace {

// What a file at rest lacks of the length its header states: `held` of
// `stated` frames, or bytes of sound where its codec's frames do not tell.
struct Shortfall {
  sf_count_t held = 0, stated = 0;
  bool inBytes = false;
};

// An input as opened: libsndfile's handle, the length its header states
// (-1: none), and what libsndfile reads: a seekable file through auhost's
// own descriptor (its size then, to tell later whether it shrank), a pipe a
// thread of auhost's fills, or a device.
struct Input {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  sf_count_t stated = -1;
  // libsndfile's count where no header states the length (an MPEG decoder's
  // estimate, a headerless file's size), or -1.
  sf_count_t counted = -1;
  std::optional<Shortfall> shortfall;  // known on opening
  std::shared_ptr<HeldFile> held;
  off_t bytes = 0;
  std::shared_ptr<const ReadFailure> failure;  // of the pipe's feeding thread, or of the file
  std::optional<struct stat> opened;           // what was opened, as held then
};

void closeInput(const Input& input) {
  if (input.file) sf_close(input.file);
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
// containers whose header auhost reads (InputHeader.h), the figure is the
// header's own: its frame count (AIFF's COMM, FLAC's STREAMINFO), or in a
// codec whose frames all take the same bytes its byte count; a placeholder,
// or a field cut off, states no length: a regular file's length is then what
// libsndfile counts in it, a pipe's is not known. For other codecs and
// containers, what libsndfile counts. None for an MPEG stream, whose decoder
// estimates the length, nor for a headerless file.
sf_count_t statedFrames(const SF_INFO& info, const InputHeader& header) {
  const int container = info.format & SF_FORMAT_TYPEMASK;
  if (container == SF_FORMAT_MPEG || container == SF_FORMAT_RAW) return -1;
  constexpr sf_count_t kBeyondAnyInput = sf_count_t{1} << 48;
  const bool sane = info.frames >= 0 && info.frames < kBeyondAnyInput;
  const sf_count_t frameBytes = bytesPerFrame(info);
  const StatedLength& count = header.frames;
  const StatedLength& bytes = header.bytes;
  std::optional<uint64_t> frames;
  // A frame count is judged as the bytes it comes to as well.
  if (count.stated && !isPlaceholder(count.value, count.bits) &&
      (count.bits > 32 || frameBytes == 0 ||
       !isPlaceholder(count.value * static_cast<uint64_t>(frameBytes), count.bits)))
    frames = count.value;
  else if (!count.stated && bytes.stated && frameBytes > 0 &&
           !isPlaceholder(bytes.value, bytes.bits))
    frames = bytes.value / static_cast<uint64_t>(frameBytes);
  if (header.known && frames && *frames < static_cast<uint64_t>(kBeyondAnyInput)) {
    const auto figure = static_cast<sf_count_t>(*frames);
    return info.seekable ? std::max(info.frames, figure) : figure;
  }
  return info.seekable && sane ? info.frames : -1;
}

// What a file at rest holds less than its header states, if it does. Where
// libsndfile counts fewer frames in it than its header states, in frames;
// otherwise the header's byte count against the bytes present says whether
// it is cut (a codec whose frames vary in size): in frames where libsndfile
// counts fewer in what is there than in the input as long as the header
// says (its codec's blocks tell), else in bytes of sound.
std::optional<Shortfall> shortfallAtRest(const Input& input, const InputHeader& header) {
  if (!input.held) return std::nullopt;
  if (input.stated >= 0 && input.info.frames < input.stated)
    return Shortfall{input.info.frames, input.stated, false};
  const StatedLength& bytes = header.bytes;
  if (!header.soundAt || !bytes.stated || isPlaceholder(bytes.value, bytes.bits))
    return std::nullopt;
  const uint64_t soundAt = *header.soundAt;
  const auto there = static_cast<uint64_t>(input.held->bytes());
  const uint64_t present = there > soundAt ? there - soundAt : 0;
  if (bytes.value <= present) return std::nullopt;
  const sf_count_t whole = input.held->framesIn(static_cast<sf_count_t>(soundAt + bytes.value));
  if (whole > input.info.frames) return Shortfall{input.info.frames, whole, false};
  return Shortfall{static_cast<sf_count_t>(present), static_cast<sf_count_t>(bytes.value), true};
}

// The length to show progress against: what a regular file holds, what a
// pipe's header states, or libsndfile's count where no header states it (the
// MPEG decoder's estimate); 0 when unknown.
uint64_t lengthForProgress(const Input& input) {
  const SF_INFO& info = input.info;
  if (input.stated < 0 && input.counted < 0) return 0;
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
        held_(input.held),
        bytesAtOpen_(input.bytes),
        channels_(input.info.channels),
        path_(shownName(path)),
        flac_((input.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC),
        chatters_((input.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG),
        loopFrom_(loopFrom),
        stated_(input.stated),
        estimate_(input.counted),
        failure_(input.failure) {
    // A file at rest that holds less than its header states is known short
    // from the start.
    if (const auto& s = input.shortfall)
      holdsLess(s->held, s->stated, s->inBytes ? "bytes of sound" : "frames");
  }
  ~FileReader() override { sf_close(file_); }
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
      // The end of a pass, unless reading the file or the stream auhost
      // passes on failed.
      if (const std::string why = failure_ ? failure_->error() : std::string(); !why.empty()) {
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
    if (pass_ < stated_) holdsLess(pass_, stated_, "frames");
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

  // Whether libsndfile has read the file to its end.
  bool decoderAtEnd() const { return held_ && held_->readToEnd(); }

  // Notes, once, that the input holds `held` frames (or bytes of sound),
  // fewer than the `stated` its header states.
  void holdsLess(sf_count_t held, sf_count_t stated, const char* unit) {
    if (noted_.load()) return;
    note_ = path_ + " ended after " + std::to_string(held) + " of the " + std::to_string(stated) +
            " " + unit + " its header states";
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
    if (!held_ || ::fstat(held_->fd(), &status) != 0 || status.st_size >= bytesAtOpen_) return {};
    return "the file shrank from " + std::to_string(bytesAtOpen_) + " to " +
           std::to_string(status.st_size) + " bytes";
  }

  SNDFILE* file_;
  std::shared_ptr<HeldFile> held_;  // the file libsndfile reads, for its size; null for a pipe
  off_t bytesAtOpen_;
  int channels_;
  std::string path_;
  bool flac_;
  bool chatters_;  // its decoder prints to standard error
  sf_count_t loopFrom_;
  sf_count_t stated_;          // the length the file states, or -1
  sf_count_t estimate_;        // libsndfile's count where no header states the length, or -1
  sf_count_t pass_ = 0;        // frames read since the file's start
  sf_count_t firstPass_ = -1;  // frames of the first whole pass, once it has ended
  bool endedInError_ = false;  // the first pass ended in a read error at the data's end
  std::string note_;           // written once, before noted_ is set
  std::atomic<bool> noted_{false};
  std::shared_ptr<const ReadFailure> failure_;  // why reading the file or stream failed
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

// The headerless formats libsndfile tells by a file name's extension alone,
// as its own table has them: u-law (.au, .snd), Dialogic ADPCM (.vox,
// .vox8; .vox6 at 6 kHz), GSM 6.10 (.gsm), mono at 8 kHz.
std::optional<SF_INFO> headerlessByName(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr struct {
    std::string_view extension;
    int format, rate;
  } kByName[] = {{"au", SF_FORMAT_RAW | SF_FORMAT_ULAW, 8000},
                 {"snd", SF_FORMAT_RAW | SF_FORMAT_ULAW, 8000},
                 {"vox", SF_FORMAT_RAW | SF_FORMAT_VOX_ADPCM, 8000},
                 {"vox8", SF_FORMAT_RAW | SF_FORMAT_VOX_ADPCM, 8000},
                 {"vox6", SF_FORMAT_RAW | SF_FORMAT_VOX_ADPCM, 6000},
                 {"gsm", SF_FORMAT_RAW | SF_FORMAT_GSM610, 8000}};
  for (const auto& known : kByName) {
    if (known.extension != extension) continue;
    SF_INFO info{};
    info.format = known.format;
    info.channels = 1;
    info.samplerate = known.rate;
    return info;
  }
  return std::nullopt;
}

// What `open` gives, run with /proc/self/fd for the current folder. libsndfile
// looks for a Mac resource fork beside an input whose format its bytes do
// not tell, and beside a descriptor it has no name for that is "._" and
// ".AppleDouble/" in the current folder; in /proc/self/fd no such name can
// be, so nothing beside auhost changes how an input reads. No other thread
// of auhost resolves a name meanwhile. Where there is no /proc, it stays.
SNDFILE* openedAway(const std::function<SNDFILE*()>& open) {
  const Descriptor here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  const bool away = here.get() >= 0 && ::chdir("/proc/self/fd") == 0;
  SNDFILE* file = open();
  if (away && ::fchdir(here.get()) != 0) {
    const int error = errno;
    if (file) sf_close(file);
    throw std::runtime_error(std::string("cannot go back to the current folder: ") +
                             std::strerror(error));
  }
  return file;
}

// Opens an input file ("-": standard input), or throws with a one-line
// reason why it cannot be used.
Input openInput(const std::string& given) {
  const std::string name = shownName(given);
  const bool standardInput = given == "-";
  const auto cannot = [&name](int error) {
    return std::runtime_error("cannot read " + name + ": " + std::strerror(error));
  };
  // Closed at start, it holds /dev/null now, which must not pass for an input.
  if (standardInput && closedAtStart(STDIN_FILENO)) throw cannot(EBADF);
  // Standard input is read as it stands, from where it stands, whoever
  // opened it; a name is opened once (a FIFO waits for a writer), and only
  // that descriptor is read from then on.
  Descriptor fd(standardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                              : ::open(given.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) throw cannot(errno);
  if (S_ISDIR(status.st_mode)) throw cannot(EISDIR);
  // Open for writing only, it gives nothing to read, as cat finds.
  if ((::fcntl(fd.get(), F_GETFL) & O_ACCMODE) == O_WRONLY) throw cannot(EBADF);
  Input input;
  input.opened = status;
  const auto fail = [&input](const std::string& why) {
    closeInput(input);
    throw std::runtime_error(why);
  };
  // A regular file or a block device is read where it is. Standard input
  // that is neither (a pipe, a socket, a terminal), and a FIFO by name, is a
  // stream auhost reads itself (PipedInput.h); a device by name is read as
  // libsndfile reads one.
  InputHeader header;
  int stream = -1;  // a descriptor libsndfile reads as it comes
  if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
    input.held = std::make_shared<HeldFile>(std::move(fd));
  } else if (standardInput || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
    PipedInput piped = readPiped(fd.release(), name);
    if (piped.kept) {
      input.held = std::make_shared<HeldFile>(Descriptor(piped.fd));
    } else {
      stream = piped.fd;
      header = piped.header;
      input.failure = std::move(piped.feed);
    }
  } else {
    stream = fd.release();
  }
  if (input.held) {
    header = readFileHeader(input.held->fd(), input.held->base());
    input.failure = std::shared_ptr<const ReadFailure>(input.held, &input.held->failure());
    if (struct stat now{}; ::fstat(input.held->fd(), &now) == 0) input.bytes = now.st_size;
  }
  {
    // libsndfile tries an MPEG decoder on a file it knows no other way to read.
    const StderrMuted muted;
    input.file = openedAway([&] {
      return input.held ? input.held->open(input.info)
                        : sf_open_fd(stream, SFM_READ, &input.info, SF_TRUE);
    });
    // A named file of a headerless format, whose name alone tells it.
    if (!input.file && input.held && !standardInput &&
        sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT) {
      if (const auto byName = headerlessByName(given)) {
        input.info = *byName;
        input.file = input.held->open(input.info);
      }
    }
  }
  if (!input.file) {
    // libsndfile says a file it cannot decode "does not exist or is not a
    // regular file" at times (its error 7), as when the MPEG decoder finds no
    // frame; the file is there. One cut inside its header fails for reasons
    // of its own; the cut is the truth.
    constexpr int kLibraryBadFile = 7;
    const bool misleading = input.held && sf_error(nullptr) == kLibraryBadFile;
    fail("cannot read " + name + ": " +
         (header.endsInHeader ? std::string("it ends inside its header")
          : misleading        ? std::string(sf_error_number(SF_ERR_UNRECOGNISED_FORMAT))
                              : libraryReason(nullptr)));
  }
  const SF_INFO& info = input.info;
  if (info.channels < 1 || info.channels > 2)
    fail(name + " has " + std::to_string(info.channels) +
         " channels; auhost takes mono or stereo input");
  if (info.samplerate < kMinSampleRate || info.samplerate > kMaxSampleRate)
    fail(name + " has a sample rate of " + std::to_string(info.samplerate) + " Hz; auhost takes " +
         std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) + " Hz");
  input.stated = statedFrames(info, header);
  const int container = info.format & SF_FORMAT_TYPEMASK;
  if (container == SF_FORMAT_MPEG || (container == SF_FORMAT_RAW && info.seekable))
    input.counted = info.frames;
  input.shortfall = shortfallAtRest(input, header);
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
