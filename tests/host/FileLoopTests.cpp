// The loops the editor plays: a file read round and round from the disk on a
// file thread, a pipe held in memory, and the demo signal, each frame for
// frame what the whole input read once would give, repeated.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/AudioFile.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace auhost {
namespace {

std::string slurp(const fs::path& path) {
  std::stringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

struct Signal {
  std::vector<float> left, right;
};

// The refusal of a pipe longer than auhost holds in memory.
void expectRefusedAsTooLong(const fs::path& pipe) {
  try {
    openFileLoop(pipe.string());
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), pipe.string() + " is longer than 33554432 frames, the most " +
                                         "auhost holds in memory of an input it cannot read " +
                                         "again from its start (a pipe)");
  }
}

// Frames that differ everywhere, left from right, pass from pass.
std::vector<float> interleaved(int channels, std::size_t frames) {
  std::vector<float> samples;
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      samples.push_back(0.5f * std::sin(0.0123f * static_cast<float>(i) * (c + 1) + 0.1f * c));
  return samples;
}

void writeFile(const fs::path& path, int rate, int channels, int format,
               const std::vector<float>& samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(f) << sf_strerror(nullptr);
  sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
  sf_close(f);
}

// The file decoded whole, in one pass, a mono one on both sides.
Signal decodeWhole(const fs::path& path) {
  Signal s;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return s;
  std::vector<float> all(static_cast<std::size_t>(info.frames * info.channels));
  all.resize(static_cast<std::size_t>(sf_readf_float(f, all.data(), info.frames) * info.channels));
  sf_close(f);
  for (std::size_t i = 0; i < all.size(); i += info.channels) {
    s.left.push_back(all[i]);
    s.right.push_back(all[i + info.channels - 1]);
  }
  return s;
}

// `frames` frames of the loop, asked for `block` at a time; frames the file
// thread has not read yet are asked for again, as the device's next cycle
// would.
Signal play(LoopSource& loop, std::size_t frames, uint32_t block) {
  Signal s;
  std::vector<float> l(block), r(block);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (s.left.size() < frames && std::chrono::steady_clock::now() < deadline) {
    const auto want = static_cast<uint32_t>(std::min<std::size_t>(block, frames - s.left.size()));
    const uint32_t got = loop.next(l.data(), r.data(), want);
    s.left.insert(s.left.end(), l.begin(), l.begin() + got);
    s.right.insert(s.right.end(), r.begin(), r.begin() + got);
    if (got < want) std::this_thread::sleep_for(1ms);
  }
  return s;
}

// Frame i of the loop is frame i mod length of the whole.
void expectRepeats(const Signal& played, const Signal& whole, const std::string& what) {
  ASSERT_FALSE(whole.left.empty()) << what;
  for (std::size_t i = 0; i < played.left.size(); ++i) {
    const std::size_t at = i % whole.left.size();
    ASSERT_EQ(played.left[i], whole.left[at]) << what << ", frame " << i;
    ASSERT_EQ(played.right[i], whole.right[at]) << what << ", frame " << i;
  }
}

// Whether this process has a descriptor open on `path`.
bool isOpenHere(const fs::path& path) {
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::equivalent(fs::read_symlink(fd.path(), ec), path, ec)) return true;
  }
  return false;
}

// Plays on until the loop reports a read error, or 20 s have passed; answers
// the frames played.
std::size_t playUntilError(LoopSource& loop) {
  std::vector<float> l(512), r(512);
  std::size_t played = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (loop.readError().empty() && std::chrono::steady_clock::now() < deadline) {
    const uint32_t got = loop.next(l.data(), r.data(), 512);
    played += got;
    if (got < 512) std::this_thread::sleep_for(1ms);
  }
  return played;
}

struct FileLoop : ::testing::Test {
  FileLoop() : dir(test::freshFolder("file_loop_test")) {}
  ~FileLoop() override { fs::remove_all(dir); }

  // A pipe at `name` that a thread fills with the bytes of `from` once it
  // is opened for reading; the thread gives up after a while rather than
  // keep the test waiting.
  fs::path pipeOf(const fs::path& from, const std::string& name) {
    const fs::path pipe = dir / name;
    EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    writers.emplace_back([pipe, data = slurp(from)] {
      // A write after the reader has gone fails with EPIPE rather than end
      // the test.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      int fd = -1;
      for (int i = 0; i < 2000 && fd < 0; ++i) {
        fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);  // fails until there is a reader
        if (fd < 0) std::this_thread::sleep_for(10ms);
      }
      if (fd < 0) return;
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // now waits for room
      std::size_t written = 0;
      while (written < data.size()) {
        const ssize_t n = write(fd, data.data() + written, data.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
      }
      EXPECT_EQ(written, data.size());
      close(fd);
    });
    return pipe;
  }

