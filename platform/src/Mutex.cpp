/*
 * Implements a recursive mutex with timed locking, built on a plain mutex and condition variable
 * that track the owning thread and a lock depth, plus a registry that shares one such mutex for
 * each non-empty name. Lock re-enters at once for the owner and otherwise waits until the depth is
 * zero; Unlock lowers the depth and wakes one waiter when it reaches zero. The registry keeps only
 * weak pointers, so a named mutex lives only while some caller holds its shared pointer.
 */
#include "platform/Mutex.h"

#include <chrono>
#include <unordered_map>

namespace zq::platform {

RecursiveTimedMutex::RecursiveTimedMutex() = default;
RecursiveTimedMutex::~RecursiveTimedMutex() = default;

bool RecursiveTimedMutex::Lock(uint32_t timeoutMs) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  // Re-entry by the owner never waits; each successful Lock needs its own Unlock before another
  // thread can take the mutex.
  if (depth_ != 0 && owner_ == self) {
    ++depth_;
    return true;
  }
  const auto free = [this] { return depth_ == 0; };
  if (timeoutMs == kInfinite) {
    released_.wait(lock, free);
  } else if (!released_.wait_for(lock, std::chrono::milliseconds(timeoutMs), free)) {
    return false;
  }
  owner_ = self;
  depth_ = 1;
  return true;
}

void RecursiveTimedMutex::Unlock() {
  std::lock_guard lock(mutex_);
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;  // not the owner: nothing to release
  // Only the final Unlock clears the owner and wakes a waiter; notify_one is enough because one
  // waiter at most can take it.
  if (--depth_ == 0) {
    owner_ = std::thread::id();
    released_.notify_one();
  }
}

namespace {

// Named mutexes of this process: a name maps to its mutex while anyone holds it.
// Thread-safe.
class NamedMutexRegistry {
 public:
  std::shared_ptr<RecursiveTimedMutex> Open(const std::string& name, bool* existed) {
    std::lock_guard lock(mutex_);
    // For a new name, operator[] inserts an empty weak pointer whose lock() yields null, so
    // control falls through to creating the mutex.
    if (auto found = mutexes_[name].lock()) {
      if (existed) *existed = true;
      return found;
    }
    // Expired entries are swept only here, when a mutex is created, which keeps the map from
    // growing with names nobody holds.
    std::erase_if(mutexes_, [](const auto& entry) { return entry.second.expired(); });
    auto created = std::make_shared<RecursiveTimedMutex>();
    mutexes_[name] = created;
    if (existed) *existed = false;
    return created;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<RecursiveTimedMutex>> mutexes_;
};

NamedMutexRegistry& NamedMutexes() {
  static NamedMutexRegistry* registry = new NamedMutexRegistry;  // never destroyed
  return *registry;
}

}  // namespace

std::shared_ptr<RecursiveTimedMutex> OpenNamedMutex(const std::string& name, bool* existed) {
  if (name.empty()) {  // an unnamed mutex is never shared
    if (existed) *existed = false;
    return std::make_shared<RecursiveTimedMutex>();
  }
  return NamedMutexes().Open(name, existed);
}

}  // namespace zq::platform
