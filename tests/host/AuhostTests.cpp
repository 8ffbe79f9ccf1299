// Runs the auhost program on small generated files.

#include <sys/socket.h>
#include <sys/un.h>

#include "tests/host/AuhostFixture.h"

using namespace auhost_test;

namespace {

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
  garbleMiddle(dir / "in.flac", 10000, 64, '\xff');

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
                             "libpangocairo-1.0.so.0", "libgobject-2.0.so.0", "libX11.so.6"})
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
  std::ofstream(dir / "text.mp3") << "not audio\n";
  // A socket listening by name, which cannot be opened as a file.
  const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir / "in.sock").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  const std::string in = (dir / "in.wav").string(), out = (dir / "out.wav").string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string mentions;
  };
  const std::vector<Case> cases = {
      {"missing input",
       {"render", (dir / "none.wav").string(), out},
       ": cannot read " + (dir / "none.wav").string() + ": No such file or directory\n"},
      {"a folder for input",
       {"render", dir.string(), out},
       ": cannot read " + dir.string() + ": Is a directory\n"},
      {"a socket by name",
       {"render", socketPath, out},
       ": cannot read " + socketPath + ": No such device or address\n"},
      {"unreadable input", {"render", (dir / "text.wav").string(), out}, "text.wav"},
      // The MPEG decoder tries it, and prints its own notes on the way.
      {"not audio, named .mp3",
       {"render", (dir / "text.mp3").string(), out},
       ": cannot read " + (dir / "text.mp3").string() + ": Format not recognised"},
      {"three channels", {"render", (dir / "three.wav").string(), out}, "3 channels"},
      // A newline would split the line: such a name is shown as the shell quotes it.
      {"a name holding a newline",
       {"render", (dir / "a\nb.wav").string(), out},
       ": cannot read $'" + (dir / "a\\nb.wav").string() + "': No such file or directory\n"},
      {"an output name holding a newline",
       {"render", in, (dir / "a\nb" / "out.wav").string()},
       ": cannot write $'" + (dir / "a\\nb" / "out.wav").string() + "': No such file"},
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
    EXPECT_EQ(others({"in.wav", "three.wav", "text.wav", "text.mp3", "in.sock"}),
              std::vector<std::string>{})
        << c.what;
  }
  close(listening);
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
  const Limit noCoreFiles(RLIMIT_CORE, 0);  // SIGQUIT would dump one
  // Every signal that ends a process by default, short of a fault's.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                     SIGVTALRM, SIGPROF, SIGRTMIN + 1}) {
    const pid_t pid =
        start({"render", "--block", "1", (dir / "in.wav").string(), (dir / "out.wav").string()});
    // The new file is open once the render has begun.
    ASSERT_TRUE(writingInFolder(pid, {"in.wav"})) << strsignal(signal);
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

TEST_F(Auhost, AnOutputNameAsLongAsTheFolderAllowsIsWrittenAndReplaced) {
  // The temporary file beside it must fit in a name as long as the output's:
  // 249 to 255 bytes, and a name whose cut falls inside a UTF-8 character.
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::string accented;
  for (int i = 0; i < 125; ++i) accented += "\xC3\xA9";  // é
  for (const std::string& name :
       {std::string(245, 'a') + ".wav", std::string(251, 'b') + ".wav", accented + "c.wav"}) {
    ASSERT_LE(name.size(), 255u);
    ASSERT_GE(name.size(), 249u);
    for (const char* old : {"", "old\n"}) {
      if (*old) std::ofstream(dir / name) << old;
      const Outcome r = run({"render", (dir / "in.wav").string(), (dir / name).string()});
      ASSERT_EQ(r.status, 0) << name.size() << " bytes: " << r.err;
      const Audio out = readAudio(dir / name);
      EXPECT_EQ(out.error, "") << name.size();
      EXPECT_EQ(out.frames(), 300) << name.size();
      EXPECT_EQ(others({"in.wav", name}), std::vector<std::string>{}) << name.size();
    }
    fs::remove(dir / name);
  }
}

TEST_F(Auhost, AFolderWhereNoFileMayBeCreatedIsNamedAndTheOldOutputStays) {
  // A writable output in a folder that lets nobody but root create a file:
  // run as another user when the tests run as root.
  if (geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv to run as another user";
    through = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    fs::permissions(dir, fs::perms(0755));
    if (run({"params"}).status != 0)
      GTEST_SKIP() << "auhost cannot run as user 65534 here (its build is out of reach)";
  }
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  fs::permissions(dir / "in.wav", fs::perms(0644));
  const fs::path locked = dir / "locked";
  fs::create_directories(locked);
  std::ofstream(locked / "out.wav") << "old\n";
  fs::permissions(locked / "out.wav", fs::perms(0666));
  fs::permissions(locked, fs::perms(0555));
  const Outcome r = run({"render", (dir / "in.wav").string(), (locked / "out.wav").string()});
  fs::permissions(locked, fs::perms(0755));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "auhost render: cannot write " + (locked / "out.wav").string() +
                       ": the folder " + locked.string() +
                       " does not let a file be created there (Permission denied)\n");
  EXPECT_EQ(slurp(locked / "out.wav"), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
}

