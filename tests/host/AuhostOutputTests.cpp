// What auhost writes: outputs, the links and folders on the way to them,
// standard output, and the names in its messages.

#include <linux/fs.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>

#include <functional>

#include "tests/host/AuhostFixture.h"

using namespace auhost_test;

namespace {

constexpr uid_t kNobody = 65534;

// Sets or clears inode attributes (chattr +i, +a) of a file or folder;
// answers the system's reason when it cannot, or "".
std::string setAttributes(const fs::path& path, int add, int remove = 0) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  int flags = 0;
  std::string why;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) why = std::strerror(errno);
  flags = (flags | add) & ~remove;
  if (why.empty() && ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) why = std::strerror(errno);
  close(fd);
  return why;
}

// An access ACL in the kernel's form: the owner, one named user, the group,
// the mask and others, each as rwx bits.
std::string accessAcl(int owner, uid_t user, int userBits, int group, int mask, int other) {
  std::string bytes;
  const auto put = [&bytes](uint32_t v, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(v >> (8 * i));
  };
  put(2, 4);  // version
  const auto entry = [&put](uint16_t tag, int bits, uint32_t id) {
    put(tag, 2);
    put(static_cast<uint32_t>(bits), 2);
    put(id, 4);
  };
  entry(0x01, owner, ~0u);  // the owner
  entry(0x02, userBits, user);
  entry(0x04, group, ~0u);  // the owning group
  entry(0x10, mask, ~0u);
  entry(0x20, other, ~0u);
  return bytes;
}

