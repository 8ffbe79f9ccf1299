// What auhost reads: the length an input's header states, and standard
// input of every kind.

#include <pthread.h>
#include <sys/socket.h>

#include <functional>
#include <optional>
#include <string_view>

#include "tests/host/AuhostFixture.h"

using namespace auhost_test;

namespace {

const std::vector<std::string> kBypass = {"--param", "bypass=1", "--param", "volume=1"};

std::vector<std::string> renderArgs(const std::string& in, const std::string& out) {
  std::vector<std::string> args = {"render"};
  args.insert(args.end(), kBypass.begin(), kBypass.end());
  args.insert(args.end(), {in, out});
  return args;
}

// A stream on auhost's standard input: a pipe or a socket pair (as Node.js
// and inetd-style services give a child). A thread writes `bytes` into the
// other end and closes it. A reading end set not to wait (O_NONBLOCK, as a
// program sharing it may leave it) gets its bytes in pieces after pauses,
// so that it is found empty at times, at the start first.
class Stream {
 public:
  enum class Kind { pipe, socket };
  Stream(Kind kind, bool nonBlocking, std::string bytes) {
    int ends[2] = {-1, -1};
    EXPECT_EQ(kind == Kind::pipe ? pipe2(ends, O_CLOEXEC)
                                 : socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends),
              0);
    reading_ = ends[0];
    if (nonBlocking) fcntl(reading_, F_SETFL, fcntl(reading_, F_GETFL) | O_NONBLOCK);
    writer_ = std::thread([to = ends[1], nonBlocking, bytes = std::move(bytes)] {
      // A write after the reader has gone fails with EPIPE rather than end
      // the test.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      const std::size_t piece = nonBlocking ? 16384 : bytes.size();
      for (std::size_t done = 0; done < bytes.size();) {
        if (nonBlocking) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const ssize_t n = write(to, bytes.data() + done, std::min(piece, bytes.size() - done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(to);
    });
  }
  ~Stream() {
    if (reading_ >= 0) close(reading_);
    writer_.join();
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Runs auhost with this stream as its standard input.
  Outcome run(Auhost& host, std::vector<std::string> args) {
    host.stdinFd = reading_;
    const pid_t pid = host.start(std::move(args));
    host.stdinFd = -1;
    // auhost's copy alone is left: once it has gone, the writer's next
    // write fails.
    close(reading_);
    reading_ = -1;
    return host.finish(pid);
  }

 private:
  int reading_ = -1;
  std::thread writer_;
};

Outcome runOnPipe(Auhost& host, std::string bytes, std::vector<std::string> args) {
  Stream stream(Stream::Kind::pipe, false, std::move(bytes));
  return stream.run(host, std::move(args));
}

bool allFinite(const Audio& a) {
  return std::all_of(a.samples.begin(), a.samples.end(), [](float s) { return std::isfinite(s); });
}

// Bytes written field by field, little-endian unless asked.
class Bytes {
 public:
  explicit Bytes(bool big = false) : big_(big) {}
  Bytes& text(std::string_view t) {
    bytes_ += t;
    return *this;
  }
  Bytes& n(uint64_t v, int size) {
    for (int i = 0; i < size; ++i)
      bytes_ += static_cast<char>(v >> (8 * (big_ ? size - 1 - i : i)));
    return *this;
  }
  operator std::string() const { return bytes_; }

 private:
  bool big_;
  std::string bytes_;
};

// `frames` frames of a 16-bit stereo tone.
std::string sound(int frames, bool big = false) {
  Bytes b(big);
  for (int i = 0; i < frames; ++i)
    for (int c = 1; c <= 2; ++c)
      b.n(static_cast<uint16_t>(static_cast<int16_t>(9000 * std::sin(0.03 * i * c))), 2);
  return b;
}

// The layouts below hold 16-bit stereo at 44.1 kHz; each takes the figure
// its header states as written there, and the sound that follows.

// The 16 bytes of a WAV's (or W64's) format chunk: PCM, stereo, 44.1 kHz,
// 16-bit.
std::string pcmFormat(bool big = false) {
  return Bytes(big).n(1, 2).n(2, 2).n(44100, 4).n(44100 * 4, 4).n(4, 2).n(16, 2);
}

// A RIFF WAV, or a big-endian RIFX one; `before` goes between the fmt and
// the data chunks.
std::string wav(uint32_t dataSize, const std::string& data, const std::string& before = "",
                bool rifx = false, std::optional<uint32_t> riffSize = {}) {
  const std::string body = Bytes(rifx)
                               .text("WAVEfmt ")
                               .n(16, 4)
                               .text(pcmFormat(rifx))
                               .text(before)
                               .text("data")
                               .n(dataSize, 4)
                               .text(data);
  return Bytes(rifx).text(rifx ? "RIFX" : "RIFF").n(riffSize.value_or(body.size()), 4).text(body);
}

// A LIST chunk holding a comment of `size` letters.
std::string listComment(std::size_t size) {
  return Bytes()
      .text("LIST")
      .n(4 + 8 + size, 4)
      .text("INFOICMT")
      .n(size, 4)
      .text(std::string(size, 'c'));
}

// An RF64: its data size, 64-bit, in the ds64 chunk.
std::string rf64(uint64_t dataSize, const std::string& data) {
  return Bytes()
      .text("RF64")
      .n(0xFFFFFFFF, 4)
      .text("WAVEds64")
      .n(28, 4)
      .n(0, 8)
      .n(dataSize, 8)
      .n(0, 8)
      .n(0, 4)
      .text("fmt ")
      .n(16, 4)
      .text(pcmFormat())
      .text("data")
      .n(0xFFFFFFFF, 4)
      .text(data);
}

// A Sony Wave64: GUIDs for names, 64-bit sizes counting the chunk's own 24
// bytes, chunks padded to 8 bytes but for the last, as libsndfile writes it.
std::string w64Guid(std::string_view name) {
  return std::string(name) + std::string("\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 12);
}
std::string w64(uint64_t dataChunkSize, const std::string& data) {
  const std::string body = Bytes()
                               .text(w64Guid("wave"))
                               .text(w64Guid("fmt "))
                               .n(24 + 16, 8)
                               .text(pcmFormat())
                               .text(w64Guid("data"))
                               .n(dataChunkSize, 8)
                               .text(data);
  const std::string riff("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16);
  return Bytes().text(riff).n(24 + body.size(), 8).text(body);
}

// An AIFF, or an AIFC in `codec`; `before` goes before the COMM chunk, and
// `offset` bytes (the SSND offset) before the sound.
std::string aiff(uint32_t frames, const std::string& data, const std::string& before = "",
                 std::string_view codec = "", uint32_t offset = 0) {
  const std::string rate("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);  // 44100, an 80-bit float
  Bytes body(true);
  if (codec.empty())
    body.text("AIFF");
  else
    body.text("AIFCFVER").n(4, 4).n(0xA2805140, 4);
  body.text(before)
      .text("COMM")
      .n(codec.empty() ? 18 : 24, 4)
      .n(2, 2)
      .n(frames, 4)
      .n(16, 2)
      .text(rate);
  if (!codec.empty()) body.text(codec).n(0, 2);
  body.text("SSND").n(8 + offset + data.size(), 4).n(offset, 4).n(0, 4);
  body.text(std::string(offset, '\x55')).text(data);
  const std::string bytes = body;
  return Bytes(true).text("FORM").n(bytes.size(), 4).text(bytes);
}

// An ANNO chunk (an AIFF's text), padded to an even length.
std::string anno(std::string text) {
  if (text.size() % 2) text += ' ';
  return Bytes(true).text("ANNO").n(text.size(), 4).text(text);
}

// A Sun AU of 16-bit PCM.
std::string au(uint32_t dataSize, const std::string& data) {
  return Bytes(true).text(".snd").n(24, 4).n(dataSize, 4).n(3, 4).n(44100, 4).n(2, 4).text(data);
}

// A CAF of big-endian 16-bit PCM; its data chunk begins with a 4-byte edit
// count.
std::string caf(uint64_t dataChunkSize, const std::string& data) {
  return Bytes(true)
      .text("caff")
      .n(1, 2)
      .n(0, 2)
      .text("desc")
      .n(32, 8)
      .n(0x40E5888000000000, 8)  // 44100, a double
      .text("lpcm")
      .n(0, 4)
      .n(4, 4)
      .n(1, 4)
      .n(2, 4)
      .n(16, 4)
      .text("data")
      .n(dataChunkSize, 8)
      .n(0, 4)
      .text(data);
}

// The containers and codecs libsndfile writes that auhost reads the header
// of, each with a name for its files.
const std::pair<int, const char*> kContainers[] = {{SF_FORMAT_WAV, "wav"},
                                                   {SF_FORMAT_AIFF, "aiff"},
                                                   {SF_FORMAT_AU, "au"},
                                                   {SF_FORMAT_W64, "w64"},
                                                   {SF_FORMAT_CAF, "caf"}};
const std::pair<int, const char*> kCodecs[] = {
    {SF_FORMAT_PCM_S8, "s8"},        {SF_FORMAT_PCM_U8, "u8"},
    {SF_FORMAT_PCM_16, "16"},        {SF_FORMAT_PCM_24, "24"},
    {SF_FORMAT_PCM_32, "32"},        {SF_FORMAT_FLOAT, "float"},
    {SF_FORMAT_DOUBLE, "double"},    {SF_FORMAT_ULAW, "ulaw"},
    {SF_FORMAT_ALAW, "alaw"},        {SF_FORMAT_IMA_ADPCM, "ima"},
    {SF_FORMAT_MS_ADPCM, "msadpcm"}, {SF_FORMAT_GSM610, "gsm"},
    {SF_FORMAT_G721_32, "g721"},     {SF_FORMAT_G723_24, "g723-24"},
    {SF_FORMAT_G723_40, "g723-40"},  {SF_FORMAT_NMS_ADPCM_16, "nms"},
    {SF_FORMAT_DWVW_16, "dwvw16"},   {SF_FORMAT_DWVW_24, "dwvw24"},
    {SF_FORMAT_ALAC_16, "alac16"},   {SF_FORMAT_ALAC_24, "alac24"},
};

// Writes 4000 frames of a tone at 8 kHz in every codec each container takes
// (stereo where it takes two channels) into `dir`, one file at a time, and
// calls `each` with the file's name.
void forEveryCodec(const fs::path& dir, const std::function<void(const std::string&)>& each) {
  for (const auto& [container, extension] : kContainers) {
    for (const auto& [codec, codecName] : kCodecs) {
      SF_INFO info{0, 8000, 2, container | codec, 0, 0};
      if (!sf_format_check(&info)) info.channels = 1;
      if (!sf_format_check(&info)) continue;
      const std::string name = std::string(codecName) + "." + extension;
      writeAudio(dir / name, tone(8000, info.channels, 4000), info.format);
      each(name);
    }
  }
}

// Where the sound of a file begins and how many bytes of it its header
// states, found by the names of its chunks: WAV, W64, AIFF (past its SSND
// offset), AU, CAF (past its edit count).
struct Sound {
  std::size_t at = 0, bytes = 0;
};
Sound soundIn(const std::string& f) {
  const auto n = [&f](std::size_t at, int size, bool big) {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i)
      v |= uint64_t{static_cast<unsigned char>(f[at + (big ? size - 1 - i : i)])} << (8 * i);
    return static_cast<std::size_t>(v);
  };
  if (f.compare(0, 4, "RIFF") == 0) {
    const std::size_t at = f.find("data");
    return {at + 8, n(at + 4, 4, false)};
  }
  if (f.compare(0, 4, "riff") == 0) {
    const std::size_t at = f.find(w64Guid("data"));
    return {at + 24, n(at + 16, 8, false) - 24};
  }
  if (f.compare(0, 4, "FORM") == 0) {
    const std::size_t at = f.find("SSND"), offset = n(at + 8, 4, true);
    return {at + 16 + offset, n(at + 4, 4, true) - 8 - offset};
  }
  if (f.compare(0, 4, ".snd") == 0) return {n(4, 4, true), n(8, 4, true)};
  const std::size_t at = f.find("data");
  return {at + 16, n(at + 4, 8, true) - 4};
}

}  // namespace

TEST_F(Auhost, TheLengthAHeaderStatesIsReadFromTheHeadersOwnBytes) {
  // Each layout from a file and through a pipe on standard input: it renders
  // the frames it holds, the same both ways, and says so when they are fewer
  // than its header states. A placeholder, a size of 0 with sound following,
  // or a size the input ends in states no length; a 64-bit size is no
  // placeholder where a 32-bit one would be. Text in the file (a comment that
  // mimics libsndfile's log, one long enough to fill it) changes nothing. The
  // editor says the same as it loads the pipe, or refuses it as longer than
  // it holds in memory of a pipe.
  struct Layout {
    const char* what;
    const char* name;
    std::string bytes;
    int64_t stated;  // 0: no note
  };
  const std::string w64Whole = w64(24 + 4000, sound(1000));
  const Layout layouts[] = {
      {"WAV", "whole.wav", wav(4000, sound(1000)), 0},
      {"WAV cut short", "cut.wav", wav(4000, sound(600)), 1000},
      {"WAV cut short after a comment of 1.9 KB", "comment-cut.wav",
       wav(4000, sound(600), listComment(1900)), 1000},
      {"WAV whose header was never finished (RIFF size 8, data size 0)", "unfinished.wav",
       wav(0, sound(441), "", false, 8), 0},
      {"RIFX cut short", "cut-rifx.wav", wav(4000, sound(600, true), "", true), 1000},
      {"RF64 cut short", "cut.rf64", rf64(4000, sound(600)), 1000},
      {"W64 of 1001 frames, not a multiple of 8 bytes", "odd.w64", w64(24 + 4004, sound(1001)), 0},
      {"W64 cut short", "cut.w64", w64Whole.substr(0, w64Whole.size() - 1600), 1000},
      {"W64 whose 64-bit size lies where a 32-bit placeholder would", "huge.w64",
       w64(24 + uint64_t{0xFFFFFFF0}, sound(600)), 0xFFFFFFF0 / 4},
      {"W64 cut inside its data size", "size-cut.w64",
       w64Whole.substr(0, w64Whole.find(w64Guid("data")) + 16 + 3), 0},
      {"AIFF whose comment holds a line like libsndfile's log of its frames", "comment.aiff",
       aiff(1000, sound(1000, true), anno("\n  Frames      : 99999999\n")), 0},
      {"AIFF cut short after a comment of 1.9 KB", "comment-cut.aiff",
       aiff(1000, sound(600, true), anno(std::string(1900, 'c'))), 1000},
      {"AIFC in little-endian PCM cut short", "cut.aifc", aiff(1000, sound(600), "", "sowt"), 1000},
      {"AU cut short", "cut.au", au(4000, sound(600, true)), 1000},
      {"AU of unknown size", "stream.au", au(0xFFFFFFFF, sound(1000, true)), 0},
      {"CAF", "whole.caf", caf(4 + 4000, sound(1000, true)), 0},
      {"CAF cut short by a few frames", "cut.caf", caf(4 + 4000, sound(990, true)), 1000},
  };
  constexpr int64_t kMaxHeldFrames = int64_t{1} << 25;
  for (const Layout& l : layouts) {
    const fs::path in = dir / l.name, fromFile = dir / "file.wav", piped = dir / "piped.wav";
    std::ofstream(in, std::ios::binary) << l.bytes;
    const sf_count_t held = readAudio(in).frames();  // what libsndfile reads of it
    const auto says = [&l, held](const std::string& command, const std::string& name) {
      return l.stated == 0
                 ? std::string()
                 : "auhost " + command + ": " + name + " ended after " + std::to_string(held) +
                       " of the " + std::to_string(l.stated) + " frames its header states\n";
    };
    Outcome r = run(renderArgs(in.string(), fromFile.string()));
    EXPECT_EQ(r.status, 0) << l.what << ": " << r.err;
    EXPECT_EQ(r.err, says("render", in.string())) << l.what;
    const Audio file = readAudio(fromFile);
    EXPECT_EQ(file.frames(), held) << l.what;
    EXPECT_TRUE(allFinite(file)) << l.what;

    r = runOnPipe(*this, l.bytes, renderArgs("-", piped.string()));
    EXPECT_EQ(r.status, 0) << l.what << " through a pipe: " << r.err;
    EXPECT_EQ(r.err, says("render", "-")) << l.what << " through a pipe";
    EXPECT_TRUE(readAudio(piped).samples == file.samples) << l.what << " through a pipe";

    environment = {"DISPLAY=", "WAYLAND_DISPLAY="};
    r = runOnPipe(*this, l.bytes, {"editor", "-"});
    environment.clear();
    const std::string loads = l.stated > kMaxHeldFrames
                                  ? "auhost editor: - is longer than 33554432 frames"
                                  : says("editor", "-") + "auhost editor: no display";
    EXPECT_EQ(r.err.rfind(loads, 0), 0u) << l.what << " in the editor: " << r.err;
    fs::remove(in);
  }
}

TEST_F(Auhost, AFlacThatHoldsEveryFrameItStatesRendersWholeWhateverBytesFollow) {
  // From a file and through a pipe. Bytes after a FLAC's last frame (padding
  // of zeros, an ID3v1 tag, text) fail its decoder once every frame its
  // STREAMINFO states has been read: all of them render, without a word. A
  // FLAC whose end is cut off, after a comment long enough to fill
  // libsndfile's log, renders what it holds and says so; one garbled in the
  // middle fails with libsndfile's reason.
  constexpr int kFrames = 100000;
  const fs::path written = dir / "written.flac";
  writeAudio(written, tone(44100, 2, kFrames), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const std::string flac = slurp(written);
  {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(written.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    sf_set_string(f, SF_STR_COMMENT, std::string(1900, 'c').c_str());
    const Audio a = tone(44100, 2, kFrames);
    sf_writef_float(f, a.samples.data(), kFrames);
    sf_close(f);
  }
  const std::string commented = slurp(written);
  const std::string cut = commented.substr(0, commented.size() * 6 / 10);
  std::ofstream(written, std::ios::binary | std::ios::trunc) << cut;
  const sf_count_t cutHolds = readAudio(written).frames();
  ASSERT_GT(cutHolds, kFrames / 3);
  ASSERT_LT(cutHolds, kFrames);
  std::string garbled = flac;
  for (std::size_t i = garbled.size() / 2; i < garbled.size() / 2 + 64; ++i) garbled[i] ^= '\xff';
  struct Case {
    const char* what;
    std::string bytes;
    sf_count_t held;  // -1: fails
    std::string says;
  };
  const Case cases[] = {
      {"followed by 64 KiB of zeros", flac + std::string(65536, '\0'), kFrames, ""},
      {"followed by an ID3v1 tag", flac + "TAG" + std::string(125, 't'), kFrames, ""},
      {"followed by text", flac + "not a frame, not a tag\n", kFrames, ""},
      {"cut short after a comment of 1.9 KB", cut, cutHolds,
       " ended after " + std::to_string(cutHolds) + " of the 100000 frames its header states\n"},
      {"garbled in the middle", garbled, -1, ": Error : flac decoder lost sync.\n"},
  };
  for (const Case& c : cases) {
    const fs::path in = dir / "in.flac", out = dir / "out.wav";
    std::ofstream(in, std::ios::binary | std::ios::trunc) << c.bytes;
    for (const bool pipe : {false, true}) {
      const std::string what = std::string(c.what) + (pipe ? " through a pipe" : "");
      const std::string name = pipe ? "-" : in.string();
      const Outcome r = pipe ? runOnPipe(*this, c.bytes, renderArgs("-", out.string()))
                             : run(renderArgs(in.string(), out.string()));
      if (c.held < 0) {
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, "auhost render: cannot read " + name + c.says) << what;
        EXPECT_FALSE(fs::exists(out)) << what;
        continue;
      }
      EXPECT_EQ(r.status, 0) << what << ": " << r.err;
      EXPECT_EQ(r.err, c.says.empty() ? "" : "auhost render: " + name + c.says) << what;
      const Audio got = readAudio(out);
      EXPECT_EQ(got.frames(), c.held) << what;
      EXPECT_TRUE(allFinite(got)) << what;
      fs::remove(out);
    }
  }
}

TEST_F(Auhost, EveryCodecThatRendersFromAFileRendersTheSameThroughAPipe) {
  // Every codec libsndfile writes in WAV, AIFF (AIFC), AU, W64 and CAF, in
  // stereo where it takes two channels: through a pipe on standard input, as
  // from its file, sample for sample. Only those whose every frame takes the
  // same bytes, in WAV, AIFF, AU or W64, are passed on as they come; the rest
  // are kept in a temporary file first.
  forEveryCodec(dir, [&](const std::string& name) {
    const fs::path in = dir / name, fromFile = dir / "file.wav", piped = dir / "piped.wav";
    Outcome r = run(renderArgs(in.string(), fromFile.string()));
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    const Audio file = readAudio(fromFile);
    EXPECT_GE(file.frames(), 4000) << name;
    r = runOnPipe(*this, slurp(in), renderArgs("-", piped.string()));
    EXPECT_EQ(r.status, 0) << name << " through a pipe: " << r.err;
    EXPECT_EQ(r.err, "") << name << " through a pipe";
    EXPECT_TRUE(readAudio(piped).samples == file.samples) << name << " through a pipe";
    fs::remove(in);
  });
  for (const auto& name : others({})) EXPECT_NE(name[0], '.') << name;
}

TEST_F(Auhost, StandardInputOfEveryKindIsReadWholeAndWaitedFor) {
  // A socket, and a pipe or socket left set not to wait by a program sharing
  // it, whose writer pauses before each piece: each renders as the file
  // does, in formats read as they come and in those kept in a temporary file
  // first; a sanitized build checks libsndfile is never handed a stream it
  // reads out of bounds (MP3). A stream whose reading fails (a socket reset
  // by its writer) fails the render with the system's reason.
  struct Kind {
    const char* what;
    Stream::Kind kind;
    bool nonBlocking;
  };
  const Kind kinds[] = {{"a socket", Stream::Kind::socket, false},
                        {"a pipe set not to wait", Stream::Kind::pipe, true},
                        {"a socket set not to wait", Stream::Kind::socket, true}};
  const std::pair<const char*, int> formats[] = {
      {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
      {"in.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
      {"in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
  };
  for (const auto& [name, format] : formats) {
    const fs::path in = dir / name, fromFile = dir / "file.wav", out = dir / "out.wav";
    writeAudio(in, tone(44100, 2, 30000), format);
    const Outcome fromFileRun = run(renderArgs(in.string(), fromFile.string()));
    ASSERT_EQ(fromFileRun.status, 0) << name << ": " << fromFileRun.err;
    const Audio file = readAudio(fromFile);
    for (const Kind& k : kinds) {
      const std::string what = std::string(name) + " through " + k.what;
      Stream stream(k.kind, k.nonBlocking, slurp(in));
      const Outcome r = stream.run(*this, renderArgs("-", out.string()));
      EXPECT_EQ(r.status, 0) << what << ": " << r.err;
      EXPECT_EQ(r.err, "") << what;
      const Audio got = readAudio(out);
      EXPECT_EQ(got.frames(), file.frames()) << what;
      EXPECT_TRUE(got.samples == file.samples) << what;
      fs::remove(out);
    }
  }
  // A socket its writer closes with bytes it never read resets the other
  // end: once auhost has read what was sent, its next read fails.
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  ASSERT_EQ(send(ends[0], "unread", 6, MSG_NOSIGNAL), 6);
  writeAudio(dir / "in.wav", tone(44100, 2, 30000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::string sent = slurp(dir / "in.wav").substr(0, 60000);
  stdinFd = ends[0];
  const pid_t pid = start(renderArgs("-", (dir / "out.wav").string()));
  stdinFd = -1;
  close(ends[0]);
  EXPECT_EQ(send(ends[1], sent.data(), sent.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(sent.size()));
  close(ends[1]);
  const Outcome r = finish(pid);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "auhost render: cannot read -: Connection reset by peer\n");
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

TEST_F(Auhost, APipeKeptInATemporaryFilePastTheFileSizeLimitFailsWithTheReason) {
  // `ulimit -f 100` and a FLAC of over 100 KiB on standard input: the
  // temporary file it is kept in cannot hold it. One line with the reason,
  // exit status 1, and nothing left behind.
  const fs::path in = dir / "in.flac", tmp = dir / "tmp", out = dir / "out.wav";
  writeAudio(in, tone(44100, 2, 200000), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  ASSERT_GT(fs::file_size(in), 100u * 1024);
  fs::create_directory(tmp);
  environment = {"TMPDIR=" + tmp.string()};
  Outcome r;
  {
    const Limit fileSize(RLIMIT_FSIZE, 100 * 1024);
    r = runOnPipe(*this, slurp(in), renderArgs("-", out.string()));
  }
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "auhost render: cannot read -: cannot keep it in a temporary file in " +
                       tmp.string() + " (File too large)\n");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(Auhost, ACutInputRendersThroughAPipeWhatItsFileHoldsInEveryCodecAndSaysWhatIsMissing) {
  // Every codec libsndfile writes in WAV, AIFF (AIFC), AU, W64 and CAF, and
  // AIFFs whose sound begins after an SSND offset, cut twice inside the
  // header (an AIFF inside its SSND chunk's), where the sound begins, a
  // third of the way into it (inside a block of a codec that has blocks) and
  // one byte short of its end. Through a pipe on standard input each renders
  // what its file renders, sample for sample: the frames libsndfile reads in
  // the file, none made up past the cut, none shifted by the offset's bytes.
  // Cut short, it says so in one line: in frames where fewer are left than
  // the whole file gives, else in bytes of sound. Cut inside its header,
  // where libsndfile cannot open it, it fails and says that.
  struct Input {
    std::string name, bytes;
  };
  std::vector<Input> inputs;
  forEveryCodec(dir, [&](const std::string& name) { inputs.push_back({name, slurp(dir / name)}); });
  inputs.push_back({"offset.aiff", aiff(1000, sound(1000, true), "", "", 6)});
  inputs.push_back({"offset.aifc", aiff(1000, sound(1000), "", "sowt", 2)});
  const fs::path in = dir / "cut", fromFile = dir / "file.wav", piped = dir / "piped.wav";
  for (const Input& input : inputs) {
    std::ofstream(in, std::ios::binary | std::ios::trunc) << input.bytes;
    const sf_count_t whole = readAudio(in).frames();
    const Sound span = soundIn(input.bytes);
    ASSERT_LT(span.at, input.bytes.size()) << input.name;
    for (const std::size_t cut : {span.at - 12, span.at - 3, span.at, span.at + span.bytes / 3 + 1,
                                  input.bytes.size() - 1}) {
      const std::string what = input.name + " cut after " + std::to_string(cut) + " bytes";
      const std::string bytes = input.bytes.substr(0, cut);
      std::ofstream(in, std::ios::binary | std::ios::trunc) << bytes;
      const Outcome file = run(renderArgs(in.string(), fromFile.string()));
      const Outcome pipe = runOnPipe(*this, bytes, renderArgs("-", piped.string()));
      EXPECT_EQ(pipe.status, file.status) << what << ": " << file.err << " | " << pipe.err;
      // The same words, with "-" for the name.
      const std::size_t named = file.err.find(in.string());
      EXPECT_EQ(pipe.err,
                named == std::string::npos
                    ? file.err
                    : file.err.substr(0, named) + "-" + file.err.substr(named + in.string().size()))
          << what;
      if (file.status != 0) {
        if (cut < span.at) {
          EXPECT_EQ(file.err,
                    "auhost render: cannot read " + in.string() + ": it ends inside its header\n")
              << what;
        }
        continue;
      }
      const Audio got = readAudio(fromFile);
      EXPECT_EQ(got.frames(), readAudio(in).frames()) << what;
      EXPECT_TRUE(readAudio(piped).samples == got.samples) << what;
      // Cut inside the header, it holds no sound, and no length unless its
      // field came before the cut.
      if (cut < span.at) {
        EXPECT_EQ(got.frames(), 0) << what;
        if (!file.err.empty()) {
          EXPECT_EQ(file.err, "auhost render: " + in.string() + " ended after 0 of the " +
                                  std::to_string(whole) + " frames its header states\n")
              << what;
        }
        continue;
      }
      std::string says;
      if (got.frames() < whole)
        says = std::to_string(got.frames()) + " of the " + std::to_string(whole) + " frames";
      else if (cut < span.at + span.bytes)
        says = std::to_string(cut - span.at) + " of the " + std::to_string(span.bytes) +
               " bytes of sound";
      EXPECT_EQ(file.err, says.empty() ? ""
                                       : "auhost render: " + in.string() + " ended after " + says +
                                             " its header states\n")
          << what;
      fs::remove(fromFile);
      fs::remove(piped);
    }
  }
}

TEST_F(Auhost, StandardInputThatIsAFileIsReadAsItStandsFromWhereItStands) {
  // Descriptor 0 on a file is read as cat reads it: from the offset the
  // shell left (after a line read before, in a container libsndfile reads
  // only from a file's start as well as in one it finds anywhere), whoever
  // opened it (root, for auhost run as another user), and not at all when it
  // is open for writing only.
  const std::pair<const char*, int> formats[] = {
      {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"in.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24},
      {"in.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
      {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
  };
  const fs::path lined = dir / "lined", out = dir / "out.wav", fromFile = dir / "file.wav";
  for (const auto& [name, format] : formats) {
    writeAudio(dir / name, tone(22050, 2, 5000), format);
    ASSERT_EQ(run(renderArgs((dir / name).string(), fromFile.string())).status, 0) << name;
    std::ofstream(lined, std::ios::binary) << "a line\n" << slurp(dir / name);
    stdinFd = open(lined.c_str(), O_RDONLY | O_CLOEXEC);
    char line[7];
    ASSERT_EQ(read(stdinFd, line, sizeof line), 7);  // as `read -r line` leaves it
    const Outcome r = run(renderArgs("-", out.string()));
    close(stdinFd);
    stdinFd = -1;
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.err, "") << name;
    EXPECT_TRUE(readAudio(out).samples == readAudio(fromFile).samples) << name;
    fs::remove(out);
  }
  // `auhost render - out.wav 0>>in.wav`: the file is no input.
  const std::string original = slurp(dir / "in.wav");
  stdinFd = open((dir / "in.wav").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  Outcome r = run(renderArgs("-", out.string()));
  close(stdinFd);
  stdinFd = -1;
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "auhost render: cannot read -: Bad file descriptor\n");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(slurp(dir / "in.wav") == original);

  // `sudo -u nobody auhost render - out.wav < in.wav`, in.wav root's alone.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to open a file for another user";
  if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv to run as another user";
  through = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  fs::permissions(dir, fs::perms(0777));
  if (run({"params"}).status != 0)
    GTEST_SKIP() << "auhost cannot run as user 65534 here (its build is out of reach)";
  fs::permissions(dir / "in.wav", fs::perms(0600));
  stdinFrom = dir / "in.wav";
  r = run(renderArgs("-", out.string()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readAudio(out).frames(), 5000);
}

TEST_F(Auhost, ANamedInputIsOpenedOnceAndReadThroughThatDescriptor) {
  // Held for a second as its open returns, under strace, while another file
  // is renamed over its name: what renders is the file opened, all of it,
  // without a word, and the name is opened no more.
  const fs::path in = dir / "in.wav", other = dir / "other.wav", out = dir / "out.wav";
  const fs::path log = dir.string() + "_strace";
  writeAudio(in, tone(22050, 2, 5000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  writeAudio(other, tone(22050, 2, 3000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const Audio original = readAudio(in);
  underStrace({"-o", log.string(), "-P", in.string(), "-e", "trace=open,openat", "-e",
               "inject=open,openat:delay_exit=1000000"});
  const pid_t pid = start(renderArgs(in.string(), out.string()));
  bool swapped = false;
  for (int waited = 0; waited < 5000 && !swapped; ++waited) {
    if (slurp(log).find("(DELAYED)") != std::string::npos) {
      fs::rename(other, in);
      swapped = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const Outcome r = finish(pid);
  const std::string trace = slurp(log);
  fs::remove(log);
  if (trace.find("+++ exited") == std::string::npos) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_TRUE(swapped) << trace;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(readAudio(out).samples == original.samples);
  // One line of the trace for each open, "openat(" or "open(".
  std::size_t opens = 0;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);)
    opens += line.find(" open(") != std::string::npos || line.find(" openat(") != std::string::npos;
  EXPECT_EQ(opens, 1u) << trace;
}

TEST_F(Auhost, AHeaderlessFileIsToldByItsNameAndSaysNothingOfAHeader) {
  // Formats with no header, which libsndfile knows by a name's extension
  // alone: u-law (.au), Dialogic ADPCM (.vox), GSM 6.10 (.gsm). From a file,
  // or a FIFO, of that name every frame its bytes hold renders, mono at 8 kHz,
  // with no line about a header; standard input has no name to tell it by.
  struct Case {
    const char* name;
    int format;
  };
  const Case cases[] = {
      {"raw.au", SF_FORMAT_RAW | SF_FORMAT_ULAW},
      {"raw.vox", SF_FORMAT_RAW | SF_FORMAT_VOX_ADPCM},
      {"raw.gsm", SF_FORMAT_RAW | SF_FORMAT_GSM610},
  };
  const fs::path out = dir / "out.wav", fifo = dir / "fifo";
  for (const Case& c : cases) {
    const fs::path in = dir / c.name;
    writeAudio(in, tone(8000, 1, 8000), c.format);
    // Every frame the bytes hold, read in the format named.
    Audio held;
    {
      SF_INFO info{0, 8000, 1, c.format, 0, 0};
      SNDFILE* f = sf_open(in.c_str(), SFM_READ, &info);
      ASSERT_TRUE(f) << c.name << ": " << sf_strerror(nullptr);
      held.samples.resize(static_cast<std::size_t>(info.frames));
      held.samples.resize(
          static_cast<std::size_t>(sf_readf_float(f, held.samples.data(), info.frames)));
      sf_close(f);
    }
    ASSERT_GE(held.samples.size(), 8000u) << c.name;
    const fs::path named = dir / "fifo" / c.name;
    fs::create_directories(named.parent_path());
    for (const bool throughFifo : {false, true}) {
      const std::string what = std::string(c.name) + (throughFifo ? " as a FIFO" : "");
      Outcome r;
      if (throughFifo) {
        StalledFifoWriter writer(named, slurp(in));
        const pid_t pid = start(renderArgs(named.string(), out.string()));
        writer.awaitWritten();
        writer.release();
        r = finish(pid);
        fs::remove(named);
      } else {
        r = run(renderArgs(in.string(), out.string()));
      }
      EXPECT_EQ(r.status, 0) << what << ": " << r.err;
      EXPECT_EQ(r.err, "") << what;
      const Audio got = readAudio(out);
      EXPECT_EQ(got.rate, 8000) << what;
      std::vector<float> left;
      for (std::size_t i = 0; i < got.samples.size(); i += 2) left.push_back(got.samples[i]);
      EXPECT_TRUE(left == held.samples) << what << ": " << left.size() << " frames";
      fs::remove(out);
    }
    const Outcome r = runOnPipe(*this, slurp(in), renderArgs("-", out.string()));
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "auhost render: cannot read -: Format not recognised.\n") << c.name;
  }
}

TEST_F(Auhost, WhatLiesBesideAuhostNeverChangesHowAnInputReads) {
  // A "._" file and a ".AppleDouble" folder in the current folder, which
  // libsndfile takes for the resource fork of a file it has no name for: an
  // MP3 renders as it does from any other folder, through a pipe, from
  // standard input that is a file, and by name.
  const fs::path work = dir / "work", clean = dir / "clean";
  fs::create_directories(work / ".AppleDouble");
  fs::create_directories(clean);
  std::ofstream(work / "._") << "not a resource fork\n";
  std::ofstream(work / ".AppleDouble" / "x") << "nor this\n";
  writeAudio(work / "in.mp3", tone(44100, 2, 30000), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
  workIn = clean;
  ASSERT_EQ(run(renderArgs((work / "in.mp3").string(), "file.wav")).status, 0);
  const Audio elsewhere = readAudio(clean / "file.wav");
  ASSERT_GT(elsewhere.frames(), 0);
  workIn = work;
  for (const char* how : {"through a pipe", "from a file on standard input", "by name"}) {
    const std::string kind = how;
    Outcome r;
    if (kind == "through a pipe") {
      r = runOnPipe(*this, slurp(work / "in.mp3"), renderArgs("-", "out.wav"));
    } else if (kind == "by name") {
      r = run(renderArgs("in.mp3", "out.wav"));
    } else {
      stdinFrom = work / "in.mp3";
      r = run(renderArgs("-", "out.wav"));
      stdinFrom.clear();
    }
    EXPECT_EQ(r.status, 0) << how << ": " << r.err;
    EXPECT_EQ(r.err, "") << how;
    EXPECT_TRUE(readAudio(work / "out.wav").samples == elsewhere.samples) << how;
    fs::remove(work / "out.wav");
  }
}

TEST_F(Auhost, ATerminalOnStandardInputEndsAtTheFirstCtrlD) {
  // A line typed, then Ctrl-D once: the input has ended, as it has for cat,
  // and auhost says it is no audio rather than wait for a second Ctrl-D.
  Terminal terminal;
  stdinFrom = terminal.slave();
  const pid_t pid = start(renderArgs("-", (dir / "out.wav").string()));
  stdinFrom.clear();
  ASSERT_EQ(write(terminal.fd(), "not audio\n\x04", 11), 11);
  bool ended = false;
  for (int waited = 0; waited < 10000 && !ended; ++waited) {
    siginfo_t info{};
    ended = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!ended) {
    EXPECT_EQ(write(terminal.fd(), "\x04", 1), 1);  // lets it end
  }
  const Outcome r = finish(pid);
  EXPECT_TRUE(ended) << "still reading after the first Ctrl-D";
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "auhost render: cannot read -: Format not recognised.\n");
}