TEST_F(Auhost, AReplacedOutputKeepsItsOwnerAndGroup) {
  // An old output of another user's, replaced by root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  struct Case {
    uid_t user;
    gid_t group;
    fs::perms mode;
  };
  for (const Case& c : {Case{65534, 65534, fs::perms(0640)}, Case{0, 65534, fs::perms(0664)},
                        Case{65534, 0, fs::perms(0600)}}) {
    std::ofstream(dir / "out.wav") << "old\n";
    ASSERT_EQ(chown((dir / "out.wav").c_str(), c.user, c.group), 0);
    fs::permissions(dir / "out.wav", c.mode);
    const Outcome r = run({"render", (dir / "in.wav").string(), (dir / "out.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat status {};
    ASSERT_EQ(stat((dir / "out.wav").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, c.user);
    EXPECT_EQ(status.st_gid, c.group);
    EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(c.mode));
    EXPECT_EQ(readAudio(dir / "out.wav").frames(), 300);
  }
}

TEST_F(Auhost, ALinkAnotherUserPutInAStickyWorldWritableFolderIsNotFollowed) {
  // As the kernel's protected_symlinks rule has it, whatever the machine's
  // setting: a link there is followed only when it is this user's or the
  // folder owner's. Links of another user's: as root only.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::ofstream(dir / "precious.wav") << "precious\n";
  const fs::path shared = dir / "shared", theirs = dir / "theirs";
  for (const fs::path& folder : {shared, theirs}) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(01777));
  }
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  const auto link = [](const fs::path& to, const fs::path& at, uid_t owner) {
    fs::create_symlink(to, at);
    EXPECT_EQ(lchown(at.c_str(), owner, owner), 0) << at;
  };
  link(dir / "precious.wav", shared / "planted.wav", 65534);
  link(dir / "new.wav", shared / "dangling.png", 65534);
  link(shared / "planted.wav", dir / "hop.wav", 0);  // an allowed link on the way to one refused
  link(dir / "mine.wav", shared / "mine.wav", 0);
  link(dir / "folders.wav", theirs / "folders.wav", 65534);
  struct Case {
    fs::path output;
    std::string says;  // empty: followed
  };
  const std::string refused =
      " in the sticky folder " + shared.string() + ", which auhost does not follow\n";
  const Case cases[] = {
      {shared / "planted.wav", ": another user's symbolic link" + refused},
      {shared / "dangling.png", ": another user's symbolic link" + refused},
      {dir / "hop.wav",
       ": it leads to another user's symbolic link " + (shared / "planted.wav").string() + refused},
      {shared / "mine.wav", ""},
      {theirs / "folders.wav", ""},
  };
  for (const Case& c : cases) {
    const bool png = c.output.extension() == ".png";
    const Outcome r =
        run(png ? std::vector<std::string>{"editor", "--png", c.output.string(), "--size", "40x40"}
                : std::vector<std::string>{"render", (dir / "in.wav").string(), c.output.string()});
    if (c.says.empty()) {
      EXPECT_EQ(r.status, 0) << c.output << ": " << r.err;
      EXPECT_TRUE(fs::is_symlink(c.output));
      EXPECT_EQ(readAudio(c.output).frames(), 300) << c.output;
      continue;
    }
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_EQ(r.err, "auhost " + std::string(png ? "editor" : "render") + ": cannot write " +
                         c.output.string() + c.says);
    EXPECT_TRUE(fs::is_symlink(c.output)) << c.output;
  }
  EXPECT_EQ(slurp(dir / "precious.wav"), "precious\n");
  EXPECT_FALSE(fs::exists(dir / "new.wav"));
  EXPECT_EQ(
      others({"in.wav", "precious.wav", "shared", "theirs", "hop.wav", "mine.wav", "folders.wav"}),
      std::vector<std::string>{});
}

TEST_F(Auhost, ALinkThatNamesNoFileToReplaceIsWrittenInPlaceThroughTheKernel) {
  // A descriptor of a deleted file, which auhost inherits: its /proc link
  // reads "... (deleted)", a name no file has. The file is emptied and
  // written as the shell's `>` writes it, and no file of that name is made.
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const int fd = open((dir / "x.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "an old file, longer than nothing\n", 33), 33);
  fs::remove(dir / "x.wav");
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const Outcome r = run({"render", (dir / "in.wav").string(), link});
  const Audio out = readAudio(link);  // the test's own descriptor: the same file
  close(fd);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "auhost: wrote " + link + "\n");
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.frames(), 300);
  EXPECT_EQ(others({"in.wav"}), std::vector<std::string>{});
}

TEST_F(Auhost, AnOutputThisUserMayNotWriteIsRefusedBeforeAnythingIsRendered) {
  // Read-only to the user, or another user's in a sticky folder: refused in
  // one line that says so, as sox, cp and the shell refuse it, and the old
  // file stays. Root may replace a read-only file. Run as another user when
  // the tests run as root.
  const bool root = geteuid() == 0;
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const fs::path mine = dir / "mine", shared = dir / "shared";
  fs::create_directories(mine);
  std::ofstream(mine / "ro.wav") << "old\n";
  std::ofstream(mine / "ro.png") << "old\n";
  fs::permissions(mine / "ro.wav", fs::perms(0444));
  fs::permissions(mine / "ro.png", fs::perms(0444));
  struct Case {
    fs::path output;
    std::string says;
  };
  std::vector<Case> cases = {{mine / "ro.wav", ": the file is read-only (Permission denied)\n"},
                             {mine / "ro.png", ": the file is read-only (Permission denied)\n"}};
  if (root) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv to run as another user";
    through = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    fs::permissions(dir, fs::perms(0755));
    if (run({"params"}).status != 0)
      GTEST_SKIP() << "auhost cannot run as user 65534 here (its build is out of reach)";
    for (const auto& e : fs::recursive_directory_iterator(mine))
      ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(mine.c_str(), 65534, 65534), 0);
    // Root's files, which anyone may write, in a folder anyone may write in.
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms(01777));
    for (const char* name : {"root.wav", "root.png"}) {
      std::ofstream(shared / name) << "old\n";
      fs::permissions(shared / name, fs::perms(0666));
      cases.push_back({shared / name, ": the file is another user's in the sticky folder " +
                                          shared.string() +
                                          ", where only its owner may replace it\n"});
    }
  }
  for (const Case& c : cases) {
    const bool png = c.output.extension() == ".png";
    const Outcome r =
        run(png ? std::vector<std::string>{"editor", "--png", c.output.string(), "--size", "40x40"}
                : std::vector<std::string>{"render", (dir / "in.wav").string(), c.output.string()});
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_EQ(r.err, "auhost " + std::string(png ? "editor" : "render") + ": cannot write " +
                         c.output.string() + c.says);
    EXPECT_EQ(r.out, "") << c.output;
    EXPECT_EQ(slurp(c.output), "old\n") << c.output;
    EXPECT_EQ(
        std::distance(fs::directory_iterator(c.output.parent_path()), fs::directory_iterator()), 2)
        << c.output;
  }
  if (!root) return;
  through.clear();
  const Outcome r = run({"render", (dir / "in.wav").string(), (mine / "ro.wav").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readAudio(mine / "ro.wav").frames(), 300);
  EXPECT_EQ(fs::status(mine / "ro.wav").permissions(), fs::perms(0444));
}

