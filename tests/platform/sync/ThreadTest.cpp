/*
 * Covers Thread and CurrentThreadId. Ids are non-zero, stable and distinct per thread. Start runs
 * one body on a new thread whose queue already takes posts, optionally suspended until Resume,
 * with a priority hint and an OS thread name. Join waits with or without a bound and keeps the
 * body's return value as ExitCode. The queue goes when the body returns, and the destructor waits
 * for a running body or ends a never-resumed one.
 */
#include "platform/Thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SyncTestSupport.h"
#include "platform/MessageQueue.h"

namespace zq::platform {
namespace {

// Each thread stores its id, or 0 if a second read disagrees. Eight distinct non-zero ids plus the
// test thread's give a set of nine with no 0.
TEST(SyncThreadId, IsNonZeroStablePerThreadAndUniqueAcrossThreads) {
  const uint32_t mine = CurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(CurrentThreadId(), mine);

  constexpr int kThreads = 8;
  std::vector<uint32_t> ids(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&ids, i] {
      ids[i] = CurrentThreadId();
      if (CurrentThreadId() != ids[i]) ids[i] = 0;
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<uint32_t> distinct(ids.begin(), ids.end());
  distinct.insert(mine);
  EXPECT_EQ(distinct.size(), size_t{kThreads + 1});
  EXPECT_EQ(distinct.count(0u), 0u);
}

// Id() is 0 until Start. The body blocks on finish so IsRunning and the unsignaled DoneEvent can
// be checked while it runs.
TEST(SyncThread, TheBodyRunsUnderTheIdStartReturnedAndItsResultIsKept) {
  Thread thread;
  EXPECT_EQ(thread.Id(), 0u);
  EXPECT_FALSE(thread.IsStarted());
  std::atomic<uint32_t> seenId{0};
  Event finish(true, false);
  ASSERT_TRUE(thread.Start([&] {
    seenId = CurrentThreadId();
    finish.Wait();
    return 42u;
  }));
  EXPECT_TRUE(thread.IsStarted());
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_NE(thread.Id(), 0u);
  EXPECT_NE(thread.Id(), CurrentThreadId());
  EXPECT_FALSE(thread.DoneEvent().IsSignaled());

  finish.Set();
  ASSERT_TRUE(thread.Join());
  EXPECT_EQ(seenId.load(), thread.Id());
  EXPECT_EQ(thread.ExitCode(), 42u);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_TRUE(thread.DoneEvent().IsSignaled());
  EXPECT_TRUE(thread.DoneEvent().IsManualReset());
}

// A null body is refused without starting. A second Start is refused too, and the first body's
// exit code, 1, is what is kept.
TEST(SyncThread, StartsOnlyOnceAndNeedsABody) {
  Thread empty;
  EXPECT_FALSE(empty.Start(nullptr));
  EXPECT_FALSE(empty.IsStarted());

  Thread thread;
  ASSERT_TRUE(thread.Start([] { return 1u; }));
  EXPECT_FALSE(thread.Start([] { return 2u; }));
  ASSERT_TRUE(thread.Join());
  EXPECT_EQ(thread.ExitCode(), 1u);
}

// Posts made as soon as Start returns succeed, so the queue exists before the body runs. The sum
// is 100+1 plus 200+2, which is 303.
TEST(SyncThread, APostRightAfterStartReachesTheBody) {
  Thread thread;
  ASSERT_TRUE(thread.Start([] {
    ThreadMessage message;
    uint32_t sum = 0;
    while (GetMessage(message)) sum += message.message + static_cast<uint32_t>(message.wParam);
    return sum;
  }));
  ASSERT_TRUE(PostThreadMessage(thread.Id(), 100, 1, 0));
  ASSERT_TRUE(PostThreadMessage(thread.Id(), 200, 2, 0));
  ASSERT_TRUE(PostQuit(thread.Id()));
  ASSERT_TRUE(thread.Join());
  EXPECT_EQ(thread.ExitCode(), 303u);
}

// Waiting on DoneEvent rather than Join shows the queue is already gone when the done event is
// set.
TEST(SyncThread, ItsQueueGoesWhenTheBodyReturns) {
  Thread thread;
  ASSERT_TRUE(thread.Start([] { return 0u; }));
  const uint32_t id = thread.Id();
  ASSERT_TRUE(thread.DoneEvent().Wait());
  EXPECT_FALSE(HasMessageQueue(id));
  EXPECT_FALSE(PostThreadMessage(id, 1, 0, 0));
  EXPECT_FALSE(PostQuit(id));
  EXPECT_TRUE(thread.Join());
}

// Started suspended (second argument true), the thread already has a queue, so posting 77
// succeeds. The body does not run and Join(0) fails until Resume, after which the peek takes 77.
TEST(SyncThread, ASuspendedThreadWaitsForResumeButTakesMessagesAlready) {
  Thread thread;
  std::atomic<bool> ran{false};
  ASSERT_TRUE(thread.Start(
      [&] {
        ran = true;
        ThreadMessage message;
        return PeekMessage(message, true) ? message.message : 0u;
      },
      true));
  ASSERT_TRUE(PostThreadMessage(thread.Id(), 77, 0, 0));
  EXPECT_FALSE(thread.Join(0));
  test::BriefPause();
  EXPECT_FALSE(ran.load());
  EXPECT_TRUE(thread.IsRunning());

  thread.Resume();
  ASSERT_TRUE(thread.Join());
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(thread.ExitCode(), 77u);
}

// Destroying the Thread without Resume ends it: the body never runs and the queue is gone.
TEST(SyncThread, DestroyingANeverResumedThreadEndsItWithoutRunningTheBody) {
  std::atomic<bool> ran{false};
  uint32_t id = 0;
  {
    Thread thread;
    ASSERT_TRUE(thread.Start(
        [&] {
          ran = true;
          return 0u;
        },
        true));
    id = thread.Id();
  }
  EXPECT_FALSE(ran.load());
  EXPECT_FALSE(HasMessageQueue(id));
}

// Join(0) and Join(10) fail while the body waits on release, and the thread keeps its queue. After
// the release, joining again with 0 still succeeds.
TEST(SyncThread, ABoundedJoinReportsAThreadThatHasNotStopped) {
  Event release(true, false);
  Thread thread;
  ASSERT_TRUE(thread.Start([&] {
    release.Wait();
    return 5u;
  }));
  EXPECT_FALSE(thread.Join(0));
  EXPECT_FALSE(thread.Join(10));
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_TRUE(HasMessageQueue(thread.Id())) << "a failed join leaves the thread as it is";

  release.Set();
  EXPECT_TRUE(thread.Join(kInfinite));
  EXPECT_TRUE(thread.Join(0)) << "joining again is harmless";
  EXPECT_EQ(thread.ExitCode(), 5u);
}

// A join from inside the body would wait on itself; it returns false at once instead, recorded as
// 0.
TEST(SyncThread, JoinFromTheBodyItselfReturnsAtOnce) {
  Thread thread;
  std::atomic<int> joined{-1};
  ASSERT_TRUE(thread.Start([&] {
    joined = thread.Join(kInfinite) ? 1 : 0;
    return 0u;
  }));
  ASSERT_TRUE(thread.Join());
  EXPECT_EQ(joined.load(), 0);
}

// A Thread that was never started counts as joined.
TEST(SyncThread, JoiningANeverStartedThreadSucceeds) {
  Thread thread;
  EXPECT_TRUE(thread.Join(0));
  EXPECT_FALSE(thread.IsRunning());
}

// The releaser may set the event before or during destruction. Either way, bodyReturned being true
// afterwards shows the destructor waited through the body's 20 ms pause.
TEST(SyncThread, DestructionWaitsForARunningBody) {
  Event release(true, false);
  std::atomic<bool> bodyReturned{false};
  std::thread releaser;
  {
    Thread thread;
    ASSERT_TRUE(thread.Start([&] {
      release.Wait();
      test::BriefPause();
      bodyReturned = true;
      return 0u;
    }));
    releaser = std::thread([&] { release.Set(); });
  }
  EXPECT_TRUE(bodyReturned.load());
  releaser.join();
}

// Every hint must still start and finish the body with its exit code; a failure message shows the
// enum value.
TEST(SyncThread, EveryPriorityHintStillRunsTheBody) {
  for (ThreadPriority priority :
       {ThreadPriority::Idle, ThreadPriority::Lowest, ThreadPriority::BelowNormal, ThreadPriority::Normal,
        ThreadPriority::AboveNormal, ThreadPriority::Highest, ThreadPriority::TimeCritical}) {
    Thread thread;
    ASSERT_TRUE(thread.Start([] { return 9u; }, false, priority));
    ASSERT_TRUE(thread.Join());
    EXPECT_EQ(thread.ExitCode(), 9u) << static_cast<int>(priority);
  }
}

// The OS thread name holds 15 characters plus the terminating zero, so the long name is cut to its
// first 15 characters.
TEST(SyncThread, TheNameIsGivenToTheOsThreadShortenedToFit) {
  struct Case {
    std::string given;
    std::string seen;
  };
  for (const Case& c : {Case{"worker", "worker"}, Case{"a-very-long-thread-name", "a-very-long-thr"}}) {
    Thread thread;
    std::string seen;
    ASSERT_TRUE(thread.Start(
        [&] {
          char name[32] = {};
          pthread_getname_np(pthread_self(), name, sizeof name);
          seen = name;
          return 0u;
        },
        false, ThreadPriority::Normal, c.given));
    ASSERT_TRUE(thread.Join());
    EXPECT_EQ(seen, c.seen);
  }
}

}  // namespace
}  // namespace zq::platform
