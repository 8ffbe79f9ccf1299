#pragma once
// A seekable input (a regular file, a block device) as libsndfile reads it:
// through the one descriptor auhost opened, or was given as standard input,
// from where the input began when it was opened, at positions of its own
// (pread), never by a name and never moving the descriptor's offset.

#include <sndfile.h>
#include <sys/types.h>

#include "host/Descriptor.h"
#include "host/ReadFailure.h"

namespace auhost {

class HeldFile {
 public:
  // `fd`: open for reading, positioned where the input begins.
  explicit HeldFile(Descriptor fd);
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  int fd() const { return fd_.get(); }
  off_t base() const { return base_; }    // where the input begins in the file
  off_t bytes() const { return bytes_; }  // the input's bytes when it was opened

  // [main thread] libsndfile opened on the input from its start: in the
  // format `info` names if that is a headerless one, else in the one it
  // finds. Once only; null with libsndfile's error when it cannot.
  SNDFILE* open(SF_INFO& info);
  // [main thread] The frames libsndfile counts in the input were it
  // `bytes` long (what a header states of a file cut short), or -1.
  sf_count_t framesIn(sf_count_t bytes);
  // [the thread reading through libsndfile] Whether it has read the input
  // to its end as it is now.
  bool readToEnd() const;
  // [any thread] Why a read of the file failed (libsndfile sees only its end).
  const ReadFailure& failure() const { return failure_; }

 private:
  // Bytes [0, length) of the input as one libsndfile handle sees it.
  struct View {
    HeldFile* file;
    sf_count_t length;
    sf_count_t at;  // written and read by the thread using the handle
  };
  static SNDFILE* openView(View& opened, SF_INFO& info);

  Descriptor fd_;
  off_t base_ = 0;
  off_t bytes_ = 0;
  View read_{this, 0, 0};  // the view open() gives libsndfile
  ReadFailure failure_;
};

}  // namespace auhost
