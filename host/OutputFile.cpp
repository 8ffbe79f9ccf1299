#include "host/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "host/Commands.h"
#include "host/FrameRing.h"
#include "host/ReplacedFile.h"
#include "host/ShownName.h"
#include "host/SndfileReason.h"

namespace auhost {
namespace {

std::string lowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// What auhost writes for an output path, by extension.
struct OutputFormat {
  const char* name = "WAV";  // for messages
  int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  bool lossy = false;    // a fixed range: clip instead of wrapping
  bool streams = false;  // written front to back, so a FIFO can take it
  // The encoder writes nothing, not even its header, before the first frames.
  bool headerWithFirstFrames = false;
  // libsndfile writes a file of no frames that it reads back.
  bool canBeEmpty = true;
};

OutputFormat formatForPath(const std::string& path) {
  const std::string ext = lowerExtension(path);
  if (ext == "aif" || ext == "aiff")
    return {.name = "AIFF", .format = SF_FORMAT_AIFF | SF_FORMAT_FLOAT};
  if (ext == "caf") return {.name = "CAF", .format = SF_FORMAT_CAF | SF_FORMAT_FLOAT};
  if (ext == "au" || ext == "snd")
    return {.name = "AU", .format = SF_FORMAT_AU | SF_FORMAT_FLOAT, .streams = true};
  if (ext == "w64") return {.name = "W64", .format = SF_FORMAT_W64 | SF_FORMAT_FLOAT};
  if (ext == "rf64") return {.name = "RF64", .format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT};
  // Not to a FIFO either: on closing, the encoder writes its summary block
  // again where it would have seeked back to, and on a pipe those bytes
  // follow the last frame, where a decoder loses sync.
  if (ext == "flac")
    return {.name = "FLAC",
            .format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
            .lossy = true,
            .headerWithFirstFrames = true};
  if (ext == "ogg" || ext == "oga")
    return {.name = "Ogg Vorbis",
            .format = SF_FORMAT_OGG | SF_FORMAT_VORBIS,
            .lossy = true,
            .streams = true};
  if (ext == "opus")
    return {.name = "Ogg Opus",
            .format = SF_FORMAT_OGG | SF_FORMAT_OPUS,
            .lossy = true,
            .streams = true,
            .canBeEmpty = false};
  // Not to a FIFO: the encoder leaves room at the start for a summary it
  // writes there last, and a reader takes the placeholder for the length.
  if (ext == "mp3")
    return {.name = "MP3",
            .format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
            .lossy = true,
            .headerWithFirstFrames = true};
  return {};
}

}  // namespace

// The output file; a ring's file thread writes the frames into it. libsndfile
// writes through the calls below, so the system's reason for a failed write
// is known whatever the encoder makes of it.
struct OutputFile::Impl final : RingWriter {
  static constexpr std::size_t kSettleFrames = std::size_t{1} << 17;  // 1 MiB of float frames

  explicit Impl(const std::string& given) : path(shownName(given)), out(given) {}

  std::string path;  // as messages show it
  ReplacedFile out;
  OutputFormat format{};
  SNDFILE* file = nullptr;
  int ioError = 0;             // errno of the first read, write or seek of the file that failed
  uint64_t framesWritten = 0;  // file thread, then main thread
  std::size_t unsettled = 0;   // file thread: frames written since writeback was started

  // Why the file could not be written: the system's reason when there is one.
  std::string failure() {
    notePipeReaderGone();
    if (ioError != 0) return "cannot write " + path + ": " + std::strerror(ioError);
    const std::string why = file && sf_error(file) == SF_ERR_NO_ERROR
                                ? "the audio library could not write it"
                                : libraryReason(file);
    return "cannot write " + path + ": " + why;
  }
  void note(int error) {
    if (ioError == 0) ioError = error;
  }
  // libsndfile writes a FIFO itself and does not always pass on why a write
  // failed; a reader gone shows on the descriptor.
  void notePipeReaderGone() {
    pollfd state{out.fd(), POLLOUT, 0};
    if (out.isPipe() && out.fd() >= 0 && ::poll(&state, 1, 0) == 1 && (state.revents & POLLERR))
      note(EPIPE);
  }

