/*
 * Tests one-shot timers whose callbacks run on a single timer thread. StartOneShotTimer returns a
 * non-zero id, or 0 when it refuses. KillTimer cancels a pending timer or waits for a running
 * callback. PendingTimerCount and SettleDueTimers report and settle what is left. Most tests drive
 * time with a ManualClock whose Advance returns after due callbacks have run, and a few use real
 * time. FiringLog collects tags and thread ids under a mutex because callbacks write from the
 * timer thread while the test thread reads.
 */
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "SyncTestSupport.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Thread.h"

namespace zq::platform {
namespace {

using test::AsyncCall;

// Records the order in which timer callbacks ran and on which thread. Written from the timer
// thread, read by the test thread.
class FiringLog {
 public:
  // The callback ignores its timer id and records its tag and the current thread id.
  TimerCallback Callback(int tag) {
    return [this, tag](uint32_t) {
      std::lock_guard lock(mutex_);
      tags_.push_back(tag);
      threads_.insert(CurrentThreadId());
    };
  }
  // Returns a copy taken under the lock, so the caller never reads while the timer thread writes.
  std::vector<int> Tags() {
    std::lock_guard lock(mutex_);
    return tags_;
  }
  std::set<uint32_t> Threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> tags_;
  std::set<uint32_t> threads_;
};

// A zero delay or a null callback yields id 0 and queues nothing. Settling with no timers succeeds
// even with 0 as its argument.
TEST(SyncTimer, NothingStartsWithoutADelayOrACallback) {
  EXPECT_EQ(StartOneShotTimer(0, [](uint32_t) {}), 0u);
  EXPECT_EQ(StartOneShotTimer(10, nullptr), 0u);
  EXPECT_EQ(PendingTimerCount(), 0u);
  EXPECT_TRUE(SettleDueTimers(0));
}

TEST(SyncTimer, FiresOnTheTimerThreadWhenTheClockReachesItsDelay) {
  ManualClock clock;
  FiringLog log;
  const uint32_t id = StartOneShotTimer(100, log.Callback(1));
  ASSERT_NE(id, 0u);
  EXPECT_EQ(PendingTimerCount(), 1u);
  EXPECT_NE(TimerThreadId(), 0u);
  EXPECT_NE(TimerThreadId(), CurrentThreadId());

  // One short of the delay: nothing fires and the timer stays pending.
  clock.Advance(99);
  EXPECT_TRUE(log.Tags().empty());
  EXPECT_EQ(PendingTimerCount(), 1u);

  clock.Advance(1);  // returns once the due timer has run
  EXPECT_EQ(log.Tags(), std::vector<int>{1});
  EXPECT_EQ(log.Threads(), std::set<uint32_t>{TimerThreadId()});
  EXPECT_EQ(PendingTimerCount(), 0u);
  EXPECT_FALSE(KillTimer(id)) << "killing a timer that fired is harmless";
}

TEST(SyncTimer, TimersFireInDueOrderNotStartOrder) {
  ManualClock clock;
  FiringLog log;
  // Started as 30, 10, 20 and 40 ms. Advancing to 25 fires the 10 and 20 ms timers, and advancing
  // on to 125 fires the rest, in delay order.
  for (auto [delay, tag] : {std::pair{30u, 3}, std::pair{10u, 1}, std::pair{20u, 2}, std::pair{40u, 4}}) {
    ASSERT_NE(StartOneShotTimer(delay, log.Callback(tag)), 0u);
  }
  clock.Advance(25);
  EXPECT_EQ(log.Tags(), (std::vector<int>{1, 2}));
  clock.Advance(100);
  EXPECT_EQ(log.Tags(), (std::vector<int>{1, 2, 3, 4}));
}

// A hundred live timers at 1000 ms get a hundred distinct non-zero ids, and each kills once.
TEST(SyncTimer, IdsAreNeverZeroAndNeverShared) {
  ManualClock clock;
  std::set<uint32_t> ids;
  for (int i = 0; i < 100; ++i) {
    const uint32_t id = StartOneShotTimer(1000, [](uint32_t) {});
    ASSERT_NE(id, 0u);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 100u);
  EXPECT_EQ(PendingTimerCount(), 100u);
  for (uint32_t id : ids) EXPECT_TRUE(KillTimer(id));
  EXPECT_EQ(PendingTimerCount(), 0u);
}

// Kill returns true only for a timer still pending. The kept timer fires at 10, and afterwards its
// kill finds nothing.
TEST(SyncTimer, AKilledTimerNeverFires) {
  ManualClock clock;
  FiringLog log;
  const uint32_t killed = StartOneShotTimer(10, log.Callback(1));
  const uint32_t kept = StartOneShotTimer(10, log.Callback(2));
  EXPECT_TRUE(KillTimer(killed));
  EXPECT_FALSE(KillTimer(killed)) << "a second kill finds nothing";
  EXPECT_FALSE(KillTimer(0));
  EXPECT_FALSE(KillTimer(0xDEADBEEF));
  clock.Advance(10);
  EXPECT_EQ(log.Tags(), std::vector<int>{2});
  EXPECT_FALSE(KillTimer(kept));
}

TEST(SyncTimer, TheCallbackGetsItsOwnId) {
  ManualClock clock;
  std::atomic<uint32_t> seen{0};
  const uint32_t id = StartOneShotTimer(5, [&](uint32_t timerId) { seen = timerId; });
  clock.Advance(5);
  EXPECT_EQ(seen.load(), id);
}

// KillTimer from its own callback returns false instead of waiting on the callback it runs in, and
// the fired timer is no longer pending.
TEST(SyncTimer, KillFromItsOwnCallbackReturnsFalseWithoutDeadlock) {
  ManualClock clock;
  std::atomic<uint32_t> id{0};
  std::atomic<int> killResult{-1};
  Event idKnown(true, false);
  id = StartOneShotTimer(10, [&](uint32_t self) {
    idKnown.Wait();
    killResult = KillTimer(self) ? 1 : 0;
  });
  idKnown.Set();
  clock.Advance(10);
  EXPECT_EQ(killResult.load(), 0);
  EXPECT_EQ(PendingTimerCount(), 0u);
}

// The first callback runs at 10, kills the 50 ms victim, and starts a 10 ms timer due at 20. Only
// that new timer is pending, and advancing far past fires tag 2 but never 99.
TEST(SyncTimer, ACallbackMayStartAndKillOtherTimers) {
  ManualClock clock;
  FiringLog log;
  const uint32_t victim = StartOneShotTimer(50, log.Callback(99));
  std::atomic<bool> victimKilled{false};
  StartOneShotTimer(10, [&](uint32_t) {
    victimKilled = KillTimer(victim);
    StartOneShotTimer(10, log.Callback(2));  // re-armed from the timer thread
  });
  clock.Advance(10);
  EXPECT_TRUE(victimKilled.load());
  EXPECT_EQ(PendingTimerCount(), 1u);
  clock.Advance(100);
  EXPECT_EQ(log.Tags(), std::vector<int>{2});
}

// With a 1 ms delay on real time, the callback starts and blocks on release. A kill from another
// thread must wait for it, and returns false because the callback had begun: 0 + 10.
TEST(SyncTimer, KillFromAnotherThreadWaitsForARunningCallback) {
  Event entered(true, false), release(true, false);
  std::atomic<bool> callbackReturned{false};
  const uint32_t id = StartOneShotTimer(1, [&](uint32_t) {
    entered.Set();
    release.Wait();
    callbackReturned = true;
  });
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(entered.Wait());

  AsyncCall<int> killer([&] {
    const bool killed = KillTimer(id);
    // When kill returns, the callback must be over.
    return (killed ? 1 : 0) + (callbackReturned.load() ? 10 : 0);
  });
  test::BriefPause();
  EXPECT_FALSE(killer.Done()) << "kill returned while the callback still ran";
  release.Set();
  ASSERT_TRUE(killer.Finish());
  EXPECT_EQ(killer.Get(), 10);
}

// Timers of 1 to 3 ms on real time race with the kills. SettleDueTimers then lets anything still
// due run, so the check that no slot was called more than once covers every timer.
TEST(SyncTimer, KillsRacingTheirCallbacksEitherCancelOrWaitForThem) {
  // Each timer is either killed before it runs (kill true, never called) or its callback has
  // completed by the time kill returns false.
  constexpr int kTimers = 300;
  struct Slot {
    std::atomic<int> calls{0};
    std::atomic<bool> finished{false};
  };
  std::vector<Slot> slots(kTimers);
  std::vector<uint32_t> ids(kTimers);
  for (int i = 0; i < kTimers; ++i) {
    ids[i] = StartOneShotTimer(1 + i % 3, [&slots, i](uint32_t) {
      slots[i].calls.fetch_add(1);
      std::this_thread::yield();
      slots[i].finished = true;
    });
    ASSERT_NE(ids[i], 0u);
  }
  for (int i = 0; i < kTimers; ++i) {
    // Yielding now and then mixes kills that land before firing with kills that land after.
    if (i % 7 == 0) std::this_thread::yield();
    if (KillTimer(ids[i])) {
      EXPECT_EQ(slots[i].calls.load(), 0) << i;
    } else {
      EXPECT_TRUE(slots[i].finished.load()) << i;
      EXPECT_EQ(slots[i].calls.load(), 1) << i;
    }
  }
  ASSERT_TRUE(SettleDueTimers());
  for (int i = 0; i < kTimers; ++i) EXPECT_LE(slots[i].calls.load(), 1);
  EXPECT_EQ(PendingTimerCount(), 0u);
}

// Refusal is a global switch, so it is turned off again before the test ends so later starts work.
TEST(SyncTimer, RefusedStartsReturnZeroUntilAllowedAgain) {
  ManualClock clock;
  SetTimerStartRefused(true);
  EXPECT_EQ(StartOneShotTimer(10, [](uint32_t) {}), 0u);
  EXPECT_EQ(PendingTimerCount(), 0u);
  SetTimerStartRefused(false);
  const uint32_t id = StartOneShotTimer(10, [](uint32_t) {});
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(KillTimer(id));
}

// owned is moved into the callback, leaving watch as the only outside view. watch having expired
// when kill returns means the timer dropped the callback, and its captured pointer, before
// returning.
TEST(SyncTimer, TheCallbackIsReleasedBeforeAWaitingKillReturns) {
  // What the callback captured may be freed by the killer as soon as kill returns.
  Event entered(true, false), release(true, false);
  auto owned = std::make_shared<int>(7);
  std::weak_ptr<int> watch = owned;
  const uint32_t id = StartOneShotTimer(1, [&entered, &release, owned = std::move(owned)](uint32_t) {
    entered.Set();
    release.Wait();
  });
  ASSERT_TRUE(entered.Wait());
  AsyncCall<bool> killer([&] {
    KillTimer(id);
    return watch.expired();
  });
  release.Set();
  ASSERT_TRUE(killer.Finish());
  EXPECT_TRUE(killer.Get());
}

// Advance runs on its own thread while the callback sleeps 20 ms of real time. finished being true
// when Advance returns shows Advance waited for the callback.
TEST(SyncTimer, SettleWaitsForACallbackThatIsRunning) {
  ManualClock clock;
  Event entered(true, false);
  std::atomic<bool> finished{false};
  StartOneShotTimer(5, [&](uint32_t) {
    entered.Set();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    finished = true;
  });
  AsyncCall<bool> advancer([&] {
    clock.Advance(5);
    return finished.load();
  });
  ASSERT_TRUE(advancer.Finish());
  EXPECT_TRUE(advancer.Get()) << "Advance returned before the due callback finished";
}

}  // namespace
}  // namespace zq::platform
