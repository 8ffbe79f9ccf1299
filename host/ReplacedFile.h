#pragma once
// A file auhost writes (a rendered output, a picture of the editor) that
// replaces the file its path names only once it is whole.

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace auhost {

// Written into a temporary file beside the file `path` names, which takes
// that file's place only on commit(); dropped without commit, or when a
// signal whose default action ends the process ends it, it leaves nothing
// behind (see EndingSignals.h). A write past the file-size limit fails with
// EFBIG (SIGXFSZ is ignored meanwhile). A `path` that is a symbolic link is
// written through: the file it points to is replaced, and the link stays;
// each link is followed only where the kernel's protected_symlinks rule would
// let this process follow it, whatever the machine's setting. A link whose
// text names no file that stands for its target (a /proc/PID/fd link to a
// deleted file) is written in place through the kernel. An existing file that
// this process may not write (read-only to it, or another user's in a sticky
// folder) is refused. A replaced file keeps its owner and group where the
// process may give them, and its permission bits. The rename is made durable,
// the folder synced, before commit() returns. An existing `path` that is no
// regular file (a device, a FIFO) is written in place; while a FIFO or socket
// is written, SIGPIPE is ignored, so a reader gone shows as EPIPE. One at a
// time.
class ReplacedFile {
 public:
  // [main thread] Looks at what `path` names, and opens nothing yet. Throws
  // std::runtime_error "cannot write PATH: why" for a folder, a name that
  // cannot be a file, a link not to be followed, or a file this process may
  // not write.
  explicit ReplacedFile(std::string path);
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Whether the file is written in place: an existing file that is no
  // regular file, or one reached through a link that names no file to
  // replace (emptied first, as the shell's `>` does). Known before open().
  bool inPlace() const { return inPlace_; }
  // Whether it is a FIFO or a socket, written in place.
  bool isPipe() const { return pipe_; }

  // [main thread] Opens the file in place, or makes the temporary file.
  // Throws std::runtime_error "cannot write PATH: why".
  void open();
  // The open file's descriptor, until commit(); -1 before open().
  int fd() const { return fd_; }

  // [main thread] Once everything is written: syncs and closes the file and
  // renames the temporary over the file it replaces. Throws
  // std::runtime_error, with the system's reason, when any of it fails; the
  // file it would replace then stays, unless the rename was made and only
  // syncing the folder failed (the message says so).
  void commit();

 private:
  // The file the path leads to through its links, and whether a link on the
  // way names no file that stands for its target.
  struct Target {
    std::filesystem::path path;
    bool unnamed = false;
  };
  Target follow() const;
  void checkMayReplace(const struct stat& status) const;
  std::string failure(int error) const;
  void restorePipeSignal();

  std::string path_;              // as given, for messages
  std::filesystem::path target_;  // the file it names, through links
  std::string folder_;            // the folder of the file it names, through links
  std::string name_;              // the name of that file in its folder
  std::string tempName_;          // the temporary's name in the folder; empty until made
  int folderFd_ = -1;             // the folder, for making, renaming and syncing in it
  bool folderReadable_ = false;   // opened to read, so it can be synced itself
  int fd_ = -1;
  bool inPlace_ = false;
  bool pipe_ = false;
  bool truncate_ = false;  // a regular file written in place
  bool committed_ = false;
  // SIGPIPE, ignored while a FIFO is written, and its action before.
  bool pipeSignalIgnored_ = false;
  struct sigaction pipeAction_ {};
};

}  // namespace auhost
