#pragma once
// What the fuzz targets share: a reader of the fuzzer's bytes and the check
// that turns a broken promise into a crash the fuzzer reports.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Stops the process with `what` when `ok` is false; the fuzzer keeps the input.
inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// Reads a fuzzer's bytes front to back as the values a target needs. Once the
// bytes run out every read answers 0 (false, the first choice), so every
// input, however short, is a complete and repeatable script.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return position_ >= size_; }
  uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
  bool flag() { return (byte() & 1) != 0; }

  // The next sizeof(T) bytes as a T: raw floats bring NaNs, infinities,
  // subnormals and extremes.
  template <class T>
  T raw() {
    unsigned char bytes[sizeof(T)];
    for (auto& b : bytes) b = byte();
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }

  // A whole number from 0 to n - 1.
  uint32_t below(uint32_t n) {
    if (n <= 1) return 0;
    return n <= 256 ? byte() % n : raw<uint32_t>() % n;
  }

  // A value from 0 to 1: the ends, one half, the next float above it, or any
  // value between.
  float unit() {
    switch (byte() % 5) {
      case 0:
        return 0.0f;
      case 1:
        return 1.0f;
      case 2:
        return 0.5f;
      case 3:
        return std::nextafter(0.5f, 1.0f);
      default:
        return static_cast<float>(raw<uint32_t>() / 4294967295.0);
    }
  }

  // Up to maxLength bytes as text.
  std::string text(std::size_t maxLength) {
    const std::size_t n = below(static_cast<uint32_t>(maxLength + 1));
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(byte()));
    return s;
  }

  // Whatever is left, as text.
  std::string rest() {
    std::string s(reinterpret_cast<const char*>(data_) + position_, size_ - position_);
    position_ = size_;
    return s;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};
