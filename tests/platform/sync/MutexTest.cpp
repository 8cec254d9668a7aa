/*
 * Checks the locking types. RecursiveTimedMutex lets its owner lock again, frees it for others
 * only at the last Unlock, and works with the standard lock guards. RecursiveMutexLock, MutexLock
 * and MutexPairLock hold their mutexes for a scope, and named mutexes are shared by name. Whether
 * a mutex is held is probed from another thread through AsyncCall: the probe tries once without
 * waiting and gives back whatever it took, so it leaves the state it measures unchanged.
 */
#include "platform/Mutex.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "SyncTestSupport.h"
#include "platform/ThreadSafety.h"

namespace zq::platform {
namespace {

using test::AsyncCall;

// Lock(0) tries without waiting. After two locks a single Unlock still leaves it held. A kInfinite
// waiter stays blocked until the second Unlock, then releases what it got.
TEST(SyncMutex, TheOwnerMayLockAgainAndOthersWaitUntilTheLastUnlock) {
  RecursiveTimedMutex mutex;
  ASSERT_TRUE(mutex.Lock());
  ASSERT_TRUE(mutex.Lock(0));
  {
    AsyncCall<bool> other([&] { return mutex.Lock(0); });
    ASSERT_TRUE(other.Finish());
    EXPECT_FALSE(other.Get());
  }
  mutex.Unlock();
  {
    AsyncCall<bool> other([&] { return mutex.Lock(0); });
    ASSERT_TRUE(other.Finish());
    EXPECT_FALSE(other.Get()) << "still held once";
  }
  AsyncCall<bool> waiter([&] {
    const bool locked = mutex.Lock(kInfinite);
    if (locked) mutex.Unlock();
    return locked;
  });
  // Gives the waiter time to succeed wrongly before Done() is checked.
  test::BriefPause();
  EXPECT_FALSE(waiter.Done());
  mutex.Unlock();
  ASSERT_TRUE(waiter.Finish());
  EXPECT_TRUE(waiter.Get());
}

// lock_guard and unique_lock both accept the type. try_to_lock by the owner succeeds because the
// mutex is recursive, and after the scope both levels are released, so another thread can take it.
TEST(SyncMutex, WorksWithStandardLockGuards) {
  RecursiveTimedMutex mutex;
  {
    std::lock_guard outer(mutex);
    std::unique_lock inner(mutex, std::try_to_lock);
    EXPECT_TRUE(inner.owns_lock());
  }
  AsyncCall<bool> other([&] {
    std::unique_lock lock(mutex, std::try_to_lock);
    return lock.owns_lock();
  });
  ASSERT_TRUE(other.Finish());
  EXPECT_TRUE(other.Get());
}

TEST(SyncMutex, ScopedLockHoldsItForItsScopeAndNests) {
  RecursiveTimedMutex mutex;
  // Tries once and unlocks if it got the mutex, so the probe leaves it as found.
  const auto freeForOthers = [&] {
    AsyncCall<bool> other([&] {
      const bool locked = mutex.Lock(0);
      if (locked) mutex.Unlock();
      return locked;
    });
    return other.Finish() && other.Get();
  };
  {
    RecursiveMutexLock outer(mutex);
    { RecursiveMutexLock inner(mutex); }
    EXPECT_FALSE(freeForOthers()) << "the inner scope gave back only its own depth";
  }
  EXPECT_TRUE(freeForOthers());
}

// Whether another thread could take mutex at once (it gives it back when it could).
bool FreeForAnotherThread(Mutex& mutex) {
  AsyncCall<bool> other([&] {
    const bool locked = mutex.try_lock();
    if (locked) mutex.unlock();
    return locked;
  });
  // Also false when the probe thread did not finish within the bound.
  return other.Finish() && other.Get();
}

// MutexLock takes the mutex when built, and Unlock and Lock move it out of and back into the held
// state. Its end releases only what it still holds.
TEST(SyncMutexLock, HoldsTheMutexUntilItsScopeEndsOrItIsUnlocked) {
  Mutex mutex;
  {
    MutexLock lock(mutex);
    EXPECT_TRUE(lock.Held());
    EXPECT_FALSE(FreeForAnotherThread(mutex));
    lock.Unlock();
    EXPECT_FALSE(lock.Held());
    EXPECT_TRUE(FreeForAnotherThread(mutex)) << "released early";
    lock.Lock();
    EXPECT_FALSE(FreeForAnotherThread(mutex)) << "taken again";
  }
  EXPECT_TRUE(FreeForAnotherThread(mutex)) << "released at the end of the scope";
  {
    MutexLock lock(mutex);
    lock.Unlock();
  }  // an unlocked locker leaves the mutex alone at its end
  EXPECT_TRUE(FreeForAnotherThread(mutex));
  // The test thread itself can take it, so nothing was left held.
  EXPECT_TRUE(mutex.try_lock());
  mutex.unlock();
}

// With defer_lock the locker starts without the mutex. TryLock fails while the test thread holds
// it and Held stays false, so the first call returns false.
TEST(SyncMutexLock, TryLockFailsWhileAnotherThreadHoldsTheMutex) {
  Mutex mutex;
  mutex.lock();
  {
    AsyncCall<bool> other([&] {
      MutexLock lock(mutex, std::defer_lock);
      return lock.TryLock() || lock.Held();
    });
    ASSERT_TRUE(other.Finish());
    EXPECT_FALSE(other.Get());
  }
  mutex.unlock();
  AsyncCall<bool> other([&] {
    MutexLock lock(mutex, std::defer_lock);
    return lock.TryLock() && lock.Held();
  });
  ASSERT_TRUE(other.Finish());
  EXPECT_TRUE(other.Get());
  EXPECT_TRUE(FreeForAnotherThread(mutex)) << "the deferred locker released what it took";
}

TEST(SyncMutexLock, PairLockHoldsBothUntilItsScopeEnds) {
  Mutex first;
  Mutex second;
  {
    // The mutexes are passed in reverse declaration order, and the lock holds both all the same.
    MutexPairLock lock(second, first);
    EXPECT_FALSE(FreeForAnotherThread(first));
    EXPECT_FALSE(FreeForAnotherThread(second));
  }
  EXPECT_TRUE(FreeForAnotherThread(first));
  EXPECT_TRUE(FreeForAnotherThread(second));
}

// condition_variable_any needs only lock and unlock, so MutexLock serves as its lock. The wait
// gives the mutex up while asleep and retakes it before returning, hence Held is true.
TEST(SyncMutexLock, ConditionVariableWaitsReleaseAndRetakeTheMutex) {
  Mutex mutex;
  std::condition_variable_any changed;
  bool ready = false;
  AsyncCall<bool> waiter([&] {
    MutexLock lock(mutex);
    changed.wait(lock, [&] { return ready; });
    return lock.Held();
  });
  test::BriefPause();
  {
    MutexLock lock(mutex);  // taken while the waiter waits: the wait released it
    ready = true;
  }
  changed.notify_all();
  ASSERT_TRUE(waiter.Finish());
  EXPECT_TRUE(waiter.Get());
  EXPECT_TRUE(FreeForAnotherThread(mutex));
}

// OpenNamedMutex returns a shared handle. Opening the same name again gives the same object with
// existed true, and a different name gives a different object. Once every handle is dropped, the
// name opens as new.
TEST(SyncNamedMutex, OpensOfOneNameShareOneMutex) {
  bool existed = true;
  auto first = OpenNamedMutex("sync-test-mutex", &existed);
  EXPECT_FALSE(existed);
  auto again = OpenNamedMutex("sync-test-mutex", &existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(first.get(), again.get());
  EXPECT_NE(OpenNamedMutex("sync-test-other-mutex").get(), first.get());

  first.reset();
  again.reset();
  // The handle is dropped at once; only existed is checked.
  OpenNamedMutex("sync-test-mutex", &existed);
  EXPECT_FALSE(existed) << "the name is free once nobody holds it";
}

}  // namespace
}  // namespace zq::platform
