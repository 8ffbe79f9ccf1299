#pragma once
// The system's reason reading an input failed, kept by the thread that read
// it for whoever asks.

#include <atomic>
#include <cstring>
#include <string>

namespace auhost {

class ReadFailure {
 public:
  // [any thread] The system's reason, once a read has failed; "" until
  // then, and for good when none did.
  std::string error() const {
    const int error = error_.load(std::memory_order_acquire);
    return error == 0 ? std::string() : std::strerror(error);
  }
  // [the reading thread] Keeps the reason, an errno value, before the input
  // is seen to end.
  void fail(int error) { error_.store(error, std::memory_order_release); }

 private:
  std::atomic<int> error_{0};  // written by the reading thread, read by any
};

}  // namespace auhost
