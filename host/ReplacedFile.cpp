#include "host/ReplacedFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "host/EndingSignals.h"
#include "host/ShownName.h"

namespace auhost {
namespace {

// The file `path` names through any chain of symbolic links; a link to a file
// not made yet names that file.
std::filesystem::path linkTarget(const std::string& path) {
  std::filesystem::path p(path);
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(p, ec)) return p;
    const std::filesystem::path target = std::filesystem::read_symlink(p, ec);
    if (ec) throw std::runtime_error("cannot write " + shownName(path) + ": " + ec.message());
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  throw std::runtime_error("cannot write " + shownName(path) +
                           ": too many levels of symbolic links");
}

// ".NAME." and six random letters or digits: hidden, beside the file and
// named for it, but never longer than the folder allows a name to be, so
// that it fits wherever NAME does (a long NAME is cut, at a whole UTF-8
// character).
std::string temporaryName(const std::string& name, long nameMax) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static constexpr std::size_t kAdded = 8;  // the dots and the six letters
  std::size_t keep = name.size();
  if (nameMax > 0 && keep + kAdded > static_cast<std::size_t>(nameMax)) {
    keep =
        static_cast<std::size_t>(nameMax) > kAdded ? static_cast<std::size_t>(nameMax) - kAdded : 0;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  }
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != sizeof random) {
    // Without the kernel's randomness, the time and the process still differ.
    const auto seed = static_cast<unsigned long>(::getpid()) * 2654435761ul ^
                      static_cast<unsigned long>(::time(nullptr)) ^
                      reinterpret_cast<std::uintptr_t>(&random);
    for (std::size_t i = 0; i < sizeof random; ++i)
      random[i] = static_cast<unsigned char>(seed >> (8 * i));
  }
  std::string temp(1, '.');
  temp.append(name, 0, keep);
  temp += '.';
  for (unsigned char r : random) temp += kLetters[r % (sizeof kLetters - 1)];
  return temp;
}

}  // namespace

ReplacedFile::ReplacedFile(std::string path) : path_(std::move(path)) {
  struct stat status {};
  if (::stat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    if (S_ISDIR(status.st_mode)) throw std::runtime_error(failure(EISDIR));
    inPlace_ = true;
    pipe_ = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
  }
}

ReplacedFile::~ReplacedFile() {
  if (fd_ >= 0) ::close(fd_);
  restorePipeSignal();
  if (!tempName_.empty()) {
    const EndingSignalsBlocked blocked;
    if (!committed_) ::unlinkat(folderFd_, tempName_.c_str(), 0);
    unregisterPending();
  }
  if (folderFd_ >= 0) ::close(folderFd_);
}

std::string ReplacedFile::failure(int error) const {
  return "cannot write " + shownName(path_) + ": " + std::strerror(error);
}

void ReplacedFile::restorePipeSignal() {
  if (pipeSignalIgnored_) sigaction(SIGPIPE, &pipeAction_, nullptr);
  pipeSignalIgnored_ = false;
}

