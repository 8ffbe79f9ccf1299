#include "host/ReplacedFile.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// The folder a path names a file in.
std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : ".";
}

// Whether the kernel's rule against links planted in sticky world-writable
// folders (fs.protected_symlinks) lets this process follow the link `link`,
// whose status is `status`: outside such a folder any link, inside one only a
// link of this user's or of the folder's owner.
bool mayFollow(const std::filesystem::path& link, const struct stat& status) {
  const std::filesystem::path folder = folderOf(link);
  struct stat parent {};
  if (::stat(folder.c_str(), &parent) != 0) return true;  // the kernel answers for it
  const bool planted = (parent.st_mode & S_ISVTX) && (parent.st_mode & S_IWOTH);
  return !planted || status.st_uid == ::geteuid() || status.st_uid == parent.st_uid;
}

// Whether the process may remove or replace another user's file in a sticky
// folder (CAP_FOWNER).
bool mayOverrideStickiness() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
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

// The file `path` names through any chain of symbolic links, each followed
// only where the kernel's rule would let this process follow it; a link to a
// file not made yet names that file. A link whose text does not name the file
// the kernel reaches through it (a /proc/PID/fd link to a deleted file) stops
// the walk: the file has no name to be replaced by.
ReplacedFile::Target ReplacedFile::follow() const {
  std::filesystem::path p(path_);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {};
    if (::lstat(p.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return {p, false};
    if (!mayFollow(p, link)) {
      const std::filesystem::path folder = folderOf(p);
      const std::string which =
          hops == 0 ? "another user's symbolic link"
                    : "it leads to another user's symbolic link " + shownName(p.string());
      throw std::runtime_error("cannot write " + shownName(path_) + ": " + which +
                               " in the sticky folder " + shownName(folder.string()) +
                               ", which auhost does not follow");
    }
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(p, ec);
    if (ec) throw std::runtime_error("cannot write " + shownName(path_) + ": " + ec.message());
    const std::filesystem::path next = target.is_absolute() ? target : p.parent_path() / target;
    struct stat reached {};
    struct stat named {};
    if (::stat(p.c_str(), &reached) == 0 &&
        (::stat(next.c_str(), &named) != 0 || named.st_dev != reached.st_dev ||
         named.st_ino != reached.st_ino))
      return {p, true};
    p = next;
  }
  throw std::runtime_error("cannot write " + shownName(path_) +
                           ": too many levels of symbolic links");
}

ReplacedFile::ReplacedFile(std::string path) : path_(std::move(path)) {
  // As the shell's `>` has it: no file has the empty name.
  if (path_.empty()) throw std::runtime_error(failure(ENOENT));
  const Target target = follow();
  target_ = target.path;
  struct stat status {};
  if (::stat(path_.c_str(), &status) != 0) {
    // A name like "file.wav/" whose file is no folder.
    if (errno == ENOTDIR) throw std::runtime_error(failure(ENOTDIR));
    return;
  }
  if (S_ISDIR(status.st_mode)) throw std::runtime_error(failure(EISDIR));
  if (!S_ISREG(status.st_mode) || target.unnamed) {
    inPlace_ = true;
    pipe_ = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    truncate_ = S_ISREG(status.st_mode);
    return;
  }
  checkMayReplace(status);
}

// Refuses, before anything is written, a file that this process may not
// write, which a rename would otherwise replace: as sox, cp and the shell
// refuse to write it.
void ReplacedFile::checkMayReplace(const struct stat& status) const {
  if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM))
    throw std::runtime_error("cannot write " + shownName(path_) + ": the file is read-only (" +
                             std::strerror(errno) + ")");
  const std::filesystem::path folder = folderOf(target_);
  struct stat parent {};
  if (::stat(folder.c_str(), &parent) == 0 && (parent.st_mode & S_ISVTX) &&
      status.st_uid != ::geteuid() && parent.st_uid != ::geteuid() && !mayOverrideStickiness())
    throw std::runtime_error("cannot write " + shownName(path_) +
                             ": the file is another user's in the sticky folder " +
                             shownName(folder.string()) + ", where only its owner may replace it");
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
    // Through the kernel, by the path as given; a regular file is emptied
    // first, as the shell's `>` empties it.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (truncate_ ? O_TRUNC : 0));
    if (fd_ < 0) throw std::runtime_error(failure(errno));
    return;
  }
  // The temporary goes beside the file the path names, so that the rename
  // stays on one file system and replaces that file, not a link to it. It is
  // made, renamed and synced through the folder's descriptor: only the
  // folder's path and the names in it need to fit the system's limits.
  name_ = target_.filename().string();
  if (name_.empty() || name_ == "." || name_ == "..") throw std::runtime_error(failure(EISDIR));
  folder_ = folderOf(target_).string();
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
