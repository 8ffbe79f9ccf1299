#pragma once
// A ring of stereo frames shared by the render thread and one file thread.
// The file thread reads the input ahead into the ring; the render thread
// renders each block where it lies; the file thread writes the rendered
// frames out from there and reads new input into the room they leave. One
// buffer, allocated once, carries every frame from file to file; it is let
// go only after the file thread has ended, since returning memory that two
// running threads have touched makes every CPU that ran them drop its
// mappings, which is slow on a virtual machine.
//
// Hand-offs are three counters. A thread sleeps only when it has nothing to
// do. The file thread is woken only when a large part of the ring is ready
// for it (the input has drained to a low mark, or, with no input left, the
// rendered frames have piled up to a high mark) or when the render thread
// waits for it, so a long render costs a few dozen wake-ups, not one per
// chunk. The render thread never waits while its next block is there, and
// readNow() never waits at all: a sound device's thread plays from the ring.
//
// Lifecycle:
//  1. FrameRing(reader): the file thread starts, with the signals that end
//     the program blocked (they go to the main thread), and fills the ring.
//  2. Either read() (or readNow()) block after block (a plain source), or
//     attach(writer) and then take() / give() block after block, rendering
//     in place, and finish() after the last one.
//  3. stop() or the destructor ends the file thread.

#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace auhost {

// Where the file thread's frames come from: interleaved frames of one channel
// (copied to both sides of the ring) or two.
class RingReader {
 public:
  virtual ~RingReader() = default;
  virtual int channels() const = 0;
  // [file thread] Reads up to `frames` frames into `to`; answers how many.
  // Fewer only at the end of the input or on a read error, which it then
  // describes in *error.
  virtual std::size_t read(float* to, std::size_t frames, std::string* error) = 0;
};

// Where the file thread's frames go: interleaved stereo frames.
class RingWriter {
 public:
  virtual ~RingWriter() = default;
  // [file thread] Writes `frames` frames; false, with *error, when it fails.
  virtual bool write(const float* from, std::size_t frames, std::string* error) = 0;
};

// Wakes one sleeping thread when what it waits for has changed. The waiter's
// condition reads atomics only; ringing costs one load unless it sleeps, and
// then one semaphore post, which takes no lock: a thread that must never
// wait (a sound device's) may ring.
class Bell {
 public:
  Bell() { sem_init(&woken_, 0, 0); }
  ~Bell() { sem_destroy(&woken_); }
  Bell(const Bell&) = delete;
  Bell& operator=(const Bell&) = delete;

  // [the waiting thread] Returns once ready() holds.
  template <class Ready>
  void wait(Ready ready) {
    if (ready()) return;
    for (;;) {
      // Sequentially consistent with the ringer's change and its look at
      // sleeping_: either this check sees the change or the ringer sees the
      // sleeper and posts. A post left from an earlier round only makes the
      // loop look again.
      sleeping_.store(true);
      if (ready()) break;
      while (sem_wait(&woken_) != 0) {
      }
    }
    sleeping_.store(false);
  }

  // [any thread] After a change the waiter may be waiting for.
  void ring() {
    if (!sleeping_.load() || !sleeping_.exchange(false)) return;
    sem_post(&woken_);
  }

 private:
  sem_t woken_;
  std::atomic<bool> sleeping_{false};
};

class FrameRing {
 public:
  // Frames of each channel in the ring: 512 KiB in all, touched first by the
  // file thread.
  static constexpr std::size_t kCapacity = std::size_t{1} << 16;
  // Frames per call of the reader or writer: the system calls cost little,
  // and the interleaved copy stays in the cache.
  static constexpr std::size_t kPiece = std::size_t{1} << 13;

  // A block of frames in place: the caller reads its input there and writes
  // its output there.
  struct Block {
    float* left = nullptr;
    float* right = nullptr;
    uint32_t frames = 0;
  };

  // [main thread] Starts the file thread, reading `reader` ahead (none: the
  // render thread fills the ring through take()). `capacity` must hold at
  // least two pieces.
  explicit FrameRing(std::unique_ptr<RingReader> reader, std::size_t capacity = kCapacity,
                     std::size_t piece = kPiece);
  ~FrameRing();
  FrameRing(const FrameRing&) = delete;
  FrameRing& operator=(const FrameRing&) = delete;

