#pragma once
// Observers registered under a token and told of changes synchronously on
// the thread that makes them, in registration order. Adding and removing:
// any thread, also from inside an observer. Not for the render thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace au {

// Opaque registration of an observer; empty when it holds none.
class ObserverToken {
 public:
  ObserverToken() = default;
  bool empty() const { return id_ == 0; }
  explicit operator bool() const { return !empty(); }
  friend bool operator==(const ObserverToken&, const ObserverToken&) = default;

 private:
  template <class... Args>
  friend class ObserverList;
  explicit ObserverToken(uint64_t id) : id_(id) {}
  uint64_t id_ = 0;
};

template <class... Args>
class ObserverList {
 public:
  using Observer = std::function<void(Args...)>;

  ObserverToken add(Observer observer) {
    std::lock_guard lock(mutex_);
    const uint64_t id = nextId_++;
    registrations_.push_back({id, std::make_shared<const Observer>(std::move(observer))});
    return ObserverToken(id);
  }

  void remove(ObserverToken token) {
    std::lock_guard lock(mutex_);
    std::erase_if(registrations_, [&](const Registration& r) { return r.id == token.id_; });
  }

  void notify(Args... args) const {
    // Called outside the lock, so that an observer may add or remove observers.
    std::vector<std::shared_ptr<const Observer>> snapshot;
    {
      std::lock_guard lock(mutex_);
      if (registrations_.empty()) return;
      snapshot.reserve(registrations_.size());
      for (const auto& r : registrations_) snapshot.push_back(r.observer);
    }
    for (const auto& o : snapshot)
      if (*o) (*o)(args...);
  }

 private:
  struct Registration {
    uint64_t id;
    std::shared_ptr<const Observer> observer;
  };
  mutable std::mutex mutex_;
  std::vector<Registration> registrations_;
  uint64_t nextId_ = 1;
};

}  // namespace au
