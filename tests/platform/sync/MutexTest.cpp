#include "platform/Mutex.h"

#include <gtest/gtest.h>

#include <mutex>

#include "SyncTestSupport.h"

namespace zq::platform {
namespace {

using test::AsyncCall;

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
  test::BriefPause();
  EXPECT_FALSE(waiter.Done());
  mutex.Unlock();
  ASSERT_TRUE(waiter.Finish());
  EXPECT_TRUE(waiter.Get());
}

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
  OpenNamedMutex("sync-test-mutex", &existed);
  EXPECT_FALSE(existed) << "the name is free once nobody holds it";
}

}  // namespace
}  // namespace zq::platform
