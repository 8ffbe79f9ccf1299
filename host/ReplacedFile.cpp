#include "host/ReplacedFile.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

#include "host/Descriptor.h"
#include "host/EndingSignals.h"
#include "host/ShownName.h"

namespace auhost {
namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// The folder a path names a file in.
std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : ".";
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The kernel's name for what descriptor `fd` holds: opened, it opens that
// very file, whatever its name holds meanwhile.
std::string procPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// Whether a file whose status is `file`, in a folder whose status is
// `folder`, counts as planted there under the kernel's rules against links
// and FIFOs in sticky folders that others may write (fs.protected_symlinks,
// fs.protected_fifos): the folder is sticky and world-writable (or, with
// `groupToo`, writable by its group), and the file is neither this user's
// nor the folder owner's.
bool planted(const struct stat& folder, const struct stat& file, bool groupToo = false) {
  const bool open = (folder.st_mode & S_IWOTH) || (groupToo && (folder.st_mode & S_IWGRP));
  return (folder.st_mode & S_ISVTX) && open && file.st_uid != ::geteuid() &&
         file.st_uid != folder.st_uid;
}

// The machine's fs.protected_fifos setting; 2 also guards folders writable
// by their group.
int protectedFifos() {
  int setting = 0;
  std::ifstream("/proc/sys/fs/protected_fifos") >> setting;
  return setting;
}

// Whether the process may remove or replace another user's file in a sticky
// folder (CAP_FOWNER).
bool mayOverrideStickiness() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// The immutable and append-only attributes (chattr +i, +a) of what `fd`
// holds, where its file system tells them.
uint64_t protectiveAttributes(int fd) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status) != 0) return 0;
  return status.stx_attributes & status.stx_attributes_mask &
         (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND);
}

// The text of the link that `fd` holds (opened O_PATH | O_NOFOLLOW).
std::string linkText(int fd) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlinkat(fd, "", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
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
  // As the shell's `>` has it: no file has the empty name.
  if (path_.empty()) throw std::runtime_error(failure(ENOENT));
  resolve();
  if (fileFd_.get() < 0) {
    checkFolderAttributes();
    return;
  }
  if (S_ISDIR(checked_.st_mode)) throw std::runtime_error(failure(EISDIR));
  if (S_ISFIFO(checked_.st_mode)) checkMayWriteFifo();
  if (!inPlace()) checkMayReplace();
}

// Another user's FIFO in a sticky folder that others may write is refused,
// as the kernel refuses it to the shell's `>`, whatever the machine's
// setting: it may be a trap laid for whoever writes there.
void ReplacedFile::checkMayWriteFifo() const {
  struct stat folder {};
  if (::fstat(folderFd_.get(), &folder) == 0 && planted(folder, checked_, protectedFifos() >= 2))
    throw std::runtime_error(failure("another user's FIFO in the sticky folder " +
                                     shownName(folderShown_) + ", which auhost does not write"));
}