TEST_F(Auhost, AFailedWriteToStandardOutputFailsTheCommandInOneLine) {
  // Standard output on a full device: the command's lines are lost, so it
  // fails, and a file it wrote stays in place.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  stdoutTo = "/dev/full";
  const fs::path wav = dir / "out.wav", png = dir / "out.png";
  struct Case {
    std::vector<std::string> args;
    const char* command;
    fs::path writes;
  };
  const Case cases[] = {
      {{"params"}, "auhost params", {}},
      {{"render", wav.string()}, "auhost render", wav},
      {{"editor", "--png", png.string(), "--size", "40x40"}, "auhost editor", png},
      {{"--help"}, "auhost", {}},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.command << " (-1: ended by a signal)";
    EXPECT_EQ(r.err, std::string(c.command) +
                         ": cannot write to standard output: No space left on device\n");
    if (!c.writes.empty()) {
      EXPECT_GT(fs::file_size(c.writes), 100u) << c.writes;  // in place, whole
    }
  }
}

TEST_F(Auhost, AnOutputNameNoFileCanHaveGetsTheSystemsReason) {
  // As the shell's `>` says: a name that goes on past a file, the empty
  // name, a name ending in "/" where there is nothing.
  std::ofstream(dir / "file.wav") << "old\n";
  struct Case {
    std::string output;
    std::string says;
  };
  const Case cases[] = {
      {(dir / "file.wav").string() + "/", "Not a directory"},
      {"", "No such file or directory"},
      {(dir / "new.wav").string() + "/", "Is a directory"},
  };
  for (const Case& c : cases) {
    const std::string shown = c.output.empty() ? "''" : c.output;
    for (const std::string command : {"render", "editor"}) {
      const Outcome r =
          run(command == "render"
                  ? std::vector<std::string>{"render", c.output}
                  : std::vector<std::string>{"editor", "--png", c.output, "--size", "40x40"});
      EXPECT_EQ(r.status, 1) << shown;
      EXPECT_EQ(r.err, "auhost " + command + ": cannot write " + shown + ": " + c.says + "\n");
    }
  }
  EXPECT_EQ(slurp(dir / "file.wav"), "old\n");
  EXPECT_EQ(others({"file.wav"}), std::vector<std::string>{});
}

TEST_F(Auhost, TheFolderIsSyncedAfterTheRenameAndBeforeSuccessIsReported) {
  // The system calls as strace sees them, each descriptor with its path:
  // the rename into place (an exchange with the old file), then the
  // folder's sync, then "wrote".
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace (scripts/setup --tests)";
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const fs::path log = dir.string() + "_strace.txt";
  underStrace({"-y", "-o", log.string(), "-e",
               "trace=fsync,fdatasync,syncfs,sync,rename,renameat,renameat2,write"});
  for (const auto& [name, args] :
       {std::pair<std::string, std::vector<std::string>>{
            "out.wav", {"render", (dir / "in.wav").string(), (dir / "out.wav").string()}},
        {"out.png", {"editor", "--png", (dir / "out.png").string(), "--size", "100x60"}}}) {
    std::ofstream(dir / name) << "old\n";
    const Outcome r = run(args);
    const std::string trace = slurp(log);
    fs::remove(log);
    if (trace.find("rename") == std::string::npos)
      GTEST_SKIP() << "strace cannot trace here: " << r.err << trace.substr(0, 500);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const auto find = [&lines](std::size_t from, const std::vector<std::string>& parts) {
      for (std::size_t i = from; i < lines.size(); ++i)
        if (std::all_of(parts.begin(), parts.end(), [&](const std::string& p) {
              return lines[i].find(p) != std::string::npos;
            }))
          return i;
      return lines.size();
    };
    const std::size_t renamed = find(0, {"rename", name + "\", ", ") = 0"});
    const std::size_t synced = find(renamed, {"fsync(", "<" + dir.string() + ">)", ") = 0"});
    const std::size_t wrote = find(0, {"write(", "auhost: wrote"});
    EXPECT_LT(renamed, lines.size()) << name << ": no rename into place\n" << trace;
    EXPECT_LT(synced, wrote) << name << ": the folder is not synced before \"wrote\"\n" << trace;
    EXPECT_LT(wrote, lines.size()) << name << ": no \"wrote\"\n" << trace;
  }
}