void ReplacedFile::open() {
  if (inPlace_) {
    if (pipe_) {
      // A reader that goes away makes every write fail with EPIPE, reported
      // as the other write errors, whichever thread writes.
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      pipeSignalIgnored_ =
          sigaction(SIGPIPE, nullptr, &pipeAction_) == 0 && !(pipeAction_.sa_flags & SA_SIGINFO) &&
          pipeAction_.sa_handler == SIG_DFL && sigaction(SIGPIPE, &ignore, nullptr) == 0;
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) throw std::runtime_error(failure(errno));
    return;
  }
  // The temporary goes beside the file the path names, so that the rename
  // stays on one file system and replaces that file, not a link to it. It is
  // made, renamed and synced through the folder's descriptor: only the
  // folder's path and the names in it need to fit the system's limits.
  const std::filesystem::path target = linkTarget(path_);
  name_ = target.filename().string();
  if (name_.empty() || name_ == "." || name_ == "..") throw std::runtime_error(failure(EISDIR));
  folder_ = target.has_parent_path() ? target.parent_path().string() : ".";
  folderFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  folderReadable_ = folderFd_ >= 0;
  // A folder that may be written but not read: synced with its file system.
  if (folderFd_ < 0 && errno == EACCES)
    folderFd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) throw std::runtime_error(failure(errno));
  const long nameMax = ::fpathconf(folderFd_, _PC_NAME_MAX);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    const std::string temp =
        temporaryName(name_, nameMax > 0 && nameMax < NAME_MAX ? nameMax : NAME_MAX);
    const EndingSignalsBlocked blocked;
    fd_ = ::openat(folderFd_, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    error = fd_ < 0 ? errno : 0;
    if (fd_ >= 0) {
      tempName_ = temp;
      registerPending(folderFd_, tempName_);
    }
  }
  if (fd_ >= 0) return;
  if (error == EACCES || error == EPERM || error == EROFS) {
    std::error_code ec;
    const std::string folder =
        folder_ == "."
            ? "the current folder " + shownName(std::filesystem::current_path(ec).string())
            : "the folder " + shownName(folder_);
    throw std::runtime_error("cannot write " + shownName(path_) + ": " + folder +
                             " does not let a file be created there (" + std::strerror(error) +
                             ")");
  }
  throw std::runtime_error(failure(error));
}

void ReplacedFile::commit() {
  // Whatever the system has yet to write reaches the disk, or fails, here. A
  // FIFO or device may have nothing to sync.
  if (inPlace_) {
    int error = 0;
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) error = errno;
    const int closing = ::close(fd_);
    fd_ = -1;
    if (closing != 0 && errno != EINTR && error == 0) error = errno;
    restorePipeSignal();
    if (error != 0) throw std::runtime_error(failure(error));
    committed_ = true;
    return;
  }
  if (::fsync(fd_) != 0) throw std::runtime_error(failure(errno));
  // The temporary is private and ours; it takes the owner, the group and the
  // permission bits of the file it replaces where the process may give them
  // (a change of owner clears set-ID bits, so the bits come last), or the
  // usual bits for a new file.
  mode_t mode = 0;
  struct stat existing {};
  if (::fstatat(folderFd_, name_.c_str(), &existing, 0) == 0 && S_ISREG(existing.st_mode)) {
    if (::fchown(fd_, existing.st_uid, existing.st_gid) != 0)
      (void)::fchown(fd_, static_cast<uid_t>(-1), existing.st_gid);
    mode = existing.st_mode & 0777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) throw std::runtime_error(failure(errno));
  // Without the folder open to read, the whole file system is synced after
  // the rename, through a copy of the file's descriptor.
  const int syncThrough = folderReadable_ ? -1 : ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
  const int copyError = !folderReadable_ && syncThrough < 0 ? errno : 0;
  const int closing = ::close(fd_);
  fd_ = -1;
  if (closing != 0 && errno != EINTR) {
    const int error = errno;
    if (syncThrough >= 0) ::close(syncThrough);
    throw std::runtime_error(failure(error));
  }
  {
    const EndingSignalsBlocked blocked;
    if (::renameat(folderFd_, tempName_.c_str(), folderFd_, name_.c_str()) != 0) {
      const int error = errno;
      if (syncThrough >= 0) ::close(syncThrough);
      throw std::runtime_error(failure(error));
    }
    committed_ = true;
    unregisterPending();
  }
  // The new name reaches the disk before success is reported: a power loss
  // then cannot bring the old file back.
  const bool synced =
      syncThrough >= 0 ? ::syncfs(syncThrough) == 0 : folderReadable_ && ::fsync(folderFd_) == 0;
  const int error = synced ? 0 : copyError != 0 ? copyError : errno;
  if (syncThrough >= 0) ::close(syncThrough);
  if (!synced)
    throw std::runtime_error("cannot write " + shownName(path_) +
                             ": the new file is in place, but its folder " + shownName(folder_) +
                             " could not be synced to the disk (" + std::strerror(error) + ")");
}

}  // namespace auhost