// Opens the folder the path names its file in, following links to folders on
// the way as the shell does, and the file there without following a link; a
// link at the end is followed, hop by hop, only where the kernel's rule would
// let this process follow it, and a link to a file not made yet names that
// file. A link in /proc whose text does not name the file the kernel reaches
// through it (a /proc/PID/fd link to a deleted file or a pipe) stops the walk
// at that file: it has no name to be replaced by.
void ReplacedFile::resolve() {
  std::string rest = path_;             // what is left to resolve, relative to `base`
  std::filesystem::path shown = path_;  // the same, for messages
  Descriptor base(AT_FDCWD);
  const auto fail = [this](const std::string& why) { throw std::runtime_error(failure(why)); };
  for (int hops = 0;; ++hops) {
    if (hops > 40) fail("too many levels of symbolic links");
    const std::size_t slash = rest.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : rest.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
      // A folder's name ("out/", "."), or a file's taken for one.
      struct stat status {};
      const int error = ::fstatat(base.get(), rest.c_str(), &status, 0) == 0
                            ? (S_ISDIR(status.st_mode) ? EISDIR : ENOTDIR)
                        : errno == ENOENT ? EISDIR
                                          : errno;
      fail(std::strerror(error));
    }
    // "." last, so that a link to a folder is never the last component.
    Descriptor opened(
        ::openat(base.get(), (folder + ".").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() < 0) fail(std::strerror(errno));
    base = std::move(opened);
    Descriptor file(::openat(base.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0 && errno != ENOENT) fail(std::strerror(errno));
    struct stat status {};
    if (file.get() >= 0 && ::fstat(file.get(), &status) != 0) fail(std::strerror(errno));
    // The walk ends at `held` (none: a new file) in the folder `base`.
    const auto hold = [&](Descriptor held, const struct stat& heldStatus, bool unnamed) {
      folderFd_ = std::move(base);
      folderShown_ = folderOf(shown).string();
      name_ = name;
      fileFd_ = std::move(held);
      checked_ = heldStatus;
      unnamed_ = unnamed;
    };
    if (file.get() < 0 || !S_ISLNK(status.st_mode)) return hold(std::move(file), status, false);
    struct stat parent {};
    if (::fstat(base.get(), &parent) == 0 && planted(parent, status))
      fail((hops == 0 ? "another user's symbolic link"
                      : "it leads to another user's symbolic link " + shownName(shown.string())) +
           " in the sticky folder " + shownName(folderOf(shown).string()) +
           ", which auhost does not follow");
    const std::string target = linkText(file.get());
    if (target.empty()) fail(std::strerror(errno));
    // Only /proc has such links; elsewhere a difference is only a chain
    // changing meanwhile, which the next hops look at link by link.
    struct statfs where {};
    const bool proc = ::fstatfs(base.get(), &where) == 0 && where.f_type == PROC_SUPER_MAGIC;
    Descriptor reached(proc ? ::openat(base.get(), name.c_str(), O_PATH | O_CLOEXEC) : -1);
    struct stat atEnd {};
    struct stat named {};
    if (reached.get() >= 0 && ::fstat(reached.get(), &atEnd) == 0 &&
        (::fstatat(base.get(), target.c_str(), &named, 0) != 0 || !sameFile(named, atEnd)))
      return hold(std::move(reached), atEnd, true);
    shown = target.front() == '/' ? std::filesystem::path(target) : shown.parent_path() / target;
    rest = target;
  }
}

// Refuses, before anything is written, a file that this process may not
// write or replace, as sox, cp and the shell refuse to write it.
void ReplacedFile::checkMayReplace() const {
  if (const uint64_t attributes = protectiveAttributes(fileFd_.get()))
    throw std::runtime_error(
        failure(std::string("the file is ") +
                (attributes & STATX_ATTR_IMMUTABLE ? "immutable" : "append-only") +
                ", so it may not be replaced"));
  checkFolderAttributes();
  // Decided on the file held, whatever its name holds by now.
  const std::string held = procPath(fileFd_.get());
  if (::faccessat(AT_FDCWD, held.c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS))
    throw std::runtime_error(
        failure(std::string("the file is read-only (") + std::strerror(errno) + ")"));
  struct stat parent {};
  if (::fstat(folderFd_.get(), &parent) == 0 && (parent.st_mode & S_ISVTX) &&
      checked_.st_uid != ::geteuid() && parent.st_uid != ::geteuid() && !mayOverrideStickiness())
    throw std::runtime_error(failure("the file is another user's in the sticky folder " +
                                     shownName(folderShown_) +
                                     ", where only its owner may replace it"));
}

// A folder where nothing may change, or where no name may go (append-only),
// takes no finished file: refused before anything is written.
void ReplacedFile::checkFolderAttributes() const {
  const uint64_t attributes = protectiveAttributes(folderFd_.get());
  if (attributes == 0) return;
  throw std::runtime_error(
      failure("the folder " + shownName(folderShown_) +
              (attributes & STATX_ATTR_IMMUTABLE
                   ? " is immutable, so nothing in it may change"
                   : " is append-only, so no file in it may be replaced or renamed")));
}

ReplacedFile::~ReplacedFile() {
  if (!tempName_.empty()) {
    const EndingSignalsBlocked blocked;
    dropTemporary();
  }
  if (fd_ >= 0) ::close(fd_);
}

bool ReplacedFile::inPlace() const {
  return fileFd_.get() >= 0 && (!S_ISREG(checked_.st_mode) || unnamed_);
}

bool ReplacedFile::isPipe() const {
  return inPlace() && (S_ISFIFO(checked_.st_mode) || S_ISSOCK(checked_.st_mode));
}

bool ReplacedFile::isStandardOutput() const {
  struct stat out {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && holds(out);
}

bool ReplacedFile::holds(const struct stat& file) const {
  return fileFd_.get() >= 0 && sameFile(file, checked_);
}

std::string ReplacedFile::failure(const std::string& why) const {
  return "cannot write " + shownName(path_) + ": " + why;
}

std::string ReplacedFile::failure(int error) const {
  return failure(std::strerror(error));
}

void ReplacedFile::open() {
  fileSizeSignal_.emplace(SIGXFSZ);
  if (inPlace()) {
    // A reader that goes away makes every write fail with EPIPE, reported
    // as the other write errors.
    if (isPipe()) pipeSignal_.emplace(SIGPIPE);
    // The very file checked, through the kernel's name for the descriptor
    // held; a regular file is emptied first, as the shell's `>` empties it.
    fd_ = ::open(procPath(fileFd_.get()).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) throw std::runtime_error(failure(errno));
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0 || !sameFile(opened, checked_))
      throw std::runtime_error(failure("the file changed before auhost could open it"));
    if (S_ISREG(checked_.st_mode) && ::ftruncate(fd_, 0) != 0)
      throw std::runtime_error(failure(errno));
    return;
  }
  // The new file is made in the held folder, so that the rename stays on
  // one file system and replaces the file checked, not a link to it. Made
  // without a name, it needs no removing whatever ends the process; it is
  // made as the shell's `>` makes a file (the umask, the folder's default
  // ACL), and no one can open it meanwhile.
  fd_ = ::openat(folderFd_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    unnamedTemporary_ = true;
    return;
  }
  const int error = errno;
  if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) {
    makeNamedTemporary();
    return;
  }
  if (error != EACCES && error != EPERM && error != EROFS) throw std::runtime_error(failure(error));
  std::error_code ec;
  const std::string folder =
      folderShown_ == "."
          ? "the current folder " + shownName(std::filesystem::current_path(ec).string())
          : "the folder " + shownName(folderShown_);
  throw std::runtime_error(
      failure(folder + " does not let a file be created there (" + std::strerror(error) + ")"));
}

