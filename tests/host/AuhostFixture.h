#pragma once
// Runs the auhost program on small generated files: the fixture and the helpers
// that the auhost test files share.

#include <gtest/gtest.h>

#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestFolder.h"

extern char** environ;

namespace auhost_test {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

inline std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Flips bits of `count` bytes from the middle of the file (which must be at
// least `least` bytes long), as damage in transit would.
inline void garbleMiddle(const fs::path& p, std::size_t least, std::size_t count, char mask) {
  std::string bytes = slurp(p);
  ASSERT_GT(bytes.size(), least);
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + count; ++i) bytes[i] ^= mask;
  std::ofstream(p, std::ios::binary) << bytes;
}

struct Audio {
  int rate = 0, channels = 0, format = 0;
  std::vector<float> samples;  // interleaved
  std::string error{};         // why it did not open or read to the end; empty when it did
  sf_count_t frames() const {
    return channels ? static_cast<sf_count_t>(samples.size()) / channels : 0;
  }
};

inline void writeAudio(const fs::path& path, const Audio& a, int format) {
  SF_INFO info{};
  info.samplerate = a.rate;
  info.channels = a.channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(f) << sf_strerror(nullptr);
  sf_writef_float(f, a.samples.data(), a.frames());
  sf_close(f);
}

inline Audio readAudio(const fs::path& path) {
  Audio a;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    a.error = sf_strerror(nullptr);
    return a;
  }
  a.rate = info.samplerate;
  a.channels = info.channels;
  a.format = info.format;
  // To the end, whatever the header says: a FLAC stream may leave its length
  // unknown. The decoder's error shows at the read that comes up short.
  std::vector<float> chunk(static_cast<std::size_t>(4096 * info.channels));
  for (;;) {
    const sf_count_t got = sf_readf_float(f, chunk.data(), 4096);
    a.samples.insert(a.samples.end(), chunk.begin(),
                     chunk.begin() + std::max<sf_count_t>(got, 0) * info.channels);
    if (got == 4096) continue;
    if (got < 0 || sf_error(f) != SF_ERR_NO_ERROR) a.error = sf_strerror(f);
    break;
  }
  sf_close(f);
  return a;
}

// Collects what comes out of a descriptor, opened not to wait, until stop():
// the read end of a FIFO or the master of a terminal.
class Drain {
 public:
  explicit Drain(int fd) : fd_(fd) {
    EXPECT_GE(fd_, 0);
    thread_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
          bytes_.append(buffer, static_cast<std::size_t>(n));
        } else if (stopping_.load() && (n == 0 || errno != EAGAIN)) {
          return;  // no writer now, and none to come
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    });
  }
  ~Drain() { stop(); }
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;
  int fd() const { return fd_; }
  // Once the writers have finished: everything they wrote.
  const std::string& stop() {
    if (thread_.joinable()) {
      stopping_.store(true);
      thread_.join();
      close(fd_);
    }
    return bytes_;
  }

 private:
  int fd_;
  std::string bytes_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// What is written into a FIFO made for it, from its making until stop(): a
