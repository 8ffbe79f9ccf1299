#pragma once
// A value that one writer publishes and a real-time reader copies without
// ever waiting: a sequence number, odd while a write is in progress, guards
// words that are written with release and read with acquire order (plain
// moves on x86). A word read from a write makes that write's odd sequence
// visible to the reader's second check, so a copy that spans two writes is
// always noticed. A reader that meets a write in progress keeps its previous
// copy and tries again later.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T>
class Published {
  static_assert(std::is_trivially_copyable_v<T>);
  static constexpr std::size_t kWords = (sizeof(T) + 7) / 8;

 public:
  Published() = default;
  explicit Published(const T& value) { store(value); }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  // [one writer at a time] Publishes a new value.
  void store(const T& value) noexcept {
    uint64_t words[kWords] = {};
    std::memcpy(words, &value, sizeof(T));
    const uint64_t s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    for (std::size_t i = 0; i < kWords; ++i) words_[i].store(words[i], std::memory_order_release);
    sequence_.store(s + 2, std::memory_order_release);
  }

  // [any thread, wait-free] Copies the value into out if a complete value
  // other than the one numbered `seen` is available, and updates seen.
  // Returns false, leaving out alone, when nothing new is there or a write is
  // in progress.
  bool loadIfNew(T& out, uint64_t& seen) const noexcept {
    const uint64_t s1 = sequence_.load(std::memory_order_acquire);
    if ((s1 & 1u) != 0 || s1 == seen) return false;
    uint64_t words[kWords];
    for (std::size_t i = 0; i < kWords; ++i) words[i] = words_[i].load(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) != s1) return false;
    std::memcpy(&out, words, sizeof(T));
    seen = s1;
    return true;
  }

  // Number of the value published last (even when no write is in progress).
  uint64_t sequence() const noexcept { return sequence_.load(std::memory_order_acquire); }

 private:
  std::atomic<uint64_t> sequence_{0};
  std::array<std::atomic<uint64_t>, kWords> words_{};
};
