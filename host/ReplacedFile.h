#pragma once
// A file auhost writes (a rendered output, a picture of the editor) that
// replaces the file its path names only once it is whole.

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

#include "host/Descriptor.h"
#include "host/EndingSignals.h"

namespace auhost {

// The path is resolved once, when the object is made: its folder is opened
// and held, and the file there (when there is one) is held open too, so that
// what is checked is what is written. Nothing later goes by the name again:
// the output is made unnamed in the held folder (a hidden temporary where the
// file system cannot make one unnamed) and put in place on commit() in one
// step with the check that the name still holds the file checked: a new
// output takes the name only while nothing has it; a file replaced is
// exchanged with the new one, and exchanged back should what comes out not
// be the file checked. The new file stays this process's own until it is in
// place, so that no one else may rename it meanwhile. Dropped without
// commit, or when a signal whose default action ends the process ends it,
// it leaves nothing behind (see EndingSignals.h); SIGKILL between the
// exchange's steps may leave the hidden name. A write past the file-size
// limit fails with EFBIG (SIGXFSZ is ignored meanwhile).
//
// A `path` that is a symbolic link is written through: the file it points to
// is replaced, and the link stays; each link at the end of the path is
// followed only where the kernel's protected_symlinks rule would let this
// process follow it, whatever the machine's setting, and links to folders on
// the way are followed as the shell follows them. Another user's FIFO in a
// sticky folder is refused under the kernel's protected_fifos rule, also
// whatever the setting. A link whose text names no file that stands for its
// target (a /proc/PID/fd link to a deleted file) is written in place through
// the kernel. An existing file that this process may not write (read-only to
// it, immutable or append-only, another user's in a sticky folder, or in an
// immutable or append-only folder) is refused.
//
// A replaced file keeps its permission bits, its access ACL and its group,
// given before it is in place, and its owner, given after, where the process
// may give them; where the group cannot be kept, the group gets no access,
// so that the new file grants no one more than the old one did. A new file
// is made as the shell's `>` makes it. The rename is made durable, the
// folder synced, before commit() returns. An existing file that is no
// regular file (a device, a FIFO) is written in place, reopened from the
// descriptor held; while a FIFO or socket is written, SIGPIPE is ignored, so
// a reader gone shows as EPIPE. One at a time.
class ReplacedFile {
 public:
  // [main thread] Resolves `path` and checks the file it names; writes
  // nothing yet. Throws std::runtime_error "cannot write PATH: why" for a
  // folder, a name that cannot be a file, a link not to be followed, or a
  // file this process may not write or replace.
  explicit ReplacedFile(std::string path);
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Whether the file is written in place: an existing file that is no
  // regular file, or one reached through a link that names no file to
  // replace (emptied first, as the shell's `>` does). Known before open().
  bool inPlace() const;
  // Whether it is a FIFO or a socket, written in place.
  bool isPipe() const;
  // Whether the file held is the one standard output writes to: a line
  // printed there would land in the output.
  bool isStandardOutput() const;
  // Whether the file held, the one written in place or replaced, is the
  // file whose status is `file`.
  bool holds(const struct stat& file) const;

  // [main thread] Opens the file in place, or makes the new file. Throws
  // std::runtime_error "cannot write PATH: why".
  void open();
  // The open file's descriptor, until commit(); -1 before open().
  int fd() const { return fd_; }

  // [main thread] Once everything is written: syncs the file and puts it in
  // place of the one it replaces. Throws std::runtime_error, with the
  // system's reason, when any of it fails, or when the name no longer holds
  // the file checked; the file it would replace then stays, unless the
  // rename was made and only syncing the folder failed (the message says
  // so).
  void commit();

 private:
  void resolve();
  void checkMayReplace() const;
  void checkMayWriteFifo() const;
  void checkFolderAttributes() const;
  void nameTemporary(const std::function<bool(const std::string&)>& make);
  void makeNamedTemporary();
  bool linkUnnamed(const std::string& name) const;
  bool namesNewFile(const std::string& name) const;
  void dropTemporary();
  void givePermissions();
  void giveOwner() const;
  void putInPlace();
  std::string failure(const std::string& why) const;
  std::string failure(int error) const;

  std::string path_;               // as given, for messages
  std::string folderShown_;        // the held folder's path, for messages
  std::string name_;               // the file's name in the held folder
  Descriptor folderFd_;            // the folder, O_PATH, held from the start
  Descriptor fileFd_;              // the existing file checked, O_PATH; none for a new one
  struct stat checked_ {};         // its status when checked
  bool unnamed_ = false;           // reached through a link that names no file
  std::string tempName_;           // the temporary's name in the folder while it has one
  bool unnamedTemporary_ = false;  // fd_ is a file made without a name (O_TMPFILE)
  int fd_ = -1;
  uid_t owner_ = 0;  // the replaced file's owner, given once the new file is in place
  std::optional<SignalIgnored> fileSizeSignal_;  // SIGXFSZ, while the file is written
  std::optional<SignalIgnored> pipeSignal_;      // SIGPIPE, while a FIFO is written
};

}  // namespace auhost
