#pragma once
// RefCount: the one reference-count body that every reference-counted class of the library
// shares. Starts at 1, the factory's reference.
//
// Threads: interlocked; any thread.
#include <atomic>
#include <cstdint>

namespace plimmet {

class RefCount {
 public:
  RefCount() = default;
  RefCount(const RefCount&) = delete;
  RefCount& operator=(const RefCount&) = delete;

  uint32_t Increment() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The count after the decrement; the owner destroys itself at 0.
  uint32_t Decrement() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  uint32_t Value() const { return count_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> count_{1};
};

}  // namespace plimmet
