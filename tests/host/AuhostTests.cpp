// Runs the auhost program on small generated files.

#include <gtest/gtest.h>

#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Audio {
  int rate = 0, channels = 0, format = 0;
  std::vector<float> samples;  // interleaved
  sf_count_t frames() const {
    return channels ? static_cast<sf_count_t>(samples.size()) / channels : 0;
  }
};

void writeAudio(const fs::path& path, const Audio& a, int format) {
  SF_INFO info{};
  info.samplerate = a.rate;
  info.channels = a.channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(f) << sf_strerror(nullptr);
  sf_writef_float(f, a.samples.data(), a.frames());
  sf_close(f);
}

Audio readAudio(const fs::path& path) {
  Audio a;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return a;
  a.rate = info.samplerate;
  a.channels = info.channels;
  a.format = info.format;
  a.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(f, a.samples.data(), info.frames);
  sf_close(f);
  return a;
}

Audio tone(int rate, int channels, int frames) {
  Audio a{rate, channels, 0, {}};
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      a.samples.push_back(0.5f *
                          std::sin(0.03f * static_cast<float>(i) * static_cast<float>(c + 1)));
  return a;
}

struct Auhost : ::testing::Test {
  Auhost()
      : dir(fs::temp_directory_path() /
            ("auhost_test_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Auhost() override { fs::remove_all(dir); }

  // Starts auhost with its output and errors going to files in the folder
  // (outside it), and the usual action for every signal.
  pid_t start(std::vector<std::string> args) {
    args.insert(args.begin(), WOB_AUHOST_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // The environment, with `environment` entries in place of any of the same name.
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const auto named = [&entry](const std::string& own) {
        return entry.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0;
      };
      if (std::none_of(environment.begin(), environment.end(), named)) envp.push_back(*e);
    }
    for (auto& own : environment) envp.push_back(own.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    return pid;
  }

  // Waits for a started auhost; the raw wait status comes back in *status.
  Outcome finish(pid_t pid, int* rawStatus = nullptr) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (rawStatus) *rawStatus = status;
    Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(outPath()), slurp(errPath())};
    fs::remove(outPath());
    fs::remove(errPath());
    return r;
  }

  Outcome run(std::vector<std::string> args) { return finish(start(std::move(args))); }

  fs::path outPath() const { return fs::path(dir.string() + "_stdout.txt"); }
  fs::path errPath() const { return fs::path(dir.string() + "_stderr.txt"); }

  // Files in the directory other than `keep`.
  std::vector<std::string> others(const std::vector<std::string>& keep) const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (std::find(keep.begin(), keep.end(), name) == keep.end()) found.push_back(name);
    }
    return found;
  }

  fs::path dir;
  // NAME=VALUE entries for the started programs' environment.
  std::vector<std::string> environment;
};

}  // namespace