std::string xattrOf(const fs::path& path, const char* name) {
  char buffer[256];
  const ssize_t n = getxattr(path.c_str(), name, buffer, sizeof buffer);
  return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

// Until the test ends: a file system setting of the kernel's
// (/proc/sys/fs/NAME), where it may be changed (as root).
class KernelSetting {
 public:
  explicit KernelSetting(const std::string& name) : path_("/proc/sys/fs/" + name) {
    std::ifstream(path_) >> previous_;
  }
  ~KernelSetting() {
    if (!previous_.empty()) std::ofstream(path_) << previous_;
  }
  KernelSetting(const KernelSetting&) = delete;
  KernelSetting& operator=(const KernelSetting&) = delete;
  bool set(const char* value) {
    std::ofstream(path_) << value;
    std::string now;
    std::ifstream(path_) >> now;
    return now == value;
  }

 private:
  std::string path_;
  std::string previous_;
};

// Runs `body` in a process of its own as the user `uid` (as root); answers
// what it answers, or -1 when the process could not become that user.
int asUser(uid_t uid, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(uid) != 0 || setuid(uid) != 0) _exit(255);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

// The entries of `folder` whose names start with `prefix`.
std::vector<fs::path> entriesStarting(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
  return found;
}

// auhost run with `args` under strace, which holds each of the system calls
// `calls` that names `path` (or a descriptor of it) for a second: `swap` runs
// once while a call whose line in the trace holds `held` is held, given the
// process id of strace.
struct Held {
  Outcome outcome;
  bool swapped = false;
  bool traced = false;  // whether strace could trace here at all
};
Held holdingCalls(Auhost& t, const std::vector<std::string>& args, const fs::path& path,
                  const std::string& calls, const std::string& held,
                  const std::function<void(pid_t)>& swap) {
  const fs::path log = t.dir.string() + "_strace";
  t.underStrace({"-o", log.string(), "-P", path.string(), "-e", "trace=" + calls, "-e",
                 "inject=" + calls + ":delay_enter=1000000"});
  const pid_t pid = t.start(args);
  Held r;
  for (int waited = 0; waited < 5000 && !r.swapped; ++waited) {
    const std::string trace = slurp(log);
    const auto at = trace.rfind(held);
    if (at != std::string::npos && trace.find(") =", at) == std::string::npos) {
      swap(pid);
      r.swapped = true;
    }
    siginfo_t ended{};
    if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        ended.si_pid == pid)
      break;  // done without such a call
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  r.outcome = t.finish(pid);
  r.traced = slurp(log).find("+++ exited") != std::string::npos;
  fs::remove(log);
  t.through.clear();
  t.environment.clear();
  return r;
}

TEST_F(Auhost, WhatIsCheckedIsWhatIsWrittenThoughTheNameIsSwappedBeforeTheOpen) {
  // A FIFO is written in place. Should auhost open it by its name again
  // after checking it, a link swapped in meanwhile would take the data to
  // any file: strace holds every open of that name for a while, and the
  // FIFO is swapped for a link to a precious file then.
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace (scripts/setup --tests)";
  writeAudio(dir / "in.wav", tone(22050, 2, 3000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  for (const char* name : {"out.au", "out.png"}) {
    const fs::path fifo = dir / name, precious = dir / "precious";
    std::ofstream(precious) << "precious\n";
    FifoReader reader(fifo);
    const Held r = holdingCalls(
        *this,
        fifo.extension() == ".png"
            ? std::vector<std::string>{"editor", "--png", fifo.string(), "--size", "40x40"}
            : std::vector<std::string>{"render", (dir / "in.wav").string(), fifo.string()},
        fifo, "openat", '"' + fifo.string() + "\", O_WRONLY", [&](pid_t) {
          fs::create_symlink(precious, dir / "swap");
          fs::rename(dir / "swap", fifo);
        });
    if (!r.traced) GTEST_SKIP() << "strace cannot trace here: " << r.outcome.err;
    if (!r.swapped) {
      EXPECT_EQ(r.outcome.status, 0) << name << ": " << r.outcome.err;
    }
    EXPECT_TRUE(slurp(precious) == "precious\n") << name << (r.swapped ? " (swapped)" : "");
    const std::string got = reader.stop();
    EXPECT_GT(got.size(), 100u) << name << ": the FIFO checked was not written";
    fs::remove(fifo);
  }
}

TEST_F(Auhost, ALinkChainThatChangesWhileItIsReadIsFollowedLinkByLink) {
  // Only a link in /proc may name no file (and be written in place through
  // the kernel). Elsewhere a link whose text and whose end disagree is a
  // chain changing while auhost reads it: here another user's link further
  // on is swapped while strace holds the look at it, and must still be
  // refused, not written through.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace (scripts/setup --tests)";
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const fs::path shared = dir / "shared", planted = shared / "planted.wav";
  const fs::path precious = dir / "precious.wav";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms(01777));
  std::ofstream(precious) << "precious\n";
  std::ofstream(dir / "other.wav") << "other\n";
  const auto plant = [&](const fs::path& to) {
    fs::create_symlink(to, shared / "new");
    ASSERT_EQ(lchown((shared / "new").c_str(), kNobody, kNobody), 0);
    fs::rename(shared / "new", planted);
  };
  plant(precious);
  fs::create_symlink(planted, dir / "mine.wav");
  const Held r = holdingCalls(
      *this, {"render", (dir / "in.wav").string(), (dir / "mine.wav").string()}, planted,
      "newfstatat,stat", '"' + planted.string() + "\", ", [&](pid_t) { plant(dir / "other.wav"); });
  if (!r.traced) GTEST_SKIP() << "strace cannot trace here: " << r.outcome.err;
  EXPECT_EQ(r.outcome.status, 1) << (r.swapped ? "swapped: " : "") << r.outcome.err;
  EXPECT_NE(r.outcome.err.find("another user's symbolic link"), std::string::npos) << r.outcome.err;
  EXPECT_TRUE(slurp(precious) == "precious\n");
  EXPECT_EQ(slurp(dir / "other.wav"), "other\n");
}

TEST_F(Auhost, ANameThatChangesDuringTheRenderIsNeitherFollowedNorReplaced) {
  // Another user plants a link at the output's name while root renders: in
  // a sticky folder where the output is new, and in an open folder in place
  // of an output there. The link's file keeps its contents, owner and bits,
  // the link stays, and auhost says so and fails.
  const bool root = geteuid() == 0;
  writeAudio(dir / "in.wav", tone(44100, 1, 44100 * 20), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  struct Case {
    const char* folder;
    fs::perms mode;
    bool existing;  // an output there before the render
    bool needsRoot;
  };
  const Case cases[] = {{"sticky", fs::perms(01777), false, true},
                        {"open", fs::perms(0777), true, false}};
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    const fs::path folder = dir / c.folder, out = folder / "out.wav", theirs = dir / "theirs.wav";
    fs::create_directories(folder);
    fs::permissions(folder, c.mode);
    if (c.existing) {
      std::ofstream(out) << "old\n";
      fs::permissions(out, fs::perms(0644));
    }
    std::ofstream(theirs) << "theirs\n";
    fs::permissions(theirs, c.needsRoot ? fs::perms(0666) : fs::perms(0600));
    if (c.needsRoot) {
      ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
    }
    const struct stat before = [&] {
      struct stat s {};
      stat(theirs.c_str(), &s);
      return s;
    }();
    const pid_t pid = start({"render", "--block", "64", (dir / "in.wav").string(), out.string()});
    ASSERT_TRUE(writingInFolder(pid, {"in.wav"}, folder)) << c.folder;
    kill(pid, SIGSTOP);
    fs::create_symlink(theirs, folder / "planted");
    if (c.needsRoot) {
      ASSERT_EQ(lchown((folder / "planted").c_str(), kNobody, kNobody), 0);
    }
    fs::rename(folder / "planted", out);
    kill(pid, SIGCONT);
    const Outcome r = finish(pid);
    EXPECT_EQ(r.status, 1) << c.folder;
    EXPECT_EQ(r.err, "auhost render: cannot write " + out.string() + ": " + out.string() +
                         " changed while auhost wrote it, and is left as it is\n");
    EXPECT_TRUE(fs::is_symlink(out)) << c.folder;
    struct stat after {};
    ASSERT_EQ(stat(theirs.c_str(), &after), 0);
    EXPECT_EQ(slurp(theirs), "theirs\n") << c.folder;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.folder;
    EXPECT_EQ(after.st_uid, before.st_uid) << c.folder;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.folder;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << c.folder << ": a temporary is left";
    fs::remove(theirs);
  }
}

TEST_F(Auhost, ALinkToAFolderOnTheWayIsFollowedAsTheShellFollowsIt) {
  // Another user's link to a folder, in a sticky world-writable folder: the
  // kernel's rule is about the last component only, so the shell's `>` and
  // cp write through it whatever protected_symlinks says, and so does
  // auhost.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const fs::path shared = dir / "shared", real = dir / "real";
  fs::create_directories(shared);
  fs::create_directories(real);
  fs::permissions(shared, fs::perms(01777));
  fs::create_symlink(real, shared / "dl");
  ASSERT_EQ(lchown((shared / "dl").c_str(), kNobody, kNobody), 0);
  KernelSetting setting("protected_symlinks");
  for (const char* value : {"0", "1"}) {
    if (!setting.set(value)) {
      std::cerr << "protected_symlinks cannot be set to " << value << " here\n";
      continue;
    }
    for (const char* name : {"new.wav", "new.png"}) {
      const fs::path out = shared / "dl" / name;
      const Outcome r =
          run(fs::path(name).extension() == ".png"
                  ? std::vector<std::string>{"editor", "--png", out.string(), "--size", "40x40"}
                  : std::vector<std::string>{"render", (dir / "in.wav").string(), out.string()});
      EXPECT_EQ(r.status, 0) << value << " " << name << ": " << r.err;
      EXPECT_TRUE(fs::is_regular_file(real / name)) << value << " " << name;
      fs::remove(real / name);
    }
  }
}

TEST_F(Auhost, ImmutableAndAppendOnlyFilesAndFoldersAreRefusedBeforeRendering) {
  // Nothing may replace such a file, nor rename in such a folder: said in
  // one line before a frame is rendered, the old file as it was, and no
  // temporary left anywhere.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set immutable and append-only attributes";
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  struct Case {
    const char* what;  // "file" or "folder"
    int attribute;
    bool existing;
    std::string says;
  };
  const std::string folderIs = ": the folder " + (dir / "f").string() + " is ";
  const Case cases[] = {
      {"file", FS_APPEND_FL, true, ": the file is append-only, so it may not be replaced"},
      {"file", FS_IMMUTABLE_FL, true, ": the file is immutable, so it may not be replaced"},
      {"folder", FS_APPEND_FL, true,
       folderIs + "append-only, so no file in it may be replaced or renamed"},
      {"folder", FS_APPEND_FL, false,
       folderIs + "append-only, so no file in it may be replaced or renamed"},
      {"folder", FS_IMMUTABLE_FL, false, folderIs + "immutable, so nothing in it may change"},
  };
  for (const Case& c : cases) {
    for (const char* name : {"out.wav", "out.png"}) {
      const fs::path folder = dir / "f", out = folder / name;
      fs::create_directories(folder);
      if (c.existing) std::ofstream(out) << "old\n";
      const fs::path marked = std::string(c.what) == "file" ? out : folder;
      if (const std::string why = setAttributes(marked, c.attribute); !why.empty()) {
        fs::remove_all(folder);
        GTEST_SKIP() << "cannot set attributes here: " << why;
      }
      const Outcome r =
          run(fs::path(name).extension() == ".png"
                  ? std::vector<std::string>{"editor", "--png", out.string(), "--size", "40x40"}
                  : std::vector<std::string>{"render", (dir / "in.wav").string(), out.string()});
      setAttributes(marked, 0, c.attribute);
      const std::string command = fs::path(name).extension() == ".png" ? "editor" : "render";
      EXPECT_EQ(r.status, 1) << c.what << " " << name;
      EXPECT_EQ(r.err, "auhost " + command + ": cannot write " + out.string() + c.says + "\n");
      if (c.existing) {
        EXPECT_EQ(slurp(out), "old\n") << c.what << " " << name;
      }
      EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
                c.existing ? 1 : 0)
          << c.what << " " << name << ": a temporary is left";
      fs::remove_all(folder);
    }
  }
}

TEST_F(Auhost, TwoEndingSignalsInARowLeaveNothingBehind) {
  // As a service manager or a double Ctrl-C sends them, at any moment of a
  // render, over and over.
  writeAudio(dir / "in.wav", tone(44100, 1, 44100 * 30), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  for (int round = 0; round < 40; ++round) {
    const pid_t pid = start({"render", (dir / "in.wav").string(), (dir / "out.wav").string()});
    ASSERT_TRUE(writingInFolder(pid, {"in.wav"})) << round;
    std::this_thread::sleep_for(std::chrono::microseconds(round * 2500));
    kill(pid, SIGTERM);
    kill(pid, SIGTERM);
    finish(pid);
    const std::vector<std::string> left = others({"in.wav", "out.wav"});
    ASSERT_EQ(left, std::vector<std::string>{}) << "round " << round;
    fs::remove(dir / "out.wav");
  }
}

TEST_F(Auhost, AReplacedFileKeepsItsAclAndGrantsNoOneMore) {
  // A file that grants a named user write access through its ACL, its group
  // only reading (the mask, rw-, shows in the group bits); and a file with
  // no ACL in a folder whose default ACL new files inherit.
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::string acl = accessAcl(6, kNobody, 6, 4, 6, 4);
  const fs::path out = dir / "acl" / "out.wav", plain = dir / "inherits" / "out.wav";
  fs::create_directories(out.parent_path());
  fs::create_directories(plain.parent_path());
  std::ofstream(out) << "old\n";
  std::ofstream(plain) << "old\n";
  fs::permissions(plain, fs::perms(0640));
  if (setxattr(out.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
      setxattr(plain.parent_path().c_str(), "system.posix_acl_default", acl.data(), acl.size(),
               0) != 0)
    GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  for (const fs::path& path : {out, plain}) {
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const std::string had = xattrOf(path, "system.posix_acl_access");
    const Outcome r = run({"render", (dir / "in.wav").string(), path.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAudio(path).frames(), 300) << path;
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << path << ": not replaced";
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << path;
    EXPECT_TRUE(xattrOf(path, "system.posix_acl_access") == had) << path;
  }
}

TEST_F(Auhost, RootWithoutCapFownerReplacesAnotherUsersFile) {
  // In a container or a service with dropped capabilities: root may give the
  // new file away but not change its bits after that, as cp and sox manage.
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv to drop a capability";
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const fs::path out = dir / "theirs.wav";
  std::ofstream(out) << "old\n";
  fs::permissions(out, fs::perms(0640));
  ASSERT_EQ(chown(out.c_str(), kNobody, kNobody), 0);
  through = {"/usr/bin/setpriv", "--inh-caps=-fowner", "--bounding-set=-fowner"};
  const Outcome r = run({"render", (dir / "in.wav").string(), out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readAudio(out).frames(), 300);
  struct stat after {};
  ASSERT_EQ(stat(out.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, kNobody);
  EXPECT_EQ(after.st_gid, kNobody);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
}

TEST_F(Auhost, ACommandWithAStandardDescriptorClosedFailsAsCatFails) {
  // Standard output closed: every command that would print there fails at
  // once in one line, and writes nothing. Standard input closed: INPUT -
  // says so.
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::string out = (dir / "out.wav").string(), png = (dir / "out.png").string();
  struct Case {
    std::vector<int> closed;
    std::vector<std::string> args;
    std::string says;
  };
  const std::string noOutput = "cannot write to standard output: Bad file descriptor\n";
  const Case cases[] = {
      {{1}, {"params"}, "auhost params: " + noOutput},
      {{1}, {"--help"}, "auhost: " + noOutput},
      {{1}, {"render", "--help"}, "auhost render: " + noOutput},
      {{1}, {"render", (dir / "in.wav").string(), out}, "auhost render: " + noOutput},
      {{1}, {"editor", "--png", png, "--size", "40x40"}, "auhost editor: " + noOutput},
      {{0}, {"render", "-", out}, "auhost render: cannot read -: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    closed = c.closed;
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err, c.says);
    EXPECT_EQ(others({"in.wav"}), std::vector<std::string>{}) << c.args[0];
  }
}

TEST_F(Auhost, NamesWithOddBytesAreQuotedAsBashQuotesThemAndDashDashEndsTheOptions) {
  // A usage error names its argument as every message does; C1 controls
  // (U+009B introduces a terminal's control sequence) and bytes that are no
  // UTF-8 are quoted as bash's printf %q quotes them, and so is an argument
  // holding a quote, which would end '...' early; after --, a name that
  // starts with - is a file.
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  workIn = dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {{"render", "in.wav", "-x\ny.wav"},
       2,
       "",
       "auhost render: unknown option $'-x\\ny.wav' (see auhost render --help)\n"},
      {{"render", "--preset", "\x1b[31mred", "in.wav", "o.wav"},
       2,
       "",
       "auhost render: unknown preset $'\\E[31mred' (known: "},
      {{"render", "--preset", "it's", "in.wav", "o.wav"},
       2,
       "",
       "auhost render: unknown preset $'it\\'s' (known: "},
      {{"render", "--tempo", "1'2", "in.wav", "o.wav"},
       2,
       "",
       "auhost render: --tempo takes a number of beats per minute from 1 to 999, got $'1\\'2' "
       "(see auhost render --help)\n"},
      {{"render", "in.wav", "--", "-x.wav"}, 0, "auhost: wrote -x.wav\n", ""},
      {{"render", "in.wav",
        "a\xc2\x9b"
        "b.wav"},
       0,
       "auhost: wrote $'a\\302\\233b.wav'\n",
       ""},
      {{"render", "in.wav", "\xff\x01.wav"}, 0, "auhost: wrote $'\\377\\001.wav'\n", ""},
      {{"render", "in.wav", "\xc3\xa9t\xc3\xa9.wav"},
       0,
       "auhost: wrote \xc3\xa9t\xc3\xa9.wav\n",
       ""},
      {{"render", "nope\x9b.wav", "o.wav"},
       1,
       "",
       "auhost render: cannot read $'nope\\233.wav': No such file or directory\n"},
      {{"editor", "--", "-in.wav", "--png"},
       2,
       "",
       "auhost editor: editor takes at most one INPUT"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args.back();
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.err.empty() ? 0 : 1) << r.err;
  }
}

TEST_F(Auhost, OutputDashIsRefusedAndDotSlashDashIsTheFile) {
  // INPUT - is standard input; OUTPUT - would be a file here and standard
  // output elsewhere, so it is refused in one line, and ./- is the file.
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  workIn = dir;
  // The line names the dash as the user gave it.
  const std::string says =
      " - is not standard output here: name /dev/stdout for that, or ./- for a file called - "
      "(see auhost ";
  for (const auto& [args, given] :
       {std::pair{std::vector<std::string>{"render", "in.wav", "-"}, "OUTPUT"},
        std::pair{std::vector<std::string>{"editor", "--png", "-", "--size", "40x40"}, "--png"}}) {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err, "auhost " + args[0] + ": " + given + says + args[0] + " --help)\n");
    EXPECT_FALSE(fs::exists(dir / "-")) << args[0];
  }
  const Outcome r = run({"render", "in.wav", "./-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readAudio(dir / "-").frames(), 300);
}

// The descriptors auhost holds its input on while it renders `input`, as
// strace sees it open them.
std::vector<int> inputDescriptors(Auhost& t, const fs::path& input) {
  const fs::path log = t.dir.string() + "_fds";
  t.underStrace({"-o", log.string(), "-e", "trace=openat", "-P", input.string()});
  t.run({"render", input.string(), (t.dir / "scratch.wav").string()});
  t.through.clear();
  t.environment.clear();
  std::vector<int> fds;
  std::istringstream lines(slurp(log));
  for (std::string line; std::getline(lines, line);)
    if (const auto at = line.rfind(") = "); at != std::string::npos && std::isdigit(line[at + 4]))
      fds.push_back(std::stoi(line.substr(at + 4)));
  fs::remove(log);
  fs::remove(t.dir / "scratch.wav");
  return fds;
}

TEST_F(Auhost, TheInputIsNeverTheOutputWhateverNameTheOutputReachesItBy) {
  // OUTPUT is compared with the input on the file it resolves to, not by
  // name: auhost's own descriptors of the input in /proc; a deleted input
  // read through another process's descriptor and written through auhost's
  // own; a link to the input put at OUTPUT's name while the module loads.
  // The input keeps its bytes, and the render is refused in one line.
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace (scripts/setup --tests)";
  const fs::path in = dir / "in.wav", out = dir / "out.wav";
  writeAudio(in, tone(22050, 2, 3000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::string original = slurp(in);
  const std::vector<int> fds = inputDescriptors(*this, in);
  if (fds.empty()) GTEST_SKIP() << "strace cannot trace here";
  const auto refused = [](const Outcome& r, const std::string& output) {
    EXPECT_EQ(r.status, 2) << output << ": " << r.out << r.err;
    EXPECT_EQ(r.err, "auhost render: OUTPUT " + output +
                         " is the input file; choose another OUTPUT (see auhost render --help)\n");
  };
  for (const int fd : fds) {
    const std::string output = "/proc/self/fd/" + std::to_string(fd);
    refused(run({"render", in.string(), output}), output);
    EXPECT_TRUE(slurp(in) == original) << output;
  }
  // Read through this process's descriptor of it, once deleted.
  const int held = open(in.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(unlink(in.c_str()), 0);
  const std::string input = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(held);
  for (const int fd : fds) {
    const std::string output = "/proc/self/fd/" + std::to_string(fd);
    refused(run({"render", input, output}), output);
    std::string now(original.size() + 1, '\0');
    now.resize(
        static_cast<std::size_t>(std::max<ssize_t>(pread(held, now.data(), now.size(), 0), 0)));
    EXPECT_TRUE(now == original) << output;
  }
  std::ofstream(in, std::ios::binary) << original;
  close(held);
  // A link to the input put at OUTPUT's name, new or there before, while
  // the module is opened, after any look at the names given.
  const fs::path module = fs::path(WOB_AUHOST_PATH).parent_path() / "WobblitudeAUMac.so";
  for (const bool existing : {false, true}) {
    if (existing) std::ofstream(out) << "old\n";
    const Held r = holdingCalls(*this, {"render", in.string(), out.string()}, module, "openat",
                                "WobblitudeAUMac.so", [&](pid_t) {
                                  fs::create_symlink(in, dir / "link");
                                  fs::rename(dir / "link", out);
                                });
    if (!r.traced) GTEST_SKIP() << "strace cannot trace here: " << r.outcome.err;
    EXPECT_TRUE(r.swapped) << existing;
    refused(r.outcome, out.string());
    EXPECT_TRUE(slurp(in) == original) << existing;
    fs::remove(out);
  }
}

TEST_F(Auhost, ANameSwappedJustBeforeTheNewFileTakesItsPlaceIsNeitherReplacedNorLost) {
  // Another user who may rename in the folder puts a file of theirs at
  // OUTPUT's name while strace holds the call that puts the new file there:
  // their file stays, and auhost says so and fails, leaving nothing else.
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace (scripts/setup --tests)";
  writeAudio(dir / "in.wav", tone(22050, 2, 3000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const fs::path folder = dir / "open", out = folder / "out.wav";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms(0777));
  for (const bool existing : {true, false}) {
    if (existing) std::ofstream(out) << "old\n";
    const Held r = holdingCalls(*this, {"render", (dir / "in.wav").string(), out.string()}, folder,
                                "linkat,renameat,renameat2", "\"out.wav\"", [&](pid_t) {
                                  std::ofstream(dir / "theirs") << "theirs\n";
                                  fs::rename(dir / "theirs", out);
                                });
    if (!r.traced) GTEST_SKIP() << "strace cannot trace here: " << r.outcome.err;
    EXPECT_TRUE(r.swapped) << existing;
    EXPECT_EQ(r.outcome.status, 1) << existing;
    EXPECT_EQ(r.outcome.err, "auhost render: cannot write " + out.string() + ": " + out.string() +
                                 " changed while auhost wrote it, and is left as it is\n");
    EXPECT_TRUE(slurp(out) == "theirs\n") << existing;
    EXPECT_EQ(entriesStarting(folder, ""), std::vector<fs::path>{out}) << existing;
    fs::remove(out);
  }
}

TEST_F(Auhost, RootKeepsTheNewFileItsOwnUntilItTakesAnotherUsersPlace) {
  // Root replaces another user's file in a sticky folder. Until it is in
  // place, the new file under its hidden name is root's, so that user may not
  // rename it and put a link there to be renamed over their output: their
  // try fails, and the output is the new file, given to them afterwards.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace (scripts/setup --tests)";
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const fs::path shared = dir / "shared", precious = dir / "precious";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms(01777));
  std::ofstream(precious) << "precious\n";
  for (const char* name : {"out.wav", "out.png"}) {
    const fs::path out = shared / name;
    std::ofstream(out) << "old\n";
    ASSERT_EQ(chown(out.c_str(), kNobody, kNobody), 0);
    int stolen = -1;
    const Held r = holdingCalls(
        *this,
        out.extension() == ".png"
            ? std::vector<std::string>{"editor", "--png", out.string(), "--size", "40x40"}
            : std::vector<std::string>{"render", (dir / "in.wav").string(), out.string()},
        shared, "renameat,renameat2", '"' + std::string(name) + '"', [&](pid_t) {
          const std::vector<fs::path> hidden = entriesStarting(shared, "." + std::string(name));
          if (hidden.size() != 1) return;
          stolen = asUser(kNobody, [&] {
            if (rename(hidden[0].c_str(), (shared / "stolen").c_str()) != 0) return 1;
            return symlink(precious.c_str(), hidden[0].c_str()) == 0 ? 0 : 2;
          });
        });
    if (!r.traced) GTEST_SKIP() << "strace cannot trace here: " << r.outcome.err;
    EXPECT_EQ(stolen, 1) << name << ": the hidden file could be renamed";
    EXPECT_EQ(r.outcome.status, 0) << name << ": " << r.outcome.err;
    EXPECT_FALSE(fs::is_symlink(out)) << name;
    EXPECT_EQ(slurp(precious), "precious\n") << name;
    struct stat after {};
    ASSERT_EQ(lstat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, kNobody) << name;
    EXPECT_GT(after.st_size, 100) << name;
    fs::remove(out);
    fs::remove(shared / "stolen");
  }
}

TEST_F(Auhost, KillNineWhileANewOutputTakesItsNameLeavesNothing) {
  // A new output is linked in under its own name straight from the file
  // made unnamed: no hidden name is ever made for it, so SIGKILL while that
  // call is held leaves nothing at all.
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace (scripts/setup --tests)";
  writeAudio(dir / "in.wav", tone(22050, 2, 3000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const fs::path folder = dir / "f", out = folder / "out.wav";
  fs::create_directories(folder);
  const Held r =
      holdingCalls(*this, {"render", (dir / "in.wav").string(), out.string()}, folder,
                   "linkat,renameat,renameat2", "\"out.wav\"", [&](pid_t strace) {
                     // auhost is strace's child.
                     std::ifstream children("/proc/" + std::to_string(strace) + "/task/" +
                                            std::to_string(strace) + "/children");
                     pid_t auhost = 0;
                     children >> auhost;
                     ASSERT_GT(auhost, 0);
                     kill(auhost, SIGKILL);
                   });
  if (!r.traced) GTEST_SKIP() << "strace cannot trace here: " << r.outcome.err;
  EXPECT_TRUE(r.swapped);
  EXPECT_EQ(entriesStarting(folder, ""), std::vector<fs::path>{});
}

TEST_F(Auhost, AnotherUsersFifoInAStickyFolderIsRefusedAsTheKernelRefusesItToTheShell) {
  // fs.protected_fifos: whatever the setting, another user's FIFO in a
  // sticky world-writable folder; with 2, in a sticky folder its group may
  // write too; with 1 the shell's `>` writes that one, and so does auhost.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a FIFO to another user";
  writeAudio(dir / "in.wav", tone(22050, 2, 3000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  struct Case {
    fs::perms folderMode;
    const char* setting;
    bool refused;
  };
  const Case cases[] = {
      {fs::perms(01777), "0", true}, {fs::perms(01770), "2", true}, {fs::perms(01770), "1", false}};
  KernelSetting setting("protected_fifos");
  for (const Case& c : cases) {
    const bool set = setting.set(c.setting);
    if (!set && !c.refused) {
      std::cerr << "protected_fifos cannot be set to " << c.setting << " here\n";
      continue;
    }
    const fs::path folder = dir / "sticky", fifo = folder / "out.au";
    fs::create_directories(folder);
    fs::permissions(folder, c.folderMode);
    FifoReader reader(fifo);
    ASSERT_EQ(chown(fifo.c_str(), kNobody, kNobody), 0);
    const Outcome r = run({"render", (dir / "in.wav").string(), fifo.string()});
    const std::string got = reader.stop();
    if (c.refused) {
      EXPECT_EQ(r.status, 1) << c.setting;
      EXPECT_EQ(r.err, "auhost render: cannot write " + fifo.string() +
                           ": another user's FIFO in the sticky folder " + folder.string() +
                           ", which auhost does not write\n");
      EXPECT_EQ(got.size(), 0u) << c.setting;
    } else {
      EXPECT_EQ(r.status, 0) << c.setting << ": " << r.err;
      EXPECT_GT(got.size(), 1000u) << c.setting;
    }
    fs::remove_all(folder);
  }
}

TEST_F(Auhost, ANewOutputGetsWhatTheShellGivesANewFileWhetherOrNotItCanBeMadeUnnamed) {
  // In a folder whose default ACL new files inherit: the output's bits and
  // ACL are those of a file the shell's `>` makes there (its mask rw-, not
  // narrowed), also where the file system cannot make a file unnamed.
  writeAudio(dir / "in.wav", tone(22050, 2, 300), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const fs::path folder = dir / "inherits";
  fs::create_directories(folder);
  const std::string acl = accessAcl(6, kNobody, 6, 6, 6, 4);
  if (setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  const int made = open((folder / "shell").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  ASSERT_GE(made, 0);
  close(made);
  struct stat shell {};
  ASSERT_EQ(stat((folder / "shell").c_str(), &shell), 0);
  for (const bool unnamed : {true, false}) {
    const fs::path out = folder / (unnamed ? "unnamed.wav" : "named.wav");
    if (!unnamed) through = {WOB_WITHOUT_UNNAMED_FILES_PATH};
    const Outcome r = run({"render", (dir / "in.wav").string(), out.string()});
    through.clear();
    ASSERT_EQ(r.status, 0) << unnamed << ": " << r.err;
    struct stat after {};
    ASSERT_EQ(stat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, shell.st_mode & 07777) << unnamed;
    EXPECT_TRUE(xattrOf(out, "system.posix_acl_access") ==
                xattrOf(folder / "shell", "system.posix_acl_access"))
        << unnamed;
  }
}

}  // namespace
