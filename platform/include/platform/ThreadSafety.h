#pragma once
// Lock annotations checked by Clang's thread-safety analysis (-Wthread-safety), and the annotated
// plain mutex with its scoped locker. A member marked ZQ_GUARDED_BY(m) may only be touched with m
// held; a function marked ZQ_REQUIRES(m) may only be called with m held. Other compilers see empty
// macros, so the annotations cost nothing where they are not checked.
//
// Thread-safe: Mutex may be locked and unlocked from any thread (unlock only by its owner); a
// MutexLock belongs to the thread that made it.
#include <mutex>

#if defined(__clang__)
#define ZQ_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZQ_THREAD_ANNOTATION(x)
#endif

#define ZQ_CAPABILITY(x) ZQ_THREAD_ANNOTATION(capability(x))
#define ZQ_SCOPED_CAPABILITY ZQ_THREAD_ANNOTATION(scoped_lockable)
#define ZQ_GUARDED_BY(x) ZQ_THREAD_ANNOTATION(guarded_by(x))
#define ZQ_PT_GUARDED_BY(x) ZQ_THREAD_ANNOTATION(pt_guarded_by(x))
#define ZQ_REQUIRES(...) ZQ_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ZQ_ACQUIRE(...) ZQ_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ZQ_RELEASE(...) ZQ_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ZQ_TRY_ACQUIRE(...) ZQ_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ZQ_EXCLUDES(...) ZQ_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ZQ_RETURN_CAPABILITY(x) ZQ_THREAD_ANNOTATION(lock_returned(x))
#define ZQ_NO_THREAD_SAFETY_ANALYSIS ZQ_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace zq::platform {

// A plain (non-recursive, untimed) mutex the analysis knows. lock / unlock / try_lock keep the
// standard names, so that std::condition_variable_any and the standard lockers work with it where
// they must; code that the analysis should follow locks it with MutexLock.
class ZQ_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ZQ_ACQUIRE() { mutex_.lock(); }
  void unlock() ZQ_RELEASE() { mutex_.unlock(); }
  bool try_lock() ZQ_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  std::mutex mutex_;
};

// Holds a Mutex from construction to the end of its scope. Unlock releases it early and Lock
// takes it again; the destructor releases it only when held. Made with std::defer_lock it starts
// without the mutex (TryLock or Lock take it).
class ZQ_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ZQ_ACQUIRE(mutex) : mutex_(mutex), held_(true) { mutex_.lock(); }
  MutexLock(Mutex& mutex, std::defer_lock_t) ZQ_EXCLUDES(mutex) : mutex_(mutex) {}
  ~MutexLock() ZQ_RELEASE() {
    if (held_) mutex_.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Lock() ZQ_ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }
  bool TryLock() ZQ_TRY_ACQUIRE(true) {
    held_ = mutex_.try_lock();
    return held_;
  }
  void Unlock() ZQ_RELEASE() {
    held_ = false;
    mutex_.unlock();
  }
  bool Held() const { return held_; }

  // BasicLockable, for std::condition_variable_any::wait.
  void lock() ZQ_ACQUIRE() { Lock(); }
  void unlock() ZQ_RELEASE() { Unlock(); }

 private:
  Mutex& mutex_;
  bool held_ = false;
};

// Holds two Mutexes for its scope, taken without deadlock whatever order other threads take them
// in (std::lock's back-off), as std::scoped_lock does.
class ZQ_SCOPED_CAPABILITY MutexPairLock {
 public:
  MutexPairLock(Mutex& first, Mutex& second) ZQ_ACQUIRE(first, second) : first_(first), second_(second) {
    std::lock(first_, second_);
  }
  ~MutexPairLock() ZQ_RELEASE() {
    second_.unlock();
    first_.unlock();
  }
  MutexPairLock(const MutexPairLock&) = delete;
  MutexPairLock& operator=(const MutexPairLock&) = delete;

 private:
  Mutex& first_;
  Mutex& second_;
};

}  // namespace zq::platform
