// The ring between auhost's render thread and its file thread, driven in
// process with a counting reader and a collecting writer, in rings small
// enough that every block wraps, spills across the end or waits.

#include "host/FrameRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace auhost {
namespace {

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

// Frame i of the input holds i on the left and -i on the right (i alone when
// mono), so any frame out of place shows.
float leftOf(std::size_t i) {
  return static_cast<float>(i);
}
float rightOf(std::size_t i, int channels) {
  return channels == 1 ? leftOf(i) : -static_cast<float>(i);
}

class CountingReader final : public RingReader {
 public:
  CountingReader(int channels, std::size_t total, std::size_t failAt = kNever)
      : channels_(channels), total_(total), failAt_(failAt) {}
  int channels() const override { return channels_; }
  std::size_t read(float* to, std::size_t frames, std::string* error) override {
    std::size_t n = std::min(frames, total_ - next_);
    if (failAt_ < next_ + n) {
      n = failAt_ - next_;
      *error = "cannot read in.wav: broken at " + std::to_string(failAt_);
    }
    for (std::size_t i = 0; i < n; ++i, ++next_) {
      *to++ = leftOf(next_);
      if (channels_ == 2) *to++ = rightOf(next_, 2);
    }
    return n;
  }

 private:
  int channels_;
  std::size_t total_, failAt_, next_ = 0;
};

class CollectingWriter final : public RingWriter {
 public:
  explicit CollectingWriter(std::size_t failAfter = kNever) : failAfter_(failAfter) {}
  bool write(const float* from, std::size_t frames, std::string* error) override {
    if (frames_.size() / 2 + frames > failAfter_) {
      *error = "cannot write out.wav: disk full";
      return false;
    }
    frames_.insert(frames_.end(), from, from + 2 * frames);
    return true;
  }
  // Read once the file thread has ended.
  const std::vector<float>& frames() const { return frames_; }