TEST_F(Auhost, RendersAMonoFileToStereoFloatWavAtItsRate) {
  writeAudio(dir / "in.wav", tone(22050, 1, 3000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const Outcome r = run({"render", "--preset", "Captain Tremolo", (dir / "in.wav").string(),
                         (dir / "out.wav").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Audio out = readAudio(dir / "out.wav");
  EXPECT_EQ(out.rate, 22050);
  EXPECT_EQ(out.channels, 2);
  EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(out.frames(), 3000);
  EXPECT_EQ(others({"in.wav", "out.wav"}), std::vector<std::string>{});
}

TEST_F(Auhost, ParametersAreSetThroughTheTreeAfterThePreset) {
  // Bypass at volume 1 passes the input through exactly; volume 0 silences it.
  const Audio in = tone(44100, 2, 2000);
  writeAudio(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  Outcome r =
      run({"render", "--preset", "4", "--param", "bypass=1", "--param", "volume=1", "--block",
           "300", "--tempo", "90", (dir / "in.wav").string(), (dir / "pass.wav").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readAudio(dir / "pass.wav").samples, in.samples);

  r = run({"render", "--param", "bypass=1", "--param", "volume=0", (dir / "in.wav").string(),
           (dir / "silent.wav").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (float s : readAudio(dir / "silent.wav").samples) ASSERT_EQ(s, 0.0f);
}

TEST_F(Auhost, FilesLongerThanAChunkPassWholeAtAnyBlockSize) {
  // The file is read and written in chunks of its own; bypass at volume 1
  // shows every frame arrives once and in order, mono and stereo.
  for (int channels : {2, 1}) {
    const Audio in = tone(44100, channels, 150001);
    writeAudio(dir / "long.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (const char* block : {"1", "4096", "8192"}) {
      const Outcome r = run({"render", "--param", "bypass=1", "--param", "volume=1", "--block",
                             block, (dir / "long.wav").string(), (dir / "out.wav").string()});
      ASSERT_EQ(r.status, 0) << r.err;
      const Audio out = readAudio(dir / "out.wav");
      ASSERT_EQ(out.frames(), in.frames()) << block;
      for (sf_count_t i = 0; i < in.frames(); ++i)
        for (int c = 0; c < 2; ++c)
          ASSERT_EQ(out.samples[static_cast<std::size_t>(2 * i + c)],
                    in.samples[static_cast<std::size_t>(i * channels + (channels == 2 ? c : 0))])
              << "frame " << i << " block " << block;
    }
  }
}

TEST_F(Auhost, OddBlockSizesPassEveryFrameWholeFromAFileAndFromTheDemo) {
  // Blocks that do not divide the file's buffering straddle its ends; in
  // bypass at volume 1 every frame still comes through once and in order.
  const Audio in = tone(44100, 2, 150001);
  writeAudio(dir / "long.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  for (const char* block : {"333", "7777"}) {
    const Outcome r = run({"render", "--param", "bypass=1", "--param", "volume=1", "--block", block,
                           (dir / "long.wav").string(), (dir / "out.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAudio(dir / "out.wav").samples, in.samples) << block;
  }
  // The demo signal, made on the render thread, comes out the same whatever
  // the blocks.
  std::vector<float> first;
  for (const char* block : {"512", "333", "7777"}) {
    const Outcome r = run({"render", "--param", "bypass=1", "--param", "volume=1", "--block", block,
                           (dir / "demo.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio demo = readAudio(dir / "demo.wav");
    EXPECT_EQ(demo.frames(), 44100 * 6) << block;
    if (first.empty()) first = demo.samples;
    EXPECT_EQ(demo.samples, first) << block;
  }
}

TEST_F(Auhost, AReadErrorHalfWayThroughALongFileEndsTheRenderWithItsReason) {
  // Ten seconds of FLAC, garbled in the middle: the decoder fails there,
  // long after the first blocks were rendered.
  writeAudio(dir / "in.flac", tone(44100, 2, 441000), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  std::string bytes = slurp(dir / "in.flac");
  ASSERT_GT(bytes.size(), 10000u);
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] ^= '\xff';
  std::ofstream(dir / "in.flac", std::ios::binary) << bytes;

  const Outcome r = run({"render", (dir / "in.flac").string(), (dir / "out.wav").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("cannot read " + (dir / "in.flac").string()), std::string::npos) << r.err;
  EXPECT_EQ(others({"in.flac"}), std::vector<std::string>{});
}

TEST_F(Auhost, RendersTheDemoSignalWithoutInputAndPicksTheFormatByExtension) {
  Outcome r = run({"render", (dir / "demo.flac").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Audio flac = readAudio(dir / "demo.flac");
  EXPECT_EQ(flac.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
  EXPECT_EQ(flac.rate, 44100);
  EXPECT_GT(flac.frames(), 44100 * 2);
  double energy = 0;
  for (float s : flac.samples) energy += double(s) * s;
  EXPECT_GT(energy, 1.0);

  r = run({"render", (dir / "noext").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readAudio(dir / "noext").format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

TEST_F(Auhost, ListsTheParametersAndPresets) {
  const Outcome r = run({"params"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* word : {"bite", "Curve", "volume", "0.700", "sync", "Off", "Captain Tremolo",
                           "The Lost Art of Forgetting", "Death Spiral"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST_F(Auhost, WithoutTheWindowAndDrawingLibrariesItRendersAndTheEditorSaysWhatIsMissing) {
  // Files under the libraries' sonames that are no libraries, found first:
  // whatever opens one of them fails.
  const fs::path broken = dir / "broken";
  fs::create_directories(broken);
  for (const char* soname : {"libSDL2-2.0.so.0", "libcairo.so.2", "libpango-1.0.so.0",
                             "libpangocairo-1.0.so.0", "libgobject-2.0.so.0"})
    std::ofstream(broken / soname) << "not a library\n";
  environment = {"LD_LIBRARY_PATH=" + broken.string()};

  // Rendering and listing never open them.
  Outcome r = run({"render", (dir / "demo.wav").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(readAudio(dir / "demo.wav").frames(), 0);
  r = run({"params"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Captain Tremolo"), std::string::npos);

  // The editor needs them: one line naming a library that cannot be loaded,
  // and an ordinary failure status rather than a crash.
  for (const auto& args : {std::vector<std::string>{"editor", "--png", (dir / "e.png").string()},
                           std::vector<std::string>{"editor"}}) {
    r = run(args);
    EXPECT_EQ(r.status, 1) << args.size() << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("cannot load lib"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/broken/lib"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "e.png"));

  // With only SDL missing the window's host says there is no display, naming it.
  fs::remove_all(broken);
  fs::create_directories(broken);
  std::ofstream(broken / "libSDL2-2.0.so.0") << "not a library\n";
  r = run({"editor"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.rfind("auhost editor: no display to show the editor on (", 0), 0) << r.err;
  EXPECT_NE(r.err.find("cannot load libSDL2-2.0.so.0"), std::string::npos) << r.err;
}

TEST_F(Auhost, HelpPrintsUsage) {
  for (auto args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"render", "--help"}}) {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: auhost"), std::string::npos);
  }
}

TEST_F(Auhost, BadInputGetsOneLineAndNoOutputFile) {
  writeAudio(dir / "in.wav", tone(44100, 2, 500), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  writeAudio(dir / "three.wav", tone(44100, 3, 500), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::ofstream(dir / "text.wav") << "not audio\n";
  const std::string in = (dir / "in.wav").string(), out = (dir / "out.wav").string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* mentions;
  };
  const std::vector<Case> cases = {
      {"missing input", {"render", (dir / "none.wav").string(), out}, "none.wav"},
      {"unreadable input", {"render", (dir / "text.wav").string(), out}, "text.wav"},
      {"three channels", {"render", (dir / "three.wav").string(), out}, "3 channels"},
      {"unknown preset", {"render", "--preset", "Nope", in, out}, "Nope"},
      {"preset number out of range", {"render", "--preset", "7", in, out}, "unknown preset"},
      {"unknown parameter", {"render", "--param", "wobble=0.5", in, out}, "wobble"},
      {"not a number", {"render", "--param", "bite=lots", in, out}, "lots"},
      {"above 1", {"render", "--param", "bite=1.5", in, out}, "0 to 1"},
      {"below 0", {"render", "--param", "bite=-0.1", in, out}, "0 to 1"},
      {"NaN", {"render", "--param", "bite=nan", in, out}, "nan"},
      {"block 0", {"render", "--block", "0", in, out}, "--block"},
      {"block above 8192", {"render", "--block", "8193", in, out}, "--block"},
      {"tempo not a number", {"render", "--tempo", "fast", in, out}, "--tempo"},
      {"unwritable output", {"render", in, (dir / "no" / "out.wav").string()}, "cannot write"},
      {"unknown option", {"render", "--loud", in, out}, "--loud"},
      {"no output", {"render"}, "OUTPUT"},
      {"unknown command", {"play"}, "play"},
      {"bad module", {"--module", (dir / "in.wav").string(), "params"}, "cannot load"},
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.what << ": " << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.what;
    EXPECT_EQ(others({"in.wav", "three.wav", "text.wav"}), std::vector<std::string>{}) << c.what;
  }
}

TEST_F(Auhost, SampleRatesOutsideOneHertzTo768KilohertzAreRefused) {
  const std::string out = (dir / "out.wav").string();
  for (int rate : {500000000, 999999999, 768001}) {
    const std::string in = (dir / "in.wav").string();
    writeAudio(in, tone(rate, 1, 16), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto began = std::chrono::steady_clock::now();
    const Outcome r = run({"render", in, out});
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5)) << rate;
    EXPECT_EQ(r.status, 1) << rate;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << rate << ": " << r.err;
    EXPECT_NE(r.err.find("sample rate of " + std::to_string(rate) + " Hz"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("1 to 768000 Hz"), std::string::npos) << r.err;
    EXPECT_EQ(others({"in.wav"}), std::vector<std::string>{}) << rate;
  }
  for (int rate : {1, 768000}) {
    writeAudio(dir / "in.wav", tone(rate, 2, 64), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Outcome r = run({"render", (dir / "in.wav").string(), out});
    ASSERT_EQ(r.status, 0) << rate << ": " << r.err;
    EXPECT_EQ(readAudio(out).rate, rate);
    EXPECT_EQ(readAudio(out).frames(), 64);
  }
}

TEST_F(Auhost, AnOutputThatNamesTheInputFileIsRefusedAndTheInputKept) {
  writeAudio(dir / "in.wav", tone(44100, 2, 500), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  fs::create_directories(dir / "sub");
  fs::create_symlink(dir / "in.wav", dir / "link.wav");
  fs::create_hard_link(dir / "in.wav", dir / "hard.wav");
  const std::string original = slurp(dir / "in.wav");
  const std::string in = (dir / "in.wav").string();
  for (const fs::path& output :
       {dir / "in.wav", dir / "sub" / ".." / "in.wav", dir / "link.wav", dir / "hard.wav"}) {
    const Outcome r = run({"render", in, output.string()});
    EXPECT_NE(r.status, 0) << output;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << output << ": " << r.err;
    EXPECT_NE(r.err.find("the input file"), std::string::npos) << r.err;
    EXPECT_TRUE(slurp(dir / "in.wav") == original) << output;
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(others({"in.wav", "link.wav", "hard.wav", "sub"}), std::vector<std::string>{});
  }
}

TEST_F(Auhost, ASignalDuringARenderLeavesNoTemporaryFileBehind) {
  // Half a minute of input rendered a frame at a time: long enough to interrupt.
  writeAudio(dir / "in.wav", tone(44100, 1, 44100 * 30), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t pid =
        start({"render", "--block", "1", (dir / "in.wav").string(), (dir / "out.wav").string()});
    // The temporary file appears once the render has begun.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (others({"in.wav"}).empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(others({"in.wav"}).size(), 1u) << strsignal(signal);
    kill(pid, signal);
    int status = 0;
    finish(pid, &status);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal);
    EXPECT_EQ(others({"in.wav"}), std::vector<std::string>{}) << strsignal(signal);
  }
}

TEST_F(Auhost, AReplacedOutputKeepsItsPermissionsAndALinkedOutputItsLink) {
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::string in = (dir / "in.wav").string();
  for (auto mode : {fs::perms(0600), fs::perms(0660), fs::perms(0755)}) {
    std::ofstream(dir / "out.wav") << "old\n";
    fs::permissions(dir / "out.wav", mode);
    const Outcome r = run({"render", in, (dir / "out.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(int(fs::status(dir / "out.wav").permissions()), int(mode)) << std::oct << int(mode);
    EXPECT_EQ(readAudio(dir / "out.wav").frames(), 300);
  }

  // A link to an existing file and a link to a file yet to be made.
  fs::create_directories(dir / "real");
  std::ofstream(dir / "real" / "target.wav") << "old\n";
  fs::create_symlink(fs::path("real") / "target.wav", dir / "link.wav");
  fs::create_symlink(dir / "real" / "new.wav", dir / "dangling.wav");
  for (const char* link : {"link.wav", "dangling.wav"}) {
    const Outcome r = run({"render", in, (dir / link).string()});
    ASSERT_EQ(r.status, 0) << link << ": " << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(readAudio(dir / link).frames(), 300) << link;
  }
  EXPECT_EQ(readAudio(dir / "real" / "target.wav").frames(), 300);
  EXPECT_EQ(readAudio(dir / "real" / "new.wav").frames(), 300);
  for (const auto& e : fs::directory_iterator(dir / "real"))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}