// Makes an entry under a hidden name beside the file with `make` (true once
// made, false with errno set), trying new names while one is taken; the
// entry is registered at once, for an ending signal to remove. Throws with
// the system's reason when none can be made.
void ReplacedFile::nameTemporary(const std::function<bool(const std::string&)>& make) {
  const long nameMax = ::fpathconf(folderFd_.get(), _PC_NAME_MAX);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    const std::string temp =
        temporaryName(name_, nameMax > 0 && nameMax < NAME_MAX ? nameMax : NAME_MAX);
    const EndingSignalsBlocked blocked;
    error = make(temp) ? 0 : errno;
    if (error == 0) {
      tempName_ = temp;
      registerPending(folderFd_.get(), tempName_);
    }
  }
  if (error != 0) throw std::runtime_error(failure(error));
}

// Where a file cannot be made without a name: a hidden temporary beside the
// file. A new output is made as the shell's `>` makes it (the umask, the
// folder's default ACL); one that replaces a file is private until it takes
// that file's bits.
void ReplacedFile::makeNamedTemporary() {
  nameTemporary([this](const std::string& temp) {
    fd_ = ::openat(folderFd_.get(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                   fileFd_.get() < 0 ? 0666 : 0600);
    return fd_ >= 0;
  });
}

// Makes the unnamed new file appear as `name` in the folder; false, with
// errno set, where it cannot (EEXIST: the name is taken, and stays as it is).
bool ReplacedFile::linkUnnamed(const std::string& name) const {
  if (::linkat(AT_FDCWD, procPath(fd_).c_str(), folderFd_.get(), name.c_str(), AT_SYMLINK_FOLLOW) ==
      0)
    return true;
  // Without /proc, a privilege may still do it.
  return errno == ENOENT && ::linkat(fd_, "", folderFd_.get(), name.c_str(), AT_EMPTY_PATH) == 0;
}

// Whether the folder's entry `name` is the new file.
bool ReplacedFile::namesNewFile(const std::string& name) const {
  struct stat entry {};
  struct stat written {};
  return ::fstatat(folderFd_.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd_, &written) == 0 && sameFile(entry, written);
}

// Forgets the temporary's name, removing it only while it is the new file.
void ReplacedFile::dropTemporary() {
  if (namesNewFile(tempName_)) ::unlinkat(folderFd_.get(), tempName_.c_str(), 0);
  tempName_.clear();
  unregisterPending();
}

// The new file takes the permission bits, the access ACL and the group of
// the file it replaces, as far as the process may give them, while it is
// still this process's own: no one else may rename it meanwhile, even in a
// sticky folder. Its owner follows once it is in place (giveOwner()). A new
// output keeps what it was made with.
void ReplacedFile::givePermissions() {
  if (fileFd_.get() < 0) return;
  // As the file held is now: its owner may have changed its bits meanwhile.
  struct stat old {};
  if (::fstat(fileFd_.get(), &old) != 0) throw std::runtime_error(failure(errno));
  const mode_t mode = old.st_mode & 0777;  // set-ID and sticky bits are not carried over
  if (::fchmod(fd_, mode) != 0) throw std::runtime_error(failure(errno));
  // The ACL as it stands, or none where the old file has none (the new one
  // may have inherited one from the folder).
  const std::string held = procPath(fileFd_.get());
  std::vector<char> acl;
  int aclError = 0;  // why it could not be read; ENODATA: there is none
  for (;;) {
    const ssize_t size = ::getxattr(held.c_str(), kAccessAcl, nullptr, 0);
    if (size >= 0) {
      acl.resize(static_cast<std::size_t>(size));
      const ssize_t got = ::getxattr(held.c_str(), kAccessAcl, acl.data(), acl.size());
      if (got >= 0) {
        acl.resize(static_cast<std::size_t>(got));
        break;
      }
    }
    if (errno != ERANGE) {  // ERANGE: it grew meanwhile
      aclError = errno;
      break;
    }
  }
  const bool noAcl = aclError == ENODATA || aclError == ENOTSUP;
  if (aclError != 0 && !noAcl) throw std::runtime_error(failure(aclError));
  if (!noAcl ? ::fsetxattr(fd_, kAccessAcl, acl.data(), acl.size(), 0) != 0
             : ::fremovexattr(fd_, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP)
    throw std::runtime_error(failure(errno));
  // Where the group cannot be given (it is not this user's), the group that
  // the file has instead gets no access.
  owner_ = old.st_uid;
  if (::fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0 && (mode & S_IRWXG) != 0 &&
      ::fchmod(fd_, mode & ~S_IRWXG) != 0)
    throw std::runtime_error(failure(errno));
}

// Once the new file is in place: the owner of the file it replaced, where
// the process may give it.
void ReplacedFile::giveOwner() const {
  if (fileFd_.get() >= 0) (void)!::fchown(fd_, owner_, static_cast<gid_t>(-1));
}

// Puts the new file in the name's place in the same step that checks the
// name still holds what was checked. A new output takes the name only while
// nothing has it. A file is replaced by exchanging it with the new one under
// its hidden name; should what comes out not be the file checked (another
// file or a link put there meanwhile), the two are exchanged back. Nothing
// but the new file is put there, and nothing but the file checked is
// removed. The ending signals wait meanwhile, so that only SIGKILL can come
// between the steps (and leave the hidden name).
void ReplacedFile::putInPlace() {
  const EndingSignalsBlocked blocked;
  const std::string target =
      shownName((std::filesystem::path(folderShown_) / std::filesystem::path(name_)).string());
  const auto changed = [&](const std::string& tail = ", and is left as it is") {
    return std::runtime_error(failure(target + " changed while auhost wrote it" + tail));
  };
  if (fileFd_.get() < 0) {
    bool made = unnamedTemporary_ ? linkUnnamed(name_)
                                  : ::renameat2(folderFd_.get(), tempName_.c_str(), folderFd_.get(),
                                                name_.c_str(), RENAME_NOREPLACE) == 0;
    if (!made && !unnamedTemporary_ && errno == EINVAL) {
      // A file system without RENAME_NOREPLACE: a link never replaces either.
      made = ::linkat(folderFd_.get(), tempName_.c_str(), folderFd_.get(), name_.c_str(), 0) == 0;
      if (made) ::unlinkat(folderFd_.get(), tempName_.c_str(), 0);
    }
    if (!made) throw errno == EEXIST ? changed() : std::runtime_error(failure(errno));
  } else {
    if (unnamedTemporary_)
      nameTemporary([this](const std::string& temp) { return linkUnnamed(temp); });
    const auto exchange = [this] {
      return ::renameat2(folderFd_.get(), tempName_.c_str(), folderFd_.get(), name_.c_str(),
                         RENAME_EXCHANGE) == 0;
    };
    if (!exchange()) {
      const int error = errno;
      if (error != EINVAL) {
        dropTemporary();
        throw error == ENOENT ? changed() : std::runtime_error(failure(error));
      }
      // A file system that cannot exchange two names: the check, then the
      // rename, as close together as they can be.
      struct stat now {};
      if (::fstatat(folderFd_.get(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
          !sameFile(now, checked_)) {
        dropTemporary();
        throw changed();
      }
      if (::renameat(folderFd_.get(), tempName_.c_str(), folderFd_.get(), name_.c_str()) != 0) {
        const int renameError = errno;
        dropTemporary();
        throw std::runtime_error(failure(renameError));
      }
    } else {
      struct stat out {};
      if (::fstatat(folderFd_.get(), tempName_.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 ||
          !sameFile(out, checked_)) {
        const bool back = exchange();
        const std::string hidden =
            shownName((std::filesystem::path(folderShown_) / tempName_).string());
        dropTemporary();
        throw back ? changed() : changed(", and what was put there is now " + hidden);
      }
      ::unlinkat(folderFd_.get(), tempName_.c_str(), 0);  // the file replaced
    }
  }
  tempName_.clear();
  unregisterPending();
}

void ReplacedFile::commit() {
  // Whatever the system has yet to write reaches the disk, or fails, here. A
  // FIFO or device may have nothing to sync.
  if (inPlace()) {
    int error = 0;
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) error = errno;
    const int closing = ::close(fd_);
    fd_ = -1;
    if (closing != 0 && errno != EINTR && error == 0) error = errno;
    pipeSignal_.reset();
    if (error != 0) throw std::runtime_error(failure(error));
    return;
  }
  if (::fsync(fd_) != 0) throw std::runtime_error(failure(errno));
  givePermissions();
  // The folder is synced after the rename: through itself where it may be
  // read, or else with its whole file system.
  const Descriptor folder(::openat(folderFd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  putInPlace();
  giveOwner();
  // The new name reaches the disk before success is reported: a power loss
  // then cannot bring the old file back.
  const bool synced = folder.get() >= 0 ? ::fsync(folder.get()) == 0 : ::syncfs(fd_) == 0;
  const int syncError = errno;
  // Synced already, the file has nothing left for closing to report.
  ::close(fd_);
  fd_ = -1;
  if (!synced)
    throw std::runtime_error(
        failure("the new file is in place, but its folder " + shownName(folderShown_) +
                " could not be synced to the disk (" + std::strerror(syncError) + ")"));
}

}  // namespace auhost