 private:
  std::size_t failAfter_;
  std::vector<float> frames_;  // interleaved
};

// What the "render" does in place: something no frame already holds.
float renderedLeft(float x) {
  return 2 * x + 0.5f;
}
float renderedRight(float x) {
  return x - 0.25f;
}

struct Shape {
  int channels;
  std::size_t total, capacity, piece;
  uint32_t block;
};

std::string describe(const Shape& s) {
  return std::to_string(s.channels) + " ch, " + std::to_string(s.total) + " frames, ring " +
         std::to_string(s.capacity) + "/" + std::to_string(s.piece) + ", block " +
         std::to_string(s.block);
}

// Every frame goes out once, in order and rendered; every block is whole but
// the last, which holds the rest.
void expectRenderedInOrder(const std::vector<float>& out, std::size_t total, int channels,
                           const std::string& what) {
  ASSERT_EQ(out.size(), 2 * total) << what;
  for (std::size_t i = 0; i < total; ++i) {
    ASSERT_EQ(out[2 * i], renderedLeft(leftOf(i))) << what << ", frame " << i;
    ASSERT_EQ(out[2 * i + 1], renderedRight(rightOf(i, channels))) << what << ", frame " << i;
  }
}

TEST(FrameRing, RendersEveryFrameOfAFileInPlaceAndWritesItOutInOrder) {
  const Shape shapes[] = {
      {2, 1000, 64, 16, 1},   // frame by frame
      {2, 1000, 64, 16, 7},   // blocks across the ring's end
      {1, 999, 64, 16, 33},   // mono; blocks larger than a piece and the low mark
      {2, 1000, 64, 16, 64},  // a block as large as the ring
      {2, 0, 64, 16, 5},      // an empty file
      {2, 150001, FrameRing::kCapacity, FrameRing::kPiece, 333},
      {1, 150001, FrameRing::kCapacity, FrameRing::kPiece, 8192},
  };
  for (const Shape& s : shapes) {
    const std::string what = describe(s);
    CollectingWriter writer;
    FrameRing ring(std::make_unique<CountingReader>(s.channels, s.total), s.capacity, s.piece);
    ring.attach(&writer, s.block);
    std::size_t at = 0;
    for (;;) {
      const FrameRing::Block b = ring.take(s.block);
      if (b.frames == 0) break;
      ASSERT_EQ(b.frames, std::min<std::size_t>(s.block, s.total - at)) << what;
      for (uint32_t i = 0; i < b.frames; ++i) {
        ASSERT_EQ(b.left[i], leftOf(at + i)) << what;
        ASSERT_EQ(b.right[i], rightOf(at + i, s.channels)) << what;
        b.left[i] = renderedLeft(b.left[i]);
        b.right[i] = renderedRight(b.right[i]);
      }
      ring.give(b.frames);
      at += b.frames;
    }
    EXPECT_EQ(at, s.total) << what;
    ring.finish();
    expectRenderedInOrder(writer.frames(), s.total, s.channels, what);
  }
}

TEST(FrameRing, WithoutAReaderTheRenderThreadFillsTheRoomItIsGiven) {
  // As with a source made in code: the last block is filled only in part.
  for (const Shape& s : {Shape{2, 1000, 64, 16, 7}, Shape{2, 1000, 64, 16, 64},
                         Shape{2, 100003, FrameRing::kCapacity, FrameRing::kPiece, 4099}}) {
    const std::string what = describe(s);
    CollectingWriter writer;
    FrameRing ring(nullptr, s.capacity, s.piece);
    ring.attach(&writer, s.block);
    for (std::size_t at = 0; at < s.total;) {
      const FrameRing::Block b = ring.take(s.block);
      ASSERT_EQ(b.frames, s.block) << what;
      const auto n = static_cast<uint32_t>(std::min<std::size_t>(s.block, s.total - at));
      for (uint32_t i = 0; i < n; ++i) {
        b.left[i] = renderedLeft(leftOf(at + i));
        b.right[i] = renderedRight(rightOf(at + i, 2));
      }
      ring.give(n);
      at += n;
    }
    ring.finish();
    expectRenderedInOrder(writer.frames(), s.total, 2, what);
  }
}

TEST(FrameRing, ReadOutCopiesEveryFrameOnceWhateverTheSizesAsked) {
  for (const Shape& s : {Shape{2, 1000, 64, 16, 100}, Shape{1, 1001, 64, 16, 3},
                         Shape{2, 150001, FrameRing::kCapacity, FrameRing::kPiece, 100000}}) {
    const std::string what = describe(s);
    FrameRing ring(std::make_unique<CountingReader>(s.channels, s.total), s.capacity, s.piece);
    std::vector<float> left(s.block), right(s.block);
    std::size_t at = 0;
    for (;;) {
      const uint32_t n = ring.read(left.data(), right.data(), s.block);
      ASSERT_EQ(n, std::min<std::size_t>(s.block, s.total - at)) << what;
      if (n == 0) break;
      for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(left[i], leftOf(at + i)) << what;
        ASSERT_EQ(right[i], rightOf(at + i, s.channels)) << what;
      }
      at += n;
    }
    EXPECT_EQ(at, s.total) << what;
  }
}

// A reader that reads nothing until it is let go.
class GatedReader final : public RingReader {
 public:
  GatedReader(std::size_t total, std::size_t failAt) : counting_(2, total, failAt) {}
  int channels() const override { return 2; }
  std::size_t read(float* to, std::size_t frames, std::string* error) override {
    open_.wait(false);
    return counting_.read(to, frames, error);
  }
  void letGo() {
    open_.store(true);
    open_.notify_all();
  }

 private:
  CountingReader counting_;
  std::atomic<bool> open_{false};
};

TEST(FrameRing, ReadNowTakesWhatIsThereWithoutWaiting) {
  // As a sound device's thread does: nothing while the reader is held up,
  // then every frame once and in order, asked for again where it stopped;
  // none after the end, and the reader's error once it is met.
  for (const std::size_t failAt : {kNever, std::size_t{700}}) {
    auto owned = std::make_unique<GatedReader>(1000, failAt);
    GatedReader& reader = *owned;
    FrameRing ring(std::move(owned), 64, 16);
    std::vector<float> left(10), right(10);
    EXPECT_EQ(ring.readNow(left.data(), right.data(), 10), 0u);
    reader.letGo();
    const std::size_t total = std::min<std::size_t>(1000, failAt);
    std::size_t at = 0;
    while (at < total) {
      const uint32_t n = ring.readNow(left.data(), right.data(), 10);
      for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(left[i], leftOf(at + i));
        ASSERT_EQ(right[i], rightOf(at + i, 2));
      }
      at += n;
      if (n == 0) std::this_thread::yield();
    }
    EXPECT_EQ(ring.awaitFull(), 0u);
    EXPECT_EQ(ring.readNow(left.data(), right.data(), 10), 0u);
    EXPECT_EQ(ring.readError(),
              failAt == kNever ? "" : "cannot read in.wav: broken at " + std::to_string(failAt));
  }
}

