#include "host/FrameRing.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "host/EndingSignals.h"

namespace auhost {
namespace {

// A thread started with the ending signals blocked keeps them blocked for
// good, so they reach the main thread, with their usual action, even while it
// waits for the file thread.
template <class Body>
std::thread startWithEndingSignalsBlocked(Body body) {
  const EndingSignalsBlocked blocked;
  return std::thread(std::move(body));
}

}  // namespace

FrameRing::FrameRing(std::unique_ptr<RingReader> reader, std::size_t capacity, std::size_t piece)
    : capacity_(std::max(capacity, 2 * std::max<std::size_t>(piece, 1))),
      piece_(std::max<std::size_t>(piece, 1)),
      lowMark_(capacity_ / 4),
      highMark_(capacity_ / 2),
      // Left as they come: the file thread's first writes fault the pages in.
      left_(std::make_unique_for_overwrite<float[]>(capacity_)),
      right_(std::make_unique_for_overwrite<float[]>(capacity_)),
      scratch_(std::make_unique_for_overwrite<float[]>(2 * piece_)),
      reader_(std::move(reader)),
      readerChannels_(reader_ ? reader_->channels() : 2),
      fileThread_(startWithEndingSignalsBlocked([this] { runFileThread(); })) {}

FrameRing::~FrameRing() {
  stop();
}

void FrameRing::stop() {
  if (!fileThread_.joinable()) return;
  stopping_.store(true);
  fileBell_.ring();
  fileThread_.join();
}

void FrameRing::attach(RingWriter* writer, uint32_t maxBlock) {
  if (maxBlock > capacity_) throw std::invalid_argument("blocks larger than the ring");
  spillLeft_ = std::make_unique_for_overwrite<float[]>(maxBlock);
  spillRight_ = std::make_unique_for_overwrite<float[]>(maxBlock);
  maxBlock_ = maxBlock;
  writer_.store(writer);
}

// ---- the render thread -----------------------------------------------------

template <class Ready>
void FrameRing::renderWait(Ready ready) {
  renderBell_.wait([&] {
    if (ready()) return true;
    // Asks the file thread for frames or room whatever its marks say.
    renderWaiting_.store(true);
    fileBell_.ring();
    return false;
  });
  renderWaiting_.store(false);
}

void FrameRing::throwIfWriteFailed() const {
  if (writeFailed_.load()) throw std::runtime_error(writeError_);
}

uint32_t FrameRing::awaitInput(uint32_t frames) {
  const auto enough = [&] {
    return filled_.load() - renderedHere_ >= frames || readerDone_.load();
  };
  if (!enough()) renderWait(enough);
  // Loaded after readerDone_: the last frames are in.
  const uint64_t held = filled_.load() - renderedHere_;
  if (held >= frames) return frames;
  if (!readError_.empty()) throw std::runtime_error(readError_);
  return static_cast<uint32_t>(held);
}

void FrameRing::awaitRoom(uint32_t frames) {
  const auto enough = [&] {
    return capacity_ - (renderedHere_ - drained_.load()) >= frames || writeFailed_.load();
  };
  if (!enough()) renderWait(enough);
  throwIfWriteFailed();
}

FrameRing::Block FrameRing::take(uint32_t frames) {
  throwIfWriteFailed();
  frames = std::min(frames, maxBlock_);
  uint32_t n = frames;
  if (reader_) {
    n = awaitInput(frames);
  } else {
    awaitRoom(frames);
  }
  taken_ = n;
  spilled_ = false;
  if (n == 0) return {};
  const std::size_t at = renderedHere_ % capacity_;
  if (at + n <= capacity_) return {left_.get() + at, right_.get() + at, n};
  // Across the ring's end: the block is handed out whole, in a copy that
  // give() puts back.
  spilled_ = true;
  if (reader_) copyOut(renderedHere_, n, spillLeft_.get(), spillRight_.get());
  return {spillLeft_.get(), spillRight_.get(), n};
}

void FrameRing::give(uint32_t frames) {
  frames = std::min(frames, taken_);
  taken_ = 0;
  if (spilled_) copyIn(renderedHere_, frames, spillLeft_.get(), spillRight_.get());
  renderedHere_ += frames;
  rendered_.store(renderedHere_);
  if (!writer_.load()) drained_.store(renderedHere_);
  nudgeFileThread();
}

uint32_t FrameRing::read(float* left, float* right, uint32_t frames) {
  uint32_t done = 0;
  while (done < frames) {
    const auto want = static_cast<uint32_t>(std::min<std::size_t>(frames - done, capacity_));
    const uint32_t n = awaitInput(want);
    readOut(left + done, right + done, n);
    done += n;
    if (n < want) break;
  }
  return done;
}

uint32_t FrameRing::readNow(float* left, float* right, uint32_t frames) noexcept {
  const uint64_t held = filled_.load() - renderedHere_;
  const auto n = static_cast<uint32_t>(
      std::min<uint64_t>({uint64_t{frames}, held, static_cast<uint64_t>(capacity_)}));
  readOut(left, right, n);
  return n;
}

void FrameRing::readOut(float* left, float* right, uint32_t n) {
  copyOut(renderedHere_, n, left, right);
  renderedHere_ += n;
  rendered_.store(renderedHere_);
  drained_.store(renderedHere_);
  nudgeFileThread();
}

std::size_t FrameRing::awaitFull() {
  const auto full = [&] {
    return filled_.load() - renderedHere_ == capacity_ || readerDone_.load() || !reader_;
  };
  if (!full()) renderWait(full);
  return static_cast<std::size_t>(filled_.load() - renderedHere_);
}

std::string FrameRing::readError() const {
  // readError_ is written before readerDone_ is set, and not after.
  return readerDone_.load() ? readError_ : std::string();
}

void FrameRing::finish() {
  if (fileThread_.joinable()) {
    // Waiting, the render thread has the file thread write out the rest.
    renderWait([&] { return drained_.load() == renderedHere_; });
    stop();
  }
  throwIfWriteFailed();
}

// Wakes the file thread only once it has a round of work, so the wake-ups
// stay few however small the blocks.
void FrameRing::nudgeFileThread() {
  if (fileThreadHasWork()) fileBell_.ring();
}

// ---- the file thread -------------------------------------------------------

bool FrameRing::fileThreadHasWork() const {
  if (stopping_.load() || renderWaiting_.load()) return true;
  const uint64_t rendered = rendered_.load();
  const uint64_t pending = writer_.load() ? rendered - drained_.load() : 0;
  if (reader_ && !readerDone_.load()) return filled_.load() - rendered <= lowMark_;
  return pending >= highMark_;
}

void FrameRing::runFileThread() {
  for (;;) {
    fileBell_.wait([&] { return fileThreadHasWork(); });
    if (stopping_.load()) return;
    // A render thread waiting is served now, and may ask again.
    fileRound(renderWaiting_.exchange(false));
  }
}

// Writes out what was rendered when the round began and reads input into the
// room, a piece of each in turn, so fresh input follows soon after waking.
// Reads wait for a whole piece of room unless the render thread waits.
void FrameRing::fileRound(bool urgent) {
  RingWriter* writer = writer_.load();
  const uint64_t writeUntil = writer ? rendered_.load() : 0;
  for (;;) {
    bool busy = false;
    if (writer) {
      const uint64_t drained = drained_.load();
      if (drained < writeUntil) {
        writePiece(*writer, std::min<uint64_t>(piece_, writeUntil - drained));
        busy = true;
      }
    }
    if (reader_ && !readerDone_.load() && !stopping_.load()) {
      const std::size_t room = capacity_ - (filled_.load() - drained_.load());
      if (room >= piece_ || (urgent && room > 0)) {
        readPiece(std::min(room, piece_));
        busy = true;
      }
    }
    if (!busy || stopping_.load()) return;
  }
}

void FrameRing::writePiece(RingWriter& writer, uint64_t frames) {
  const uint64_t drained = drained_.load();
  const auto n = static_cast<std::size_t>(frames);
  const std::size_t at = drained % capacity_;
  const std::size_t first = std::min(n, capacity_ - at);
  float* to = scratch_.get();
  for (const auto& [from, count] : {std::pair{at, first}, std::pair{std::size_t{0}, n - first}}) {
    const float* l = left_.get() + from;
    const float* r = right_.get() + from;
    for (std::size_t i = 0; i < count; ++i) {
      to[0] = l[i];
      to[1] = r[i];
      to += 2;
    }
  }
  // After a failure the frames are let go unwritten, so the render thread
  // never waits for room; it meets the error at its next block.
  if (!writeFailed_.load()) {
    std::string error;
    if (!writer.write(scratch_.get(), n, &error)) {
      writeError_ = std::move(error);
      writeFailed_.store(true);
    }
  }
  drained_.store(drained + n);
  renderBell_.ring();
}

void FrameRing::readPiece(std::size_t frames) {
  std::string error;
  const std::size_t got = std::min(reader_->read(scratch_.get(), frames, &error), frames);
  const uint64_t filled = filled_.load();
  const std::size_t at = filled % capacity_;
  const std::size_t first = std::min(got, capacity_ - at);
  const float* from = scratch_.get();
  for (const auto& [to, count] : {std::pair{at, first}, std::pair{std::size_t{0}, got - first}}) {
    float* l = left_.get() + to;
    float* r = right_.get() + to;
    if (readerChannels_ == 1) {
      std::memcpy(l, from, count * sizeof(float));
      std::memcpy(r, from, count * sizeof(float));
      from += count;
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        l[i] = from[0];
        r[i] = from[1];
        from += 2;
      }
    }
  }
  filled_.store(filled + got);
  if (got < frames) {
    readError_ = std::move(error);
    readerDone_.store(true);
  }
  renderBell_.ring();
}

void FrameRing::copyOut(uint64_t at, std::size_t n, float* left, float* right) const {
  const std::size_t from = at % capacity_;
  const std::size_t first = std::min(n, capacity_ - from);
  std::memcpy(left, left_.get() + from, first * sizeof(float));
  std::memcpy(right, right_.get() + from, first * sizeof(float));
  std::memcpy(left + first, left_.get(), (n - first) * sizeof(float));
  std::memcpy(right + first, right_.get(), (n - first) * sizeof(float));
}

void FrameRing::copyIn(uint64_t at, std::size_t n, const float* left, const float* right) {
  const std::size_t to = at % capacity_;
  const std::size_t first = std::min(n, capacity_ - to);
  std::memcpy(left_.get() + to, left, first * sizeof(float));
  std::memcpy(right_.get() + to, right, first * sizeof(float));
  std::memcpy(left_.get(), left + first, (n - first) * sizeof(float));
  std::memcpy(right_.get(), right + first, (n - first) * sizeof(float));
}

}  // namespace auhost
