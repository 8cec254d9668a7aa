#pragma once
// Mutexes: a recursive mutex with timed lock (the Win32 mutex the system locks with a
// time-out), the critical section (recursive, untimed), and process-wide named mutexes.
//
// Thread-safe: every operation may be called from any thread; unlock only from the owner.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Event.h"
#include "platform/Export.h"
#include "platform/ThreadSafety.h"

namespace zq::platform {

class ZQ_EXPORT ZQ_CAPABILITY("mutex") RecursiveTimedMutex {
 public:
  RecursiveTimedMutex();
  ~RecursiveTimedMutex();
  RecursiveTimedMutex(const RecursiveTimedMutex&) = delete;
  RecursiveTimedMutex& operator=(const RecursiveTimedMutex&) = delete;

  // True when owned within timeoutMs (kInfinite waits for ever). Time-outs are real time: a
  // lock is never held long enough for a test to need a manual clock here.
  bool Lock(uint32_t timeoutMs = kInfinite) ZQ_TRY_ACQUIRE(true);
  void Unlock() ZQ_RELEASE();

  // BasicLockable / Lockable, for std::lock_guard and std::unique_lock.
  void lock() ZQ_ACQUIRE() { Lock(kInfinite); }
  void unlock() ZQ_RELEASE() { Unlock(); }
  bool try_lock() ZQ_TRY_ACQUIRE(true) { return Lock(0); }

 private:
  // An owner and a depth under a plain mutex and condition variable, rather than
  // std::recursive_timed_mutex: its timed lock (pthread_mutex_clocklock) is invisible to
  // ThreadSanitizer, which then reports every unlock after a timed lock.
  std::mutex mutex_;
  std::condition_variable released_;
  std::thread::id owner_;
  uint32_t depth_ = 0;
};

// Holds a RecursiveTimedMutex for its scope, taken without a time-out: the annotated form of
// std::lock_guard for the call sites that wait for ever.
class ZQ_SCOPED_CAPABILITY RecursiveMutexLock {
 public:
  explicit RecursiveMutexLock(RecursiveTimedMutex& mutex) ZQ_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~RecursiveMutexLock() ZQ_RELEASE() { mutex_.unlock(); }
  RecursiveMutexLock(const RecursiveMutexLock&) = delete;
  RecursiveMutexLock& operator=(const RecursiveMutexLock&) = delete;

 private:
  RecursiveTimedMutex& mutex_;
};

// The critical section of the original: recursive and untimed.
using CriticalSection = std::recursive_mutex;

// A process-wide named mutex: opens of the same name return the same mutex.
ZQ_EXPORT std::shared_ptr<RecursiveTimedMutex> OpenNamedMutex(const std::string& name, bool* existed = nullptr);

}  // namespace zq::platform