TEST(FrameRing, AwaitFullWaitsForAWholeRingOrTheEnd) {
  FrameRing longer(std::make_unique<CountingReader>(2, 1000), 64, 16);
  EXPECT_EQ(longer.awaitFull(), 64u);
  FrameRing shorter(std::make_unique<CountingReader>(1, 50), 64, 16);
  EXPECT_EQ(shorter.awaitFull(), 50u);
}

TEST(FrameRing, AReadErrorSurfacesOnceTheFramesBeforeItAreUsedUp) {
  // Whole blocks before the failing frame come through; the block it falls
  // in does not, and the reader's message does.
  struct Case {
    std::size_t failAt;
    uint32_t block;
  };
  for (const Case c : {Case{500, 7}, Case{504, 7}, Case{0, 7}, Case{3000, 64}}) {
    const std::string what =
        "fail at " + std::to_string(c.failAt) + ", block " + std::to_string(c.block);
    CollectingWriter writer;
    FrameRing ring(std::make_unique<CountingReader>(2, 10000, c.failAt), 64, 16);
    ring.attach(&writer, c.block);
    std::size_t at = 0;
    std::optional<std::string> error;
    try {
      for (;;) {
        const FrameRing::Block b = ring.take(c.block);
        ASSERT_EQ(b.frames, c.block) << what;
        ASSERT_EQ(b.left[0], leftOf(at)) << what;
        ring.give(b.frames);
        at += b.frames;
      }
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "cannot read in.wav: broken at " + std::to_string(c.failAt)) << what;
    EXPECT_EQ(at, c.failAt / c.block * c.block) << what;
  }

  // Read out the same way: the frames before, then the error.
  FrameRing ring(std::make_unique<CountingReader>(1, 10000, 1234), 64, 16);
  std::vector<float> left(100), right(100);
  std::size_t at = 0;
  EXPECT_THROW(
      {
        for (;;) at += ring.read(left.data(), right.data(), 100);
      },
      std::runtime_error);
  EXPECT_EQ(at, 1200u);
}

TEST(FrameRing, AWriteErrorStopsTheRenderWithoutAWaitAndIsReported) {
  // Met at a later block, or at finish() when the render got there first;
  // with or without a reader, the render thread never waits for room that a
  // failed writer would not make.
  for (const bool withReader : {true, false}) {
    for (const std::size_t failAfter : {std::size_t{0}, std::size_t{300}, std::size_t{995}}) {
      const std::string what = std::string(withReader ? "reader" : "no reader") + ", fail after " +
                               std::to_string(failAfter);
      CollectingWriter writer(failAfter);
      FrameRing ring(withReader ? std::make_unique<CountingReader>(2, 1000) : nullptr, 64, 16);
      ring.attach(&writer, 10);
      std::optional<std::string> error;
      try {
        for (std::size_t at = 0; at < 1000; at += 10) {
          const FrameRing::Block b = ring.take(10);
          ASSERT_EQ(b.frames, 10u) << what;
          ring.give(10);
        }
        ring.finish();
      } catch (const std::runtime_error& e) {
        error = e.what();
      }
      EXPECT_EQ(error, "cannot write out.wav: disk full") << what;
      EXPECT_LE(writer.frames().size(), 2 * failAfter) << what;
    }
  }
}

TEST(FrameRing, DroppedHalfWayItEndsItsFileThread) {
  // A render that fails for another reason leaves the ring busy: reading
  // ahead, with rendered frames not yet written.
  for (const uint32_t taken : {0u, 3u, 40u}) {
    CollectingWriter writer;
    auto ring =
        std::make_unique<FrameRing>(std::make_unique<CountingReader>(2, kNever / 4), 64, 16);
    ring->attach(&writer, 16);
    for (uint32_t i = 0; i < taken; ++i) ring->give(ring->take(16).frames);
    ring.reset();
    EXPECT_LE(writer.frames().size(), 2 * 16 * std::size_t{taken});
  }
}

}  // namespace
}  // namespace auhost
