#include "platform/Mutex.h"

#include <chrono>
#include <unordered_map>

namespace zq::platform {

RecursiveTimedMutex::RecursiveTimedMutex() = default;
RecursiveTimedMutex::~RecursiveTimedMutex() = default;

bool RecursiveTimedMutex::Lock(uint32_t timeoutMs) {
  if (timeoutMs == kInfinite) {
    mutex_.lock();
    return true;
  }
  if (timeoutMs == 0) return mutex_.try_lock();
  return mutex_.try_lock_for(std::chrono::milliseconds(timeoutMs));
}

void RecursiveTimedMutex::Unlock() { mutex_.unlock(); }

namespace {

// Named mutexes of this process: a name maps to its mutex while anyone holds it.
// Thread-safe.
class NamedMutexRegistry {
 public:
  std::shared_ptr<RecursiveTimedMutex> Open(const std::string& name, bool* existed) {
    std::lock_guard lock(mutex_);
    if (auto found = mutexes_[name].lock()) {
      if (existed) *existed = true;
      return found;
    }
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
