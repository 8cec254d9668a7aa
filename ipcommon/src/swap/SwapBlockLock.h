#pragma once
// SwapBlockLock: the lock of one swap-memory block. The lock word (bit 31) and the holder's
// thread id live in the block's header; a mutex guards them. A second acquisition by the
// holder succeeds, and there is no nesting count: the first release frees the lock.
//
// Acquiring waits in 20 ms slices for a release, for at most 1000 ms on the process clock
// (platform/Clock.h), then gives ZOV_ERR_LOCK_FAIL.
//
// Threads: any thread; Release from the holder.
#include <cstdint>
#include <mutex>

#include "platform/Event.h"
#include "result/ZovResult.h"

namespace plimmet {

class SwapBlockLock {
 public:
  static constexpr uint32_t kBudgetMs = 1000;
  static constexpr uint32_t kSliceMs = 20;
  static constexpr uint32_t kHeldBit = 0x80000000u;

  SwapBlockLock() = default;
  SwapBlockLock(const SwapBlockLock&) = delete;
  SwapBlockLock& operator=(const SwapBlockLock&) = delete;

  // ZOV_OK when held; ZOV_ERR_ALREADY_RELEASED without a lock word (the block has no header);
  // ZOV_ERR_LOCK_FAIL when another thread held it for the whole budget.
  ZOV_RESULT Acquire(uint32_t* lockWord, uint32_t* holderThread);
  void Release(uint32_t* lockWord, uint32_t* holderThread);

 private:
  std::mutex guard_;
  zq::platform::Event released_{false, false};
};

// Holds a block lock for a scope; result() tells whether it was obtained.
class SwapBlockLockGuard {
 public:
  SwapBlockLockGuard(SwapBlockLock& lock, uint32_t* lockWord, uint32_t* holderThread)
      : lock_(lock), lockWord_(lockWord), holderThread_(holderThread), result_(lock.Acquire(lockWord, holderThread)) {}
  ~SwapBlockLockGuard() {
    if (result_ == ZOV_OK) lock_.Release(lockWord_, holderThread_);
  }
  SwapBlockLockGuard(const SwapBlockLockGuard&) = delete;
  SwapBlockLockGuard& operator=(const SwapBlockLockGuard&) = delete;

  ZOV_RESULT result() const { return result_; }

 private:
  SwapBlockLock& lock_;
  uint32_t* lockWord_;
  uint32_t* holderThread_;
  ZOV_RESULT result_;
};

}  // namespace plimmet
