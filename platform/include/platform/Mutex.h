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

namespace zq::platform {

class ZQ_EXPORT RecursiveTimedMutex {
 public:
  RecursiveTimedMutex();
  ~RecursiveTimedMutex();
  RecursiveTimedMutex(const RecursiveTimedMutex&) = delete;
  RecursiveTimedMutex& operator=(const RecursiveTimedMutex&) = delete;

  // True when owned within timeoutMs (kInfinite waits for ever). Time-outs are real time: a
  // lock is never held long enough for a test to need a manual clock here.
  bool Lock(uint32_t timeoutMs = kInfinite);
  void Unlock();

  // BasicLockable / Lockable, for std::lock_guard and std::unique_lock.
  void lock() { Lock(kInfinite); }
  void unlock() { Unlock(); }
  bool try_lock() { return Lock(0); }

 private:
  // An owner and a depth under a plain mutex and condition variable, rather than
  // std::recursive_timed_mutex: its timed lock (pthread_mutex_clocklock) is invisible to
  // ThreadSanitizer, which then reports every unlock after a timed lock.
  std::mutex mutex_;
  std::condition_variable released_;
  std::thread::id owner_;
  uint32_t depth_ = 0;
};

// The critical section of the original: recursive and untimed.
using CriticalSection = std::recursive_mutex;

// A process-wide named mutex: opens of the same name return the same mutex.
ZQ_EXPORT std::shared_ptr<RecursiveTimedMutex> OpenNamedMutex(const std::string& name, bool* existed = nullptr);

}  // namespace zq::platform