// writer never waits for a reader.
struct FifoReader : Drain {
  explicit FifoReader(const fs::path& path) : Drain(openFifo(path)) {}
  static int openFifo(const fs::path& path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
};

// A terminal: what is written to it (its `slave` path) until stop().
struct Terminal : Drain {
  Terminal() : Drain(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
  std::string slave() const {
    EXPECT_EQ(grantpt(fd()), 0);
    EXPECT_EQ(unlockpt(fd()), 0);
    const char* name = ptsname(fd());
    return name ? name : "";
  }
};

// Sets a resource limit of this process, which programs it starts inherit,
// for its lifetime.
class Limit {
 public:
  Limit(int resource, rlim_t soft) : resource_(resource) {
    getrlimit(resource_, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = soft;
    EXPECT_EQ(setrlimit(resource_, &limit), 0);
  }
  ~Limit() { setrlimit(resource_, &previous_); }
  Limit(const Limit&) = delete;
  Limit& operator=(const Limit&) = delete;

 private:
  int resource_;
  rlimit previous_{};
};

// A 64 KiB file system of its own at `at`, for its lifetime: as root only.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(fs::path at) : at_(std::move(at)) {
    fs::create_directories(at_);
    mounted_ = mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_)
      why_ = "cannot mount a small tmpfs (" + std::string(std::strerror(errno)) + "); needs root";
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const fs::path& at() const { return at_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_;
};

// A FIFO at `path` that a thread opens for writing once there is a reader,
// writes `bytes` into and then holds open, stalled, until `release()` or for
// at most 20 s; closing it ends the input.
class StalledFifoWriter {
 public:
  StalledFifoWriter(const fs::path& path, std::string bytes) {
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
    thread_ = std::thread([this, path, bytes = std::move(bytes)] {
      // A write after the reader has gone fails with EPIPE rather than end
      // the test.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      int fd = -1;
      for (int i = 0; i < 2000 && fd < 0 && !released_.load(); ++i) {
        fd =
            open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // fails until there is a reader
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (fd < 0) return;
      std::size_t done = 0;
      while (done < bytes.size() && !released_.load()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
          done += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
          break;  // no reader now (EPIPE)
        }
      }
      written_.store(done == bytes.size());
      for (int i = 0; i < 2000 && !released_.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      close(fd);
    });
  }
  ~StalledFifoWriter() { release(); }
  StalledFifoWriter(const StalledFifoWriter&) = delete;
  StalledFifoWriter& operator=(const StalledFifoWriter&) = delete;

  // Whether every byte went in (the reader took them).
  bool written() const { return written_.load(); }
  // Waits up to 20 s until every byte went in.
  void awaitWritten() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!written() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void release() {
    released_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> released_{false}, written_{false};
  std::thread thread_;
};

inline Audio tone(int rate, int channels, int frames) {
  Audio a{rate, channels, 0, {}};
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      a.samples.push_back(0.5f *
                          std::sin(0.03f * static_cast<float>(i) * static_cast<float>(c + 1)));
  return a;
}

struct Auhost : ::testing::Test {
  Auhost() : dir(test::freshFolder("auhost_test")) {}
  ~Auhost() override { fs::remove_all(dir); }

  // Starts auhost with its output and errors going to files in the folder
  // (outside it), and the usual action for every signal.
  pid_t start(std::vector<std::string> args) {
    args.insert(args.begin(), WOB_AUHOST_PATH);
    args.insert(args.begin(), through.begin(), through.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const fs::path out = stdoutTo.empty() ? outPath() : stdoutTo;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const fs::path err = stderrTo.empty() ? errPath() : stderrTo;
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);
    if (!stdinFrom.empty())
      posix_spawn_file_actions_addopen(&actions, 0, stdinFrom.c_str(), O_RDONLY, 0);
    if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    if (!workIn.empty()) posix_spawn_file_actions_addchdir_np(&actions, workIn.c_str());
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

  // Waits up to 20 s until the started auhost `pid` has a file open in the
  // test's folder (or `folder`) that is none of `inputs` (the output it makes, unnamed or not):
  // its render has begun. Answers whether it has.
  bool writingInFolder(pid_t pid, const std::vector<std::string>& inputs,
                       const fs::path& folder = {}) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    while (std::chrono::steady_clock::now() < deadline) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(fds, ec)) {
        const fs::path file = fs::read_symlink(e.path(), ec);
        if (ec || file.parent_path() != (folder.empty() ? dir : folder)) continue;
        const std::string name = file.filename().string();
        if (std::none_of(inputs.begin(), inputs.end(),
                         [&](const std::string& in) { return name == in; }))
          return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Runs the programs it starts under strace with `options` (after -f): in a
  // sanitized build without LeakSanitizer, which cannot work under a tracer.
  void underStrace(std::vector<std::string> options) {
    options.insert(options.begin(), {"/usr/bin/strace", "-f"});
    through = std::move(options);
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment = {"ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan ? ":" : "") +
                   "detect_leaks=0"};
  }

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
  fs::path stdoutTo;  // where the started programs' output goes, when not outPath()
  fs::path stderrTo;  // where their errors go, when not errPath()
  // NAME=VALUE entries for the started programs' environment.
  std::vector<std::string> environment;
  // A program, by its full path, and its arguments, that runs auhost.
  std::vector<std::string> through;
  // Descriptors the started programs begin with closed.
  std::vector<int> closed;
  fs::path stdinFrom;  // what the started programs read on standard input, when set
  int stdinFd = -1;    // or a descriptor they read as standard input (a pipe's, a socket's)
  fs::path workIn;     // the folder they start in, when not this one
};

}  // namespace auhost_test