  // [main thread] From here on the file thread writes every frame given back
  // to `writer`, which outlives the file thread; blocks are at most
  // `maxBlock` frames (no more than the capacity). Before the first take().
  void attach(RingWriter* writer, uint32_t maxBlock);

  // [render thread] The next `frames` frames (at most maxBlock) in place:
  // with a reader, input frames, fewer at the end of the input and none after
  // it; without one, room the caller fills. Waits only until they are there.
  // Throws the read error once the frames before it are used up, and the
  // writer's error once one has happened.
  Block take(uint32_t frames);
  // [render thread] The first `frames` frames of the block taken are done:
  // they go to the writer (or are let go without one).
  void give(uint32_t frames);

  // [render thread] Copies up to `frames` input frames out and lets them go;
  // answers how many (fewer only at the end). Throws the read error once the
  // frames before it are used up. Not with a writer.
  uint32_t read(float* left, float* right, uint32_t frames);

  // [render thread] Copies up to `frames` input frames that are in the ring
  // now out and lets them go; answers how many: fewer when the file thread
  // is behind, or once the input is over. Never waits, locks or throws (a
  // read error shows in readError()). Not with a writer.
  uint32_t readNow(float* left, float* right, uint32_t frames) noexcept;

  // [render thread] Waits until the ring is full or the input is over;
  // answers how many input frames it holds. Throws nothing.
  std::size_t awaitFull();

  // [any thread] The reader's error once the input is over because of it;
  // "" before, and when the input ended without one.
  std::string readError() const;

  // [render thread] After the last give(): waits until the writer has every
  // frame, ends the file thread and throws the writer's error, if any.
  void finish();

  // [main thread] Ends the file thread; nothing is read or written after it.
  void stop();

 private:
  bool fileThreadHasWork() const;
  void nudgeFileThread();
  void runFileThread();
  void fileRound(bool urgent);
  void writePiece(RingWriter& writer, uint64_t frames);
  void readPiece(std::size_t frames);
  uint32_t awaitInput(uint32_t frames);
  void awaitRoom(uint32_t frames);
  template <class Ready>
  void renderWait(Ready ready);
  void throwIfWriteFailed() const;
  // Copies between ring frames [at, at + n) and two plain arrays.
  void copyOut(uint64_t at, std::size_t n, float* left, float* right) const;
  // [render thread] Copies the next `n` input frames out and lets them go.
  void readOut(float* left, float* right, uint32_t n);
  void copyIn(uint64_t at, std::size_t n, const float* left, const float* right);

  const std::size_t capacity_;
  const std::size_t piece_;
  const std::size_t lowMark_;   // input frames left when the reader is woken
  const std::size_t highMark_;  // rendered frames that wake the writer once input is over
  const std::unique_ptr<float[]> left_, right_;      // the ring, capacity_ frames each
  std::unique_ptr<float[]> scratch_;                 // file thread: interleaved frames of a piece
  std::unique_ptr<float[]> spillLeft_, spillRight_;  // render thread: a block across the ring's end
  const std::unique_ptr<RingReader> reader_;
  const int readerChannels_;

  // Frames put in (by the reader, or by the render thread when there is
  // none), rendered, and let go (written, or read out). Each has one writing
  // thread; with the flags below they are sequentially consistent, which the
  // bells' no-lost-wake-up argument needs.
  std::atomic<uint64_t> filled_{0};
  std::atomic<uint64_t> rendered_{0};
  std::atomic<uint64_t> drained_{0};
  std::atomic<RingWriter*> writer_{nullptr};  // main thread sets, file thread uses
  std::atomic<bool> readerDone_{false};       // file thread: the input is over
  std::atomic<bool> writeFailed_{false};      // file thread: writeError_ is set
  std::atomic<bool> renderWaiting_{false};    // render thread: it sleeps for frames or room
  std::atomic<bool> stopping_{false};         // main thread: the file thread ends
  std::string readError_;                     // written before readerDone_, read after it
  std::string writeError_;                    // written before writeFailed_, read after it

  // The render thread's side.
  uint64_t renderedHere_ = 0;
  uint32_t maxBlock_ = 0;  // set by attach()
  uint32_t taken_ = 0;
  bool spilled_ = false;
  Bell renderBell_;         // the render thread sleeps here
  Bell fileBell_;           // the file thread sleeps here
  std::thread fileThread_;  // last: starts once everything above exists
};

}  // namespace auhost