  bool write(const float* from, std::size_t frames, std::string* error) override {
    const auto n = static_cast<sf_count_t>(frames);
    // Some encoders let a failed write pass: every write is checked here.
    if (sf_writef_float(file, from, n) != n || ioError != 0 || sf_error(file) != SF_ERR_NO_ERROR) {
      *error = failure();
      return false;
    }
    framesWritten += frames;
    if (out.inPlace()) return true;
    // Starts the writeback of what is written so far, now and then, here on
    // the file thread: a rename that replaces a file makes some file systems
    // (ext4) flush the new one first, which would otherwise all fall on
    // commit().
    unsettled += frames;
    if (unsettled >= kSettleFrames) {
      ::sync_file_range(out.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
      unsettled = 0;
    }
    return true;
  }

  // libsndfile's file operations, on the file's descriptor.
  static Impl& of(void* user) { return *static_cast<Impl*>(user); }
  static sf_count_t ioLength(void* user) {
    struct stat status {};
    if (::fstat(of(user).out.fd(), &status) != 0) {
      of(user).note(errno);
      return -1;
    }
    return status.st_size;
  }
  static sf_count_t ioSeek(sf_count_t offset, int whence, void* user) {
    const off_t at = ::lseek(of(user).out.fd(), offset, whence);
    if (at < 0) of(user).note(errno);
    return at;
  }
  static sf_count_t ioRead(void* to, sf_count_t bytes, void* user) {
    sf_count_t done = 0;
    while (done < bytes) {
      const ssize_t n = ::read(of(user).out.fd(), static_cast<char*>(to) + done,
                               static_cast<std::size_t>(bytes - done));
      if (n > 0) {
        done += n;
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        of(user).note(errno);
        break;
      }
    }
    return done;
  }
  static sf_count_t ioWrite(const void* from, sf_count_t bytes, void* user) {
    sf_count_t done = 0;
    while (done < bytes) {
      const ssize_t n = ::write(of(user).out.fd(), static_cast<const char*>(from) + done,
                                static_cast<std::size_t>(bytes - done));
      if (n > 0) {
        done += n;
      } else if (n == 0 || errno != EINTR) {
        of(user).note(n == 0 ? EIO : errno);
        break;
      }
    }
    return done;
  }
  static sf_count_t ioTell(void* user) { return ioSeek(0, SEEK_CUR, user); }
  static SF_VIRTUAL_IO* io() {
    static SF_VIRTUAL_IO calls{ioLength, ioSeek, ioRead, ioWrite, ioTell};
    return &calls;
  }

  // Opens `file` on the file's descriptor; throws with the reason when libsndfile cannot.
  void openFile(SF_INFO& info) {
    // libsndfile writes a FIFO as a stream only through a descriptor it
    // sees is one; there every write is checked through sf_error.
    file = out.isPipe() ? sf_open_fd(out.fd(), SFM_WRITE, &info, SF_FALSE)
                        : sf_open_virtual(io(), SFM_WRITE, &info, this);
    if (file) return;
    notePipeReaderGone();
    const std::string why = ioError ? std::strerror(ioError) : libraryReason(nullptr);
    throw std::runtime_error("cannot write " + path + ": " + why);
  }

  // An existing output that is no regular file (a device, a FIFO) is written
  // in place: there is nothing to replace. Anything else goes into a
  // temporary file first.
  void open(SF_INFO& info) {
    if (out.isPipe() && !format.streams)
      throw std::runtime_error("cannot write " + path + ": " + format.name +
                               " needs a file it can seek in, not a FIFO; a FIFO takes .au, "
                               ".ogg or .opus");
    out.open();
    // A terminal, say: libsndfile would take it for a file and seek in it.
    if (out.inPlace() && !out.isPipe() && ::lseek(out.fd(), 0, SEEK_CUR) < 0)
      throw std::runtime_error("cannot write " + path +
                               ": a device auhost cannot seek in; write to a file or a FIFO");
    openFile(info);
  }
};

OutputFile::OutputFile(const std::string& path, double sampleRate,
                       const std::optional<struct stat>& input) {
  const OutputFormat format = formatForPath(path);
  SF_INFO info{};
  info.samplerate = static_cast<int>(std::lround(sampleRate));
  info.channels = 2;
  info.format = format.format;
  if (!sf_format_check(&info))
    throw std::runtime_error("cannot write " + shownName(path) + ": format not available at " +
                             std::to_string(info.samplerate) + " Hz");
  // On failure the Impl goes with what it opened.
  impl_ = std::make_unique<Impl>(path);
  // Decided on the file held, the one that is written or replaced, through
  // whatever path or link OUTPUT names it.
  if (input && impl_->out.holds(*input))
    throw UsageError("OUTPUT " + shownName(path) + " is the input file; choose another OUTPUT");
  impl_->format = format;
  impl_->open(info);
  if (format.lossy) sf_command(impl_->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
  if (impl_->file) sf_close(impl_->file);
}

bool OutputFile::isStandardOutput() const {
  return impl_->out.isStandardOutput();
}

void OutputFile::commit() {
  Impl& o = *impl_;
  // With no frame at all, FLAC and MP3 encoders would write nothing, not a
  // file with no frames: their header is asked for.
  if (o.framesWritten == 0 && o.format.headerWithFirstFrames)
    sf_command(o.file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  if (o.framesWritten == 0 && !o.format.canBeEmpty)
    throw std::runtime_error("cannot write " + o.path +
                             ": no frames to write, and libsndfile cannot write a valid " +
                             o.format.name + " file with none");
  // Closing writes what the encoder holds back, and the header.
  const bool libraryFailed = sf_error(o.file) != SF_ERR_NO_ERROR;
  const std::string libraryFailure = libraryFailed ? o.failure() : std::string();
  const int closed = sf_close(o.file);
  o.file = nullptr;
  if (o.ioError != 0) throw std::runtime_error(o.failure());
  if (libraryFailed) throw std::runtime_error(libraryFailure);
  if (closed != 0)
    throw std::runtime_error("cannot write " + o.path + ": " + sf_error_number(closed));
  o.out.commit();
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
  if (FrameRing* ring = source.readAheadRing()) {
    impl_->ring = ring;
  } else {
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
