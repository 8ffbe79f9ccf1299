/*
 * Gives libsndfile read access to an input held by one descriptor, starting at the offset the
 * descriptor had when it was handed over. The constructor records that offset as the base and
 * measures the input's bytes. open() and framesIn() each hand libsndfile a View through one shared
 * set of virtual I/O callbacks that read with pread at base plus the view's position. Reads never
 * move the descriptor's offset, and read errors are recorded in failure_.
 */
#include "host/HeldFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace auhost {
namespace {

// A regular file's bytes from `base` to its end now; -1 for a device.
off_t regularBytes(int fd, off_t base) {
  struct stat status {};
  // Returns -1 when fstat fails or the file is not regular; a size below `base` gives 0.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return std::max<off_t>(status.st_size - base, 0);
}

}  // namespace

HeldFile::HeldFile(Descriptor fd) : fd_(std::move(fd)) {
  // lseek fails on a pipe, and its -1 is clamped to a base of 0.
  base_ = std::max<off_t>(::lseek(fd_.get(), 0, SEEK_CUR), 0);
  bytes_ = regularBytes(fd_.get(), base_);
  if (bytes_ < 0) {
    // A block device's size, its offset put back as it stood.
    bytes_ = std::max<off_t>(::lseek(fd_.get(), 0, SEEK_END) - base_, 0);
    ::lseek(fd_.get(), base_, SEEK_SET);
  }
}

SNDFILE* HeldFile::open(SF_INFO& info) {
  read_ = {this, bytes_, 0};
  return openView(read_, info);
}

sf_count_t HeldFile::framesIn(sf_count_t bytes) {
  // A temporary view, so read_ and any handle from open() keep their position; it is closed before
  // returning, so it outlives the handle.
  View whole{this, bytes, 0};
  SF_INFO info{};
  SNDFILE* file = openView(whole, info);
  if (!file) return -1;
  sf_close(file);
  return info.frames;
}

bool HeldFile::readToEnd() const {
  const off_t now = regularBytes(fd_.get(), base_);
  // A regular file is measured again, since it may have grown; a device keeps the length found at
  // construction.
  return read_.at >= (now < 0 ? bytes_ : now);
}

SNDFILE* HeldFile::openView(View& opened, SF_INFO& info) {
  static SF_VIRTUAL_IO io = {
      [](void* v) { return static_cast<View*>(v)->length; },
      [](sf_count_t offset, int whence, void* v) {
        View& view = *static_cast<View*>(v);
        const sf_count_t from = whence == SEEK_CUR ? view.at : whence == SEEK_END ? view.length : 0;
        // Seeks are clamped at 0 but may go past length, where reads then return 0.
        view.at = std::max<sf_count_t>(from + offset, 0);
        return view.at;
      },
      [](void* to, sf_count_t count, void* v) {
        View& view = *static_cast<View*>(v);
        const sf_count_t size = std::min(count, std::max<sf_count_t>(view.length - view.at, 0));
        sf_count_t done = 0;
        while (done < size) {
          const ssize_t n =
              ::pread(view.file->fd(), static_cast<char*>(to) + done,
                      static_cast<std::size_t>(size - done), view.file->base_ + view.at + done);
          // EINTR is retried; any other error is recorded and ends the loop, as does 0 at end of
          // file.
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) view.file->failure_.fail(errno);
          if (n <= 0) break;
          done += n;
        }
        view.at += done;
        return done;
      },
      nullptr,
      [](void* v) { return static_cast<View*>(v)->at; },
  };
  // libsndfile keeps `&opened`, so the view must live as long as the handle.
  return sf_open_virtual(&io, SFM_READ, &info, &opened);
}

}  // namespace auhost
