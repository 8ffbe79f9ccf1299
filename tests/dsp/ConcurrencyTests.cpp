// Parameters written and parametersChanged called on other threads while the
// render thread processes: no data race (run under ThreadSanitizer), no torn
// value, finite output.

#include "dsp/Published.h"
#include "dsp/WobblitudeDSPKernel.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

TEST(Published, ReadersSeeWholeValuesOrKeepTheirCopy) {
  struct Block {
    std::array<uint32_t, 40> words;
  };
  Published<Block> published(Block{});
  std::atomic<bool> done{false};
  std::thread writer([&] {
    Block b;
    for (uint32_t i = 1; i <= 20000; ++i) {
      b.words.fill(i);
      published.store(b);
    }
    done = true;
  });
  Block copy{};
  uint64_t seen = 0;
  long taken = 0;
  while (!done.load()) {
    if (published.loadIfNew(copy, seen)) {
      ++taken;
      for (uint32_t w : copy.words) ASSERT_EQ(w, copy.words[0]);
    }
  }
  writer.join();
  // Once the writer is done, the reader ends with the last value, whether it
  // took it in the loop or takes it now (the writer may finish first).
  if (published.loadIfNew(copy, seen)) ++taken;
  EXPECT_EQ(copy.words[0], 20000u);
  EXPECT_GT(taken, 0);
}

TEST(KernelConcurrency, WritersOnOtherThreadsWhileProcessing) {
  WobblitudeDSPKernel k;
  constexpr int64_t kFrames = 256;
  k.allocate(2, kFrames, 44100.0);
  k.parametersChanged();
  std::atomic<bool> stop{false};

  // A main-thread stand-in: knobs, switches, tempo, each write followed by
  // parametersChanged.
  std::thread main([&] {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      k.setHarsh(i % 2 == 0);
      k.parametersChanged();
      k.setSync(i % 3 == 0);
      k.parametersChanged();
      k.setScrub(u(rng));
      k.setHeft(u(rng));
      k.setHaze(u(rng) * 0.9f);
      k.setCurve(u(rng));
      k.setTilt(u(rng));
      k.setBite(u(rng));
      k.setVolume(u(rng));
      k.setTangy(i % 5 == 0);
      k.setDizzy(i % 7 == 0);
      k.setHostTempo(60.0 + 120.0 * u(rng));
      k.parametersChanged();
      (void)k.hostTempo();
    }
  });

  // The render thread: parameter events of its own, then a buffer.
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  std::vector<float> in(kFrames), l(kFrames), r(kFrames);
  bool finite = true;
  for (int block = 0; block < 1500; ++block) {
    for (auto& x : in) x = u(rng);
    if (block % 4 == 0) {
      k.setNumb(block % 8 == 0);
      k.setHostTempo(100.0 + block % 50);
      k.parametersChanged();
    }
    k.process(in.data(), in.data(), l.data(), r.data(), kFrames);
    for (int64_t i = 0; i < kFrames; ++i)
      finite = finite && std::isfinite(l[i]) && std::isfinite(r[i]);
  }
  stop = true;
  main.join();
  EXPECT_TRUE(finite);
}

}  // namespace