  fs::path dir;
  std::vector<std::jthread> writers;
};

TEST_F(FileLoop, PlaysAFileRoundAndRoundFrameForFrameAsReadWhole) {
  // Longer and shorter than the ring (two seconds at the rate), mono and
  // stereo, lossless and lossy, a single frame, and a pipe, which is held.
  struct Case {
    const char* name;
    int rate, channels, format;
    std::size_t frames;
    bool pipe = false;
  };
  const Case cases[] = {
      {"long.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 200001},
      {"short-mono.wav", 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1001},
      {"one.wav", 8000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1},
      {"long-mono.flac", 22050, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 70001},
      {"lossy.ogg", 48000, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 120000},
      {"piped.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 5003, true},
  };
  for (const Case& c : cases) {
    fs::path path = dir / c.name;
    writeFile(path, c.rate, c.channels, c.format, interleaved(c.channels, c.frames));
    const Signal whole = decodeWhole(path);
    if (c.pipe) path = pipeOf(path, std::string("pipe-") + c.name);
    const auto loop = openFileLoop(path.string());
    EXPECT_EQ(loop->sampleRate(), c.rate) << c.name;
    EXPECT_FALSE(loop->empty()) << c.name;
    // Two and a half times round in blocks of one size, then on in another.
    const std::size_t length = whole.left.size(), frames = length * 5 / 2 + 7;
    std::size_t position = 0;
    for (const uint32_t block : {512u, 333u}) {
      const Signal played = play(*loop, frames, block);
      EXPECT_EQ(played.left.size(), frames) << c.name;
      Signal fromThere = whole;
      const auto at = static_cast<std::ptrdiff_t>(position % length);
      std::rotate(fromThere.left.begin(), fromThere.left.begin() + at, fromThere.left.end());
      std::rotate(fromThere.right.begin(), fromThere.right.begin() + at, fromThere.right.end());
      expectRepeats(played, fromThere, std::string(c.name) + ", block " + std::to_string(block));
      position += frames;
    }
    EXPECT_EQ(loop->readError(), "") << c.name;
  }
}

TEST_F(FileLoop, TheDemoSignalLoopsWhole) {
  const auto demo = makeDemoSource();
  Signal whole;
  whole.left.resize(demo->frameCount());
  whole.right.resize(demo->frameCount());
  ASSERT_EQ(demo->read(whole.left.data(), whole.right.data(), demo->frameCount()),
            demo->frameCount());
  const auto source = makeDemoSource();
  const auto loop = holdLoop(*source);
  EXPECT_EQ(loop->sampleRate(), 44100);
  expectRepeats(play(*loop, whole.left.size() + 1000, 512), whole, "demo");
}

TEST_F(FileLoop, AnEmptyFileHasNothingToPlay) {
  writeFile(dir / "empty.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {});
  const auto loop = openFileLoop((dir / "empty.wav").string());
  EXPECT_TRUE(loop->empty());
  float l = 1, r = 1;
  EXPECT_EQ(loop->next(&l, &r, 1), 0u);
  EXPECT_EQ(loop->readError(), "");
}

TEST_F(FileLoop, AReadErrorStopsTheLoopAtOnceOrWhereItIsMet) {
  // FLAC garbled at a third of its length: in a file shorter than the ring
  // the error is met before playing, as when the file was read whole; in a
  // longer one the frames before it play, then nothing, and the error tells.
  for (const std::size_t frames : {std::size_t{30000}, std::size_t{441000}}) {
    const fs::path path = dir / "broken.flac";
    writeFile(path, 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, interleaved(2, frames));
    std::string data = slurp(path);
    for (std::size_t i = data.size() / 3; i < data.size() / 3 + 64; ++i) data[i] ^= '\xff';
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    const std::string what = std::to_string(frames) + " frames";

    if (frames < 88200) {
      try {
        openFileLoop(path.string());
        ADD_FAILURE() << what << ": no error";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("cannot read " + path.string() + ": ", 0), 0u)
            << e.what();
      }
      continue;
    }
    const auto loop = openFileLoop(path.string());
    std::vector<float> l(512), r(512);
    std::size_t played = playUntilError(*loop);
    while (const uint32_t got = loop->next(l.data(), r.data(), 512)) played += got;
    EXPECT_EQ(loop->readError().rfind("cannot read " + path.string() + ": ", 0), 0u)
        << loop->readError();
    EXPECT_GT(played, frames / 4) << what;
    EXPECT_LT(played, frames / 2) << what;
  }
}

TEST_F(FileLoop, APipeLongerThanMemoryHoldsIsRefusedBeforeItIsRead) {
  // A header that claims one frame more than is held; nothing follows it.
  const fs::path header = dir / "header.wav";
  {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(header.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f);
    sf_close(f);
  }
  std::string data = slurp(header);
  ASSERT_EQ(data.size(), 44u);
  const auto put32 = [&data](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(v >> (8 * i));
  };
  const auto dataBytes = static_cast<uint32_t>(2 * (kMaxHeldFrames + 1));
  put32(4, 36 + dataBytes);
  put32(40, dataBytes);
  std::ofstream(header, std::ios::binary | std::ios::trunc) << data;

  const fs::path pipe = pipeOf(header, "pipe.wav");
  expectRefusedAsTooLong(pipe);
}

TEST_F(FileLoop, AFileThatFitsTheRingIsReadOnceHeldAndClosed) {
  // However short (a frame at the highest rate takes a seek per frame when
  // looped from the disk), and whatever decoder reads it: once the loop is
  // open the file is closed, and what becomes of it changes nothing.
  struct Case {
    const char* name;
    int rate, channels, format;
    std::size_t frames;
  };
  const Case cases[] = {
      {"one.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
      {"one-fast.wav", 768000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},
      {"short.flac", 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 3001},
      {"short.ogg", 48000, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 20000},
      {"short.mp3", 44100, 2, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 30000},
      {"all-but-one.wav", 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 88199},
  };
  for (const Case& c : cases) {
    const fs::path path = dir / c.name;
    writeFile(path, c.rate, c.channels, c.format, interleaved(c.channels, c.frames));
    const Signal whole = decodeWhole(path);
    const auto loop = openFileLoop(path.string());
    EXPECT_FALSE(isOpenHere(path)) << c.name;
    fs::resize_file(path, 0);
    const std::size_t frames = whole.left.size() * 3 + 1000;
    const Signal played = play(*loop, frames, 512);
    EXPECT_EQ(played.left.size(), frames) << c.name;
    expectRepeats(played, whole, c.name);
    EXPECT_EQ(loop->readError(), "") << c.name;
  }
}

TEST_F(FileLoop, AFileThatShrinksWhilePlayingStopsTheLoopAndSaysSo) {
  // Longer than the ring, so played from the disk; cut to nothing, or to a
  // third, in its first pass or its second (an MP3's first pass tells its
  // length): every format stops, and says where it ended, in one line.
  struct Case {
    const char* name;
    int format;
  };
  const Case cases[] = {
      {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
  };
  constexpr std::size_t kFrames = 44100 * 5;
  for (const Case& c : cases) {
    for (const std::size_t playedFirst : {std::size_t{44100}, kFrames + 44100}) {
      for (const int keptThirds : {0, 1}) {
        const fs::path path = dir / c.name;
        writeFile(path, 44100, 2, c.format, interleaved(2, kFrames));
        const std::string what = std::string(c.name) + " cut to " + std::to_string(keptThirds) +
                                 "/3 after " + std::to_string(playedFirst) + " frames";
        const auto loop = openFileLoop(path.string());
        EXPECT_EQ(play(*loop, playedFirst, 512).left.size(), playedFirst) << what;
        fs::resize_file(path, fs::file_size(path) * keptThirds / 3);
        playUntilError(*loop);
        const std::string error = loop->readError();
        EXPECT_EQ(error.rfind(path.string() + " ended while playing, after ", 0), 0u)
            << what << ": " << error;
        EXPECT_NE(error.find(" frames"), std::string::npos) << what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << what << ": " << error;
      }
    }
  }
}

TEST_F(FileLoop, APipedWavWithTheStreamingHeaderIsHeldAsFarAsItGoes) {
  // Sizes of 0xFFFFFFFF, "length unknown", give a length past what is held
  // from a pipe; the frames that come are what counts.
  struct Case {
    const char* name;
    int channels, format;
  };
  const Case cases[] = {
      {"stream16.wav", 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"stream24-mono.wav", 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {"stream8.wav", 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
  };
  for (const Case& c : cases) {
    const fs::path path = dir / c.name;
    writeFile(path, 44100, c.channels, c.format, interleaved(c.channels, 44100 * 6));
    std::string data = slurp(path);
    ASSERT_EQ(data.compare(0, 4, "RIFF"), 0);
    const std::size_t chunk = data.find("data");
    ASSERT_NE(chunk, std::string::npos);
    for (const std::size_t at : {std::size_t{4}, chunk + 4})
      data.replace(at, 4, "\xff\xff\xff\xff");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    const Signal whole = decodeWhole(path);  // a file's length is taken from its size
    ASSERT_EQ(whole.left.size(), 44100u * 6) << c.name;

    const fs::path pipe = pipeOf(path, std::string("pipe-") + c.name);
    std::unique_ptr<LoopSource> loop;
    try {
      loop = openFileLoop(pipe.string());
    } catch (const std::runtime_error& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
      continue;
    }
    const Signal played = play(*loop, whole.left.size() + 5000, 4096);
    EXPECT_EQ(played.left.size(), whole.left.size() + 5000) << c.name;
    expectRepeats(played, whole, c.name);
  }
}

TEST_F(FileLoop, APipeOfUnknownLengthIsRefusedOnceItGivesMoreThanMemoryHolds) {
  // 8-bit mono with the streaming header, one frame more than is held.
  const fs::path path = dir / "long-stream.wav";
  {
    std::string header = "RIFF\xff\xff\xff\xffWAVEfmt ";
    const auto put = [&header](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) header += static_cast<char>(v >> (8 * i));
    };
    put(16, 4);    // fmt chunk size
    put(1, 2);     // PCM
    put(1, 2);     // mono
    put(8000, 4);  // frames per second
    put(8000, 4);  // bytes per second
    put(1, 2);     // bytes per frame
    put(8, 2);     // bits per sample
    header += "data\xff\xff\xff\xff";
    std::ofstream out(path, std::ios::binary);
    out << header << std::string(kMaxHeldFrames + 1, '\x80');
  }
  const fs::path pipe = pipeOf(path, "pipe.wav");
  expectRefusedAsTooLong(pipe);
}

TEST_F(FileLoop, APipeInAnyFormatIsHeldWholeAndAFileCutShortPlaysWhatItHoldsWithANote) {
  // Through a pipe, formats libsndfile cannot read from one (FLAC, MP3, CAF)
  // play as their files do, with no note; a file cut short at rest, held or
  // played from the disk (a FLAC learns it at the end of its first pass),
  // plays what it holds and says how much its header promised. A WAV whose
  // sizes are sox's placeholder states no length, so it is not refused as
  // longer than memory holds.
  struct Case {
    const char* name;
    int format;
    std::size_t frames;
    bool pipe;
    bool cut;
  };
  const Case cases[] = {
      {"piped.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 30000, true, false},
      {"piped.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 30000, true, false},
      {"piped.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 30000, true, false},
      {"piped-sox.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 30000, true, false},
      {"cut-short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 30000, false, true},
      {"cut-long.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 300000, false, true},
      {"cut-long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 300000, false, true},
      {"cut-piped.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 30000, true, true},
  };
  for (const Case& c : cases) {
    fs::path path = dir / c.name;
    writeFile(path, 44100, 2, c.format, interleaved(2, c.frames));
    if (c.cut) fs::resize_file(path, fs::file_size(path) * 6 / 10);
    if (std::string(c.name) == "piped-sox.wav") {
      std::string data = slurp(path);
      const std::size_t chunk = data.find("data");
      ASSERT_NE(chunk, std::string::npos);
      for (const auto& [at, bytes] : {std::pair{std::size_t{4}, "\x24\xf0\xff\x7f"},
                                      std::pair{chunk + 4, "\x00\xf0\xff\x7f"}})
        data.replace(at, 4, bytes, 4);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    }
    const Signal whole = decodeWhole(path);
    ASSERT_GT(whole.left.size(), c.frames / 3) << c.name;
    if (c.pipe) path = pipeOf(path, std::string("pipe-") + c.name);
    const std::string said = c.cut ? path.string() + " ended after " +
                                         std::to_string(whole.left.size()) + " of the " +
                                         std::to_string(c.frames) + " frames its header states"
                                   : "";
    std::unique_ptr<LoopSource> loop;
    try {
      loop = openFileLoop(path.string());
    } catch (const std::runtime_error& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
      continue;
    }
    const bool learnsLater = std::string(c.name) == "cut-long.flac";
    EXPECT_EQ(loop->note(), learnsLater ? "" : said) << c.name << ", on opening";
    const Signal played = play(*loop, whole.left.size() * 2 + 100, 512);
    EXPECT_EQ(played.left.size(), whole.left.size() * 2 + 100) << c.name;
    expectRepeats(played, whole, c.name);
    EXPECT_EQ(loop->readError(), "") << c.name;
    EXPECT_EQ(loop->note(), said) << c.name;
  }
}

}  // namespace
}  // namespace auhost
