#pragma once
// CCriticalSection: the recursive lock of the library's objects (the process lock, each IP
// buffer, each swap-memory block's set-up). Recursive for its owning thread.
//
// Threads: any thread; Leave only from the thread that entered.
#include "platform/Mutex.h"

namespace plimmet {

class CCriticalSection {
 public:
  CCriticalSection() = default;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

  // BasicLockable, for std::lock_guard and std::unique_lock.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  zq::platform::CriticalSection mutex_;
};

}  // namespace plimmet