TEST_F(Auhost, StandardDescriptorsClosedAtStartTakeNoneOfTheOutput) {
  // A damaged MP3's decoder prints notes to standard error as it reads on,
  // and recovers; with standard error closed at start, whatever file took
  // its descriptor would get them (with standard input closed too, the
  // input takes 0 and the output 2). The output reads back the same as with
  // every descriptor open (its bytes differ: a float WAV's peak chunk holds
  // the time).
  writeAudio(dir / "in.mp3", tone(44100, 2, 441000), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
  garbleMiddle(dir / "in.mp3", 50000, 200, '\x55');
  const Outcome open = run({"render", (dir / "in.mp3").string(), (dir / "open.wav").string()});
  const Audio expected = readAudio(dir / "open.wav");
  ASSERT_EQ(open.status, 0) << open.err;
  ASSERT_EQ(expected.error, "");
  for (const std::vector<int>& shut :
       {std::vector<int>{2}, std::vector<int>{1}, std::vector<int>{0}, std::vector<int>{0, 2},
        std::vector<int>{0, 1, 2}}) {
    closed = shut;
    const Outcome r = run({"render", (dir / "in.mp3").string(), (dir / "out.wav").string()});
    // Standard output closed: the command fails at once, as cat does.
    if (std::count(shut.begin(), shut.end(), 1)) {
      EXPECT_EQ(r.status, 1) << shut.size() << " closed from " << shut[0];
      EXPECT_FALSE(fs::exists(dir / "out.wav")) << shut.size() << " closed from " << shut[0];
      continue;
    }
    EXPECT_EQ(r.status, 0) << shut.size() << " closed from " << shut[0] << ": " << r.err;
    const Audio out = readAudio(dir / "out.wav");
    EXPECT_EQ(out.error, "") << shut.size() << " closed from " << shut[0];
    EXPECT_TRUE(out.samples == expected.samples) << shut.size() << " closed from " << shut[0];
    fs::remove(dir / "out.wav");
  }
}

TEST_F(Auhost, TheEditorsPictureReplacesTheOldOneOnlyOnceWholeAndADeviceIsWrittenInPlace) {
  // A picture of more than 100 KiB.
  const fs::path png = dir / "old.png";
  const auto draw = [](const fs::path& to) {
    return std::vector<std::string>{"editor",  "--png",   to.string(), "--size",
                                    "800x460", "--scale", "2"};
  };
  std::ofstream(png) << "old\n";
  fs::permissions(png, fs::perms(0640));
  Outcome r = run(draw(png));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string picture = slurp(png);
  EXPECT_EQ(picture.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  ASSERT_GT(picture.size(), 100u * 1024);
  EXPECT_EQ(fs::status(png).permissions(), fs::perms(0640));

  // Past the file-size limit: the reason, and the old picture as it was.
  pid_t pid = 0;
  {
    const Limit limit(RLIMIT_FSIZE, 20 * 1024);
    pid = start(draw(png));
  }
  r = finish(pid);
  EXPECT_EQ(r.status, 1) << "(-1: ended by a signal)";
  EXPECT_EQ(r.err, "auhost editor: cannot write " + png.string() + ": File too large\n");
  EXPECT_TRUE(slurp(png) == picture);
  EXPECT_EQ(others({"old.png"}), std::vector<std::string>{});

  // A full file system, and devices: as root only.
  const SmallFileSystem smallFs(dir / "small");
  if (!smallFs.mounted()) GTEST_SKIP() << smallFs.why();
  const fs::path& small = smallFs.at();
  std::ofstream(small / "old.png") << "old\n";
  r = run(draw(small / "old.png"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "auhost editor: cannot write " + (small / "old.png").string() +
                       ": No space left on device\n");
  EXPECT_EQ(slurp(small / "old.png"), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(small), fs::directory_iterator()), 1);

  ASSERT_EQ(mknod((small / "null.png").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(mknod((small / "full.png").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  r = run(draw(small / "null.png"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_character_file(small / "null.png"));
  r = run(draw(small / "full.png"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "auhost editor: cannot write " + (small / "full.png").string() +
                       ": No space left on device\n");
  EXPECT_TRUE(fs::is_character_file(small / "full.png"));
  EXPECT_EQ(std::distance(fs::directory_iterator(small), fs::directory_iterator()), 3);
}

TEST_F(Auhost, AnInputWithNoFramesGivesAValidFileWithNoFramesOrKeepsTheOldOne) {
  writeAudio(dir / "empty.wav", tone(48000, 2, 0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::string in = (dir / "empty.wav").string();
  for (const char* ext : {"wav", "aiff", "caf", "au", "w64", "rf64", "flac", "ogg", "mp3"}) {
    const fs::path out = dir / (std::string("out.") + ext);
    std::ofstream(out) << "old\n";
    const Outcome r = run({"render", in, out.string()});
    ASSERT_EQ(r.status, 0) << ext << ": " << r.err;
    const Audio a = readAudio(out);
    EXPECT_EQ(a.channels, 2) << ext << " does not open";
    EXPECT_EQ(a.rate, 48000) << ext;
    EXPECT_EQ(a.frames(), 0) << ext;
  }
  // libsndfile cannot write an Opus file of no frames that reads back: one
  // line, and the old file stays.
  const fs::path opus = dir / "out.opus";
  std::ofstream(opus) << "old\n";
  const Outcome r = run({"render", in, opus.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("cannot write " + opus.string() + ": no frames"), std::string::npos)
      << r.err;
  EXPECT_EQ(slurp(opus), "old\n");
  for (const auto& name : others({})) EXPECT_NE(name[0], '.') << name;
}

TEST_F(Auhost, AWritePastTheFileSizeLimitSaysSoAndKeepsTheOldOutput) {
  // Ten seconds make more than 32 KiB in every format.
  writeAudio(dir / "in.wav", tone(44100, 2, 441000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  for (const char* ext : {"wav", "flac", "ogg", "mp3"}) {
    const fs::path out = dir / (std::string("out.") + ext);
    std::ofstream(out) << "old\n";
    pid_t pid = 0;
    {
      const Limit limit(RLIMIT_FSIZE, 32 * 1024);
      pid = start({"render", (dir / "in.wav").string(), out.string()});
    }
    const Outcome r = finish(pid);
    EXPECT_EQ(r.status, 1) << ext << " (-1: ended by a signal)";
    EXPECT_EQ(r.err, "auhost render: cannot write " + out.string() + ": File too large\n") << ext;
    EXPECT_EQ(slurp(out), "old\n") << ext;
  }
  for (const auto& name : others({})) EXPECT_NE(name[0], '.') << name;
}

TEST_F(Auhost, OnAFullFileSystemTheRenderFailsWithTheReasonAndTheOldOutputStays) {
  // A small file system of its own: as root only.
  const SmallFileSystem smallFs(dir / "small");
  if (!smallFs.mounted()) GTEST_SKIP() << smallFs.why();
  const fs::path& small = smallFs.at();

  // A tenth of a second fits in every format, half a minute in none.
  writeAudio(dir / "short.wav", tone(44100, 1, 4410), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  writeAudio(dir / "long.wav", tone(44100, 1, 44100 * 30), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // Encoders that hold frames back and flush them on closing.
  for (const char* ext : {"mp3", "ogg", "flac", "wav"}) {
    for (const auto& e : fs::directory_iterator(small)) fs::remove(e.path());
    const fs::path out = small / (std::string("out.") + ext);
    Outcome r = run({"render", (dir / "short.wav").string(), out.string()});
    ASSERT_EQ(r.status, 0) << ext << ": " << r.err;
    const std::string good = slurp(out);
    r = run({"render", (dir / "long.wav").string(), out.string()});
    EXPECT_EQ(r.status, 1) << ext;
    EXPECT_EQ(r.err, "auhost render: cannot write " + out.string() + ": No space left on device\n")
        << ext;
    EXPECT_TRUE(slurp(out) == good) << ext;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(small)) ++files;
    EXPECT_EQ(files, 1u) << ext;
  }
}

TEST_F(Auhost, AFifoIsWrittenInPlaceInAFormatThatStreamsAndRefusedOtherwise) {
  // What the FIFO gives reads back whole, with no decoder error at its end,
  // with frames and with none (Opus cannot be written empty at all).
  const Audio in = tone(48000, 2, 30000);
  writeAudio(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  writeAudio(dir / "empty.wav", tone(48000, 2, 0), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  for (const char* ext : {"au", "ogg", "opus"}) {
    for (const char* input : {"in.wav", "empty.wav"}) {
      const fs::path fifo = dir / (std::string("fifo.") + ext);
      FifoReader reader(fifo);
      const Outcome r = run({"render", (dir / input).string(), fifo.string()});
      const std::string bytes = reader.stop();
      EXPECT_TRUE(fs::is_fifo(fifo)) << ext;
      fs::remove(fifo);
      if (input == std::string("empty.wav") && ext == std::string("opus")) {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(": no frames"), std::string::npos) << r.err;
        continue;
      }
      ASSERT_EQ(r.status, 0) << ext << " " << input << ": " << r.err;
      const fs::path copy = dir / (std::string("got.") + ext);
      std::ofstream(copy, std::ios::binary) << bytes;
      const Audio got = readAudio(copy);
      EXPECT_EQ(got.error, "") << ext << " " << input;
      EXPECT_EQ(got.frames(), input == std::string("in.wav") ? in.frames() : 0) << ext;
      EXPECT_EQ(got.channels, 2) << ext << " " << input;
      fs::remove(copy);
    }
  }
  // A format that must seek back in its file is refused before the FIFO is
  // opened: no reader needed, nothing written.
  for (const char* name : {"fifo.wav", "fifo.mp3", "fifo.aiff", "fifo.flac", "fifo"}) {
    const fs::path fifo = dir / name;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const Outcome r = run({"render", (dir / "in.wav").string(), fifo.string()});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name << ": " << r.err;
    EXPECT_NE(r.err.find("not a FIFO; a FIFO takes .au, .ogg or .opus"), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_fifo(fifo)) << name;
  }
  // A reader that goes away early: every write fails alike, whichever thread
  // makes it, with the reason.
  writeAudio(dir / "long.wav", tone(48000, 2, 480000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  for (const char* ext : {"au", "ogg", "opus"}) {
    const fs::path fifo = dir / (std::string("early.") + ext);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::thread reader([&fifo] {
      const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
      char buffer[100];
      EXPECT_GT(::read(fd, buffer, sizeof buffer), 0);
      close(fd);
    });
    const Outcome r = run({"render", (dir / "long.wav").string(), fifo.string()});
    reader.join();
    EXPECT_EQ(r.status, 1) << ext << " (-1: ended by a signal)";
    EXPECT_EQ(r.err, "auhost render: cannot write " + fifo.string() + ": Broken pipe\n") << ext;
    EXPECT_TRUE(fs::is_fifo(fifo)) << ext;
  }
  for (const auto& name : others({})) EXPECT_NE(name[0], '.') << name;
}

TEST_F(Auhost, WhatIsWrittenToStandardOutputIsNotFollowedByTheLineSayingSo) {
  const Audio in = tone(22050, 2, 3000);
  writeAudio(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // A pipe for standard output, and outputs that name it by extension.
  stdoutTo = dir / "stdout";
  fs::create_symlink("/dev/stdout", dir / "out.au");
  fs::create_symlink("/dev/stdout", dir / "out.png");
  for (const std::string name : {"out.au", "out.png"}) {
    FifoReader reader(stdoutTo);
    const Outcome r = run(
        name == "out.png"
            ? std::vector<std::string>{"editor", "--png", (dir / name).string(), "--size", "40x40"}
            : std::vector<std::string>{"render", (dir / "in.wav").string(), (dir / name).string()});
    const std::string got = reader.stop();
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_TRUE(fs::is_fifo(stdoutTo));
    EXPECT_EQ(got.find("auhost: wrote"), std::string::npos) << name;
    if (name == "out.png") {
      // Nothing after the PNG's last chunk.
      EXPECT_EQ(got.rfind("IEND"), got.size() - 8) << name;
    } else {
      std::ofstream(dir / "got.au", std::ios::binary) << got;
      EXPECT_EQ(readAudio(dir / "got.au").frames(), in.frames());
    }
    fs::remove(stdoutTo);
  }
}

TEST_F(Auhost, ADeviceIsWrittenInPlaceWithEveryWriteChecked) {
  // Nodes of the system's null and full devices, in the test's own folder:
  // as root only.
  if (mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod((dir / "full.mp3").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make device nodes (" << std::strerror(errno) << "); needs root";
  writeAudio(dir / "in.wav", tone(44100, 2, 44100), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  Outcome r = run({"render", (dir / "in.wav").string(), (dir / "null").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_character_file(dir / "null"));
  r = run({"render", (dir / "in.wav").string(), (dir / "full.mp3").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "auhost render: cannot write " + (dir / "full.mp3").string() +
                       ": No space left on device\n");
  EXPECT_TRUE(fs::is_character_file(dir / "full.mp3"));
  // A folder is refused before anything is rendered.
  fs::create_directories(dir / "folder.wav");
  r = run({"render", (dir / "in.wav").string(), (dir / "folder.wav").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "auhost render: cannot write " + (dir / "folder.wav").string() + ": Is a directory\n");
  EXPECT_EQ(others({"in.wav", "null", "full.mp3", "folder.wav"}), std::vector<std::string>{});
}

TEST_F(Auhost, AnMpegDecodersOwnNotesOnADamagedFileStayOffStandardError) {
  // Ten seconds of MP3 with garbage in the middle: the decoder complains as
  // it reads there, long after the file was opened.
  writeAudio(dir / "in.mp3", tone(44100, 2, 441000), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
  garbleMiddle(dir / "in.mp3", 50000, 3000, '\x55');
  const Outcome r = run({"render", (dir / "in.mp3").string(), (dir / "out.wav").string()});
  // Whether the decoder recovers or gives up, only auhost's own line, if any.
  if (r.status == 0) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("auhost render: cannot read " + (dir / "in.mp3").string() + ": ", 0), 0u)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }

  // On a terminal, auhost's progress reaches it while the notes do not.
  Terminal terminal;
  stderrTo = terminal.slave();
  ASSERT_FALSE(stderrTo.empty());
  const Outcome t = run({"render", (dir / "in.mp3").string(), (dir / "out.wav").string()});
  std::string shown = terminal.stop();
  std::replace(shown.begin(), shown.end(), '\r', '\n');
  EXPECT_EQ(t.status, r.status);
  // Every step before the damage half way.
  for (int percent = 0; percent <= 40; ++percent) {
    char step[32];
    std::snprintf(step, sizeof step, "auhost: rendering %3d%%\n", percent);
    EXPECT_NE(shown.find(step), std::string::npos) << step << " not in " << shown;
  }
  for (const char* line : {"Note:", "Warning:", "error:", "mpg123", "resync"})
    EXPECT_EQ(shown.find(line), std::string::npos) << line << " in " << shown;
}

TEST_F(Auhost, AnInputThatShrinksDuringTheRenderFailsAndKeepsTheOldOutput) {
  // Cut to a quarter once the render has begun (held still meanwhile): a WAV
  // states its length; an MP3's is the decoder's estimate, so the file's
  // shrinking tells.
  struct Case {
    const char* input;
    int format;
    std::string says;
  };
  const Case cases[] = {
      {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, " of its 1323000 frames"},
      {"in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, " frames: the file shrank from "},
  };
  for (const Case& c : cases) {
    const fs::path in = dir / c.input, out = dir / "out.wav";
    writeAudio(in, tone(44100, 1, 44100 * 30), c.format);
    std::ofstream(out) << "old\n";
    const pid_t pid = start({"render", "--block", "1", in.string(), out.string()});
    const bool begun = writingInFolder(pid, {c.input, "out.wav"});
    kill(pid, SIGSTOP);
    if (begun) fs::resize_file(in, fs::file_size(in) / 4);
    kill(pid, SIGCONT);
    const Outcome r = finish(pid);
    ASSERT_TRUE(begun) << c.input << ": " << r.err;
    EXPECT_EQ(r.status, 1) << c.input << ": " << r.err;
    EXPECT_EQ(r.err.rfind("auhost render: " + in.string() + " ended after ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "") << c.input;
    EXPECT_TRUE(slurp(out) == "old\n") << c.input << ": the old output is gone";
    EXPECT_EQ(others({c.input, "out.wav"}), std::vector<std::string>{}) << c.input;
    fs::remove(in);
  }
}

// Little-endian bytes of `v` written over `bytes` at `at`; big-endian when asked.
void put32(std::string& bytes, std::size_t at, uint32_t v, bool big = false) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * (big ? 3 - i : i)));
}

TEST_F(Auhost, APipedInputRendersWhatItHoldsAndSaysWhenItHoldsLessThanItsHeaderStates) {
  // Six seconds of 16-bit stereo through a FIFO. A size that only means
  // "length unknown" (0xFFFFFFFF, or sox's 0x7ffff000 for a WAV and
  // 0x7f000000 for an AIFF) states no length: all of it renders, without a
  // word. A stated length with half the data renders the half and says so.
  constexpr uint32_t kFrames = 44100 * 6;
  writeAudio(dir / "in.wav", tone(44100, 2, kFrames), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  writeAudio(dir / "in.aiff", tone(44100, 2, kFrames), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
  const std::string wav = slurp(dir / "in.wav"), aiff = slurp(dir / "in.aiff");
  const std::size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  ASSERT_NE(aiff.find("SSND"), std::string::npos);
  const auto wavSized = [&](uint32_t bytes) {
    std::string w = wav;
    put32(w, 4, bytes == 0xFFFFFFFF ? bytes : bytes + static_cast<uint32_t>(data));
    put32(w, data + 4, bytes);
    return w;
  };
  // sox's AIFF header: as many whole frames as fit 0x7f000000 bytes.
  const auto soxAiffOf = [](std::string a, uint32_t frameBytes) {
    const std::size_t comm = a.find("COMM"), ssnd = a.find("SSND");
    const uint32_t frames = 0x7f000000 / frameBytes;
    put32(a, 4, frames * frameBytes + 8 + static_cast<uint32_t>(ssnd), true);
    put32(a, comm + 10, frames, true);
    put32(a, ssnd + 4, frames * frameBytes + 8, true);
    return a;
  };
  writeAudio(dir / "in24.aiff", tone(44100, 1, kFrames), SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t frames;
    std::string says;
  };
  const std::string fifo = (dir / "in.fifo").string();
  const Case cases[] = {
      {"streaming header", wavSized(0xFFFFFFFF), kFrames, ""},
      {"sox's WAV header", wavSized(0x7ffff000), kFrames, ""},
      {"sox's AIFF header", soxAiffOf(aiff, 4), kFrames, ""},
      {"sox's AIFF header, 24-bit mono", soxAiffOf(slurp(dir / "in24.aiff"), 3), kFrames, ""},
      {"stated length, half the data", wav.substr(0, data + 8 + kFrames * 2), kFrames / 2,
       "auhost render: " + fifo + " ended after 132300 of the 264600 frames its header states\n"},
  };
  for (const Case& c : cases) {
    const fs::path out = dir / "out.wav";
    std::ofstream(out) << "old\n";
    StalledFifoWriter writer(fifo, c.bytes);
    const pid_t pid = start({"render", fifo, out.string()});
    // The input ends once it is all written.
    writer.awaitWritten();
    writer.release();
    const Outcome r = finish(pid);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.err, c.says) << c.what;
    const Audio got = readAudio(out);
    EXPECT_EQ(got.error, "") << c.what;
    EXPECT_EQ(got.frames(), c.frames) << c.what;
    fs::remove(fifo);
  }
}

TEST_F(Auhost, AFileCutShortAtRestRendersWhatItHoldsAndSaysSoAsDoesTheEditor) {
  // A second of stereo whose file lost its last 40%: libsndfile takes what
  // is there (a FLAC up to its last whole frame); auhost renders that and
  // says in one line how much the header promised.
  struct Case {
    const char* name;
    int format;
  };
  const Case cases[] = {
      {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
      {"cut.au", SF_FORMAT_AU | SF_FORMAT_FLOAT},
      {"cut.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
      {"cut.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
      {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
  };
  environment = {"DISPLAY=", "WAYLAND_DISPLAY="};
  for (const Case& c : cases) {
    const fs::path in = dir / c.name, out = dir / "out.wav";
    writeAudio(in, tone(44100, 2, 44100), c.format);
    fs::resize_file(in, fs::file_size(in) * 6 / 10);
    const Audio held = readAudio(in);
    ASSERT_GT(held.frames(), 44100 / 3) << c.name;
    ASSERT_LT(held.frames(), 44100) << c.name;
    const std::string says = in.string() + " ended after " + std::to_string(held.frames()) +
                             " of the 44100 frames its header states\n";
    Outcome r =
        run({"render", "--param", "bypass=1", "--param", "volume=1", in.string(), out.string()});
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "auhost render: " + says) << c.name;
    const Audio got = readAudio(out);
    EXPECT_EQ(got.frames(), held.frames()) << c.name;
    for (sf_count_t i = 0; i < got.frames() && got.frames() == held.frames(); ++i)
      ASSERT_EQ(got.samples[static_cast<std::size_t>(2 * i)],
                held.samples[static_cast<std::size_t>(2 * i)])
          << c.name << ", frame " << i;
    // The editor says the same as it loads the file, before it looks for a display.
    r = run({"editor", in.string()});
    EXPECT_EQ(r.err.rfind("auhost editor: " + says + "auhost editor: no display", 0), 0u)
        << c.name << ": " << r.err;
  }
}

TEST_F(Auhost, APipeInAnyFormatRendersWholeAndDashIsStandardInput) {
  // Through a FIFO, and through standard input as "-": every format renders
  // as its file does, frame for frame where lossless, and the editor loads
  // it; a sanitized build checks libsndfile is never handed a pipe it reads
  // out of bounds (MP3).
  struct Case {
    const char* name;
    int format;
    bool lossless;
  };
  const Case cases[] = {
      {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
      {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
      {"in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, true},
      {"in.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, true},
      {"in.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, true},
      {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
      {"in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false},
  };
  const std::vector<std::string> bypass = {"render", "--param", "bypass=1", "--param", "volume=1"};
  for (const Case& c : cases) {
    const fs::path in = dir / c.name, fifo = dir / "in.fifo";
    writeAudio(in, tone(44100, 2, 30000), c.format);
    std::vector<std::string> args = bypass;
    args.insert(args.end(), {in.string(), (dir / "file.wav").string()});
    Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    const Audio fromFile = readAudio(dir / "file.wav");
    for (const bool dash : {false, true}) {
      const std::string what = std::string(c.name) + (dash ? " as -" : " through a FIFO");
      StalledFifoWriter writer(fifo, slurp(in));
      stdinFrom = dash ? fifo : fs::path();
      args = bypass;
      args.insert(args.end(), {dash ? "-" : fifo.string(), (dir / "out.wav").string()});
      const pid_t pid = start(args);
      writer.awaitWritten();
      writer.release();
      r = finish(pid);
      stdinFrom.clear();
      EXPECT_EQ(r.status, 0) << what << ": " << r.err;
      EXPECT_EQ(r.err, "") << what;
      const Audio out = readAudio(dir / "out.wav");
      EXPECT_EQ(out.frames(), fromFile.frames()) << what;
      EXPECT_TRUE(!c.lossless || out.samples == fromFile.samples) << what;
      fs::remove(fifo);
    }
    // The editor loads it the same way, then finds no display to show on.
    environment = {"DISPLAY=", "WAYLAND_DISPLAY="};
    StalledFifoWriter writer(fifo, slurp(in));
    const pid_t pid = start({"editor", fifo.string()});
    writer.awaitWritten();
    writer.release();
    r = finish(pid);
    environment.clear();
    EXPECT_EQ(r.err.rfind("auhost editor: no display to show the editor on", 0), 0u)
        << c.name << " in the editor: " << r.err;
    fs::remove(fifo);
  }
  for (const auto& name : others({})) EXPECT_NE(name[0], '.') << name;
}

TEST_F(Auhost, APipeKeptInATemporaryFileFailsWithTheReasonOnAFullDisk) {
  // Temporary files on a small file system of their own: as root only. A
  // FLAC of over 100 KiB does not fit in 64 KiB.
  const SmallFileSystem smallFs(dir / "small");
  if (!smallFs.mounted()) GTEST_SKIP() << smallFs.why();
  environment = {"TMPDIR=" + smallFs.at().string()};
  const fs::path in = dir / "in.flac", fifo = dir / "in.fifo", out = dir / "out.wav";
  writeAudio(in, tone(44100, 2, 200000), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  ASSERT_GT(fs::file_size(in), 100u * 1024);
  std::ofstream(out) << "old\n";
  StalledFifoWriter writer(fifo, slurp(in));
  const pid_t pid = start({"render", fifo.string(), out.string()});
  const Outcome r = finish(pid);
  writer.release();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "auhost render: cannot read " + fifo.string() +
                       ": cannot keep it in a temporary file in " + smallFs.at().string() +
                       " (No space left on device)\n");
  EXPECT_EQ(slurp(out), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(smallFs.at()), fs::directory_iterator()), 0);
}

TEST_F(Auhost, DashIsStandardInputWhateverTheFolderHoldsAndDotSlashDashTheFile) {
  // Standard input holds 500 frames, the file named "-" 300.
  writeAudio(dir / "in.wav", tone(22050, 2, 500), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  workIn = dir;
  stdinFrom = dir / "in.wav";
  Outcome r = run({"render", "-", "out.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readAudio(dir / "out.wav").frames(), 500);
  writeAudio(dir / "-", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  for (const auto& [input, frames] : {std::pair{"-", 500}, std::pair{"./-", 300}}) {
    r = run({"render", input, "out.wav"});
    ASSERT_EQ(r.status, 0) << input << ": " << r.err;
    EXPECT_EQ(readAudio(dir / "out.wav").frames(), frames) << input;
  }
  // An OUTPUT that is the file standard input reads is the input file.
  const std::string original = slurp(dir / "in.wav");
  r = run({"render", "-", "in.wav"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
  EXPECT_TRUE(slurp(dir / "in.wav") == original);
  // Both commands say what "-" means.
  for (const char* command : {"render", "editor"}) {
    r = run({command, "--help"});
    EXPECT_NE(r.out.find("INPUT - reads standard input"), std::string::npos) << command;
  }
}

TEST_F(Auhost, CtrlCAndKillEndTheEditorWhileItLoadsItsInput) {
  // A FIFO whose writer stalls after the first part of a WAV: the editor
  // waits for the rest before it opens a window, and ends at once on a
  // signal, as killed by it.
  writeAudio(dir / "in.wav", tone(44100, 2, 44100 * 6), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::string start100k = slurp(dir / "in.wav").substr(0, 100000);
  environment = {"DISPLAY=", "WAYLAND_DISPLAY="};
  for (const int signal : {SIGTERM, SIGINT}) {
    const fs::path fifo = dir / "slow.fifo";
    StalledFifoWriter writer(fifo, start100k);
    const pid_t pid = start({"editor", fifo.string()});
    writer.awaitWritten();
    EXPECT_TRUE(writer.written()) << strsignal(signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // reading on, waiting
    const auto sent = std::chrono::steady_clock::now();
    kill(pid, signal);
    int status = 0;
    finish(pid, &status);
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << strsignal(signal) << ", status " << status;
    EXPECT_LT(took, std::chrono::seconds(2)) << strsignal(signal);
    writer.release();
    fs::remove(fifo);
  }
}

}  // namespace
