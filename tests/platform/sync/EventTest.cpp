/*
 * Tests of Event in its auto-reset and manual-reset kinds, Pulse, WaitForAny and WaitForAll over
 * arrays of events, and events shared by name. Timed tests install a ManualClock, start each
 * waiter through AsyncCall, wait until TimedWaitersReach counts it as blocked, and only then set,
 * pulse or advance, so the outcome follows the order the test chooses and not thread scheduling.
 * BriefPause followed by Done checks that a waiter has not finished, and Finish then Get collect
 * its result.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "SyncTestSupport.h"
#include "platform/Clock.h"

namespace zq::platform {
namespace {

using test::AsyncCall;

// Long enough never to pass unless a test advances the manual clock that far; finite so the
// waiter is counted as a timed waiter and the test knows it is blocked.
constexpr uint32_t kLongWaitMs = 1'000'000;

TEST(SyncEvent, ResetKindDecidesWhetherAWaitConsumesTheSignal) {
  struct Case {
    bool manualReset;
    bool initiallySignaled;
    bool firstWait;
    bool secondWait;
  };
  // An auto-reset event that starts signalled answers true once and then false, because the first
  // wait consumes the signal; a manual-reset one answers true to both waits.
  for (const Case& c : {Case{false, false, false, false}, Case{false, true, true, false},
                        Case{true, false, false, false}, Case{true, true, true, true}}) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manualReset << " initial " << c.initiallySignaled);
    Event event(c.manualReset, c.initiallySignaled);
    EXPECT_EQ(event.IsManualReset(), c.manualReset);
    EXPECT_EQ(event.Wait(0), c.firstWait);
    EXPECT_EQ(event.Wait(0), c.secondWait);
  }
}

TEST(SyncEvent, SetAndResetChangeTheStateOfBothKinds) {
  for (bool manual : {false, true}) {
    Event event(manual, false);
    event.Set();
    event.Set();  // setting twice is still one signal
    EXPECT_TRUE(event.IsSignaled());
    event.Reset();
    EXPECT_FALSE(event.IsSignaled());
    EXPECT_FALSE(event.Wait(0));
  }
}

TEST(SyncEvent, SetReleasesABlockedWaiter) {
  Event event(false, false);
  // No manual clock here: Set may come before or after the waiter blocks, and either way the wait
  // must return true.
  AsyncCall<bool> waiter([&] { return event.Wait(kInfinite); });
  event.Set();
  ASSERT_TRUE(waiter.Finish());
  EXPECT_TRUE(waiter.Get());
  EXPECT_FALSE(event.IsSignaled()) << "the waiter consumes an auto-reset signal";
}

TEST(SyncEvent, WaitTimesOutExactlyWhenTheClockReachesItsDeadline) {
  ManualClock clock;
  Event event(false, false);
  AsyncCall<bool> waiter([&] { return event.Wait(100); });
  ASSERT_TRUE(test::TimedWaitersReach(1));
  // At 99 of 100 ms the wait must still be pending.
  clock.Advance(99);
  test::BriefPause();
  EXPECT_FALSE(waiter.Done()) << "timed out before its deadline";
  clock.Advance(1);
  ASSERT_TRUE(waiter.Finish());
  EXPECT_FALSE(waiter.Get());
}

TEST(SyncEvent, ASignalJustBeforeTheDeadlineWins) {
  ManualClock clock;
  Event event(false, false);
  AsyncCall<bool> waiter([&] { return event.Wait(100); });
  ASSERT_TRUE(test::TimedWaitersReach(1));
  clock.Advance(99);
  // A Set at 99 ms, still before the deadline, must make the wait return true rather than time
  // out.
  event.Set();
  ASSERT_TRUE(waiter.Finish());
  EXPECT_TRUE(waiter.Get());
}

TEST(SyncEvent, AutoResetSetReleasesOneWaiterAtATime) {
  ManualClock clock;
  Event event(false, false);
  AsyncCall<bool> first([&] { return event.Wait(kLongWaitMs); });
  AsyncCall<bool> second([&] { return event.Wait(kLongWaitMs); });
  ASSERT_TRUE(test::TimedWaitersReach(2));

  event.Set();
  // Wait until one waiter is out, then pause so a second wrongly released waiter would have time
  // to finish too.
  ASSERT_TRUE(test::Eventually([&] { return first.Done() || second.Done(); }));
  test::BriefPause();
  EXPECT_NE(first.Done(), second.Done()) << "one Set released both waiters";
  EXPECT_FALSE(event.IsSignaled());

  // The second Set releases the waiter that is still blocked.
  event.Set();
  ASSERT_TRUE(first.Finish());
  ASSERT_TRUE(second.Finish());
  EXPECT_TRUE(first.Get());
  EXPECT_TRUE(second.Get());
}

TEST(SyncEvent, ManualResetSetReleasesEveryWaiterAndStaysSignaled) {
  ManualClock clock;
  Event event(true, false);
  std::vector<std::unique_ptr<AsyncCall<bool>>> waiters;
  for (int i = 0; i < 4; ++i) {
    // Each AsyncCall is held by unique_ptr, so growing the vector never moves a call that is
    // already running.
    waiters.push_back(std::make_unique<AsyncCall<bool>>([&] { return event.Wait(kLongWaitMs); }));
  }
  ASSERT_TRUE(test::TimedWaitersReach(4));
  event.Set();
  for (auto& waiter : waiters) {
    ASSERT_TRUE(waiter->Finish());
    EXPECT_TRUE(waiter->Get());
  }
  EXPECT_TRUE(event.IsSignaled());
}

TEST(SyncEvent, PulseReleasesTheWaitersOfTheMomentAndLeavesTheEventClear) {
  struct Case {
    bool manualReset;
    int released;  // of two blocked waiters
  };
  // A pulse on an auto-reset event releases one of the two blocked waiters; on a manual-reset
  // event it releases both.
  for (const Case& c : {Case{false, 1}, Case{true, 2}}) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manualReset);
    ManualClock clock;
    Event event(c.manualReset, false);
    AsyncCall<bool> first([&] { return event.Wait(kLongWaitMs); });
    AsyncCall<bool> second([&] { return event.Wait(kLongWaitMs); });
    ASSERT_TRUE(test::TimedWaitersReach(2));

    event.Pulse();
    EXPECT_FALSE(event.IsSignaled());
    ASSERT_TRUE(test::Eventually([&] { return int{first.Done()} + int{second.Done()} >= c.released; }));
    test::BriefPause();
    EXPECT_EQ(int{first.Done()} + int{second.Done()}, c.released);

    clock.Advance(kLongWaitMs);  // whoever was not released times out
    ASSERT_TRUE(first.Finish());
    ASSERT_TRUE(second.Finish());
    // Released waiters return true and timed-out ones return false, so the sum of the results
    // equals the number released.
    EXPECT_EQ(int{first.Get()} + int{second.Get()}, c.released);
  }
}

TEST(SyncEvent, PulseWithoutWaitersIsLost) {
  for (bool manual : {false, true}) {
    Event event(manual, false);
    // A pulse with nobody waiting leaves nothing behind for a later wait to find.
    event.Pulse();
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Pulse();
    EXPECT_FALSE(event.IsSignaled()) << "pulse leaves a signalled event clear";
  }
}

TEST(SyncWaitForAny, ReturnsTheLowestSignaledIndexAndConsumesOnlyIt) {
  Event a(false, false), b(false, true), c(true, true), d(false, true);
  Event* events[] = {&a, &b, &c, &d};

  // a is clear and b is an auto-reset event that is signalled, so index 1 answers and b alone is
  // consumed.
  EXPECT_EQ(WaitForAny(events, 4, 0), 1u);
  EXPECT_FALSE(b.IsSignaled());
  EXPECT_TRUE(c.IsSignaled());
  EXPECT_TRUE(d.IsSignaled()) << "a later signalled event must not be consumed";

  // c is manual-reset, so it answers 2 and stays signalled; only after c.Reset can the next call
  // reach d at index 3.
  EXPECT_EQ(WaitForAny(events, 4, 0), 2u);
  EXPECT_TRUE(c.IsSignaled()) << "manual reset is not consumed";
  c.Reset();
  EXPECT_EQ(WaitForAny(events, 4, 0), 3u);
  EXPECT_FALSE(d.IsSignaled());
  EXPECT_EQ(WaitForAny(events, 4, 0), kWaitTimeout);
}

TEST(SyncWaitForAny, RejectsBadArguments) {
  std::vector<std::unique_ptr<Event>> owned;
  std::vector<Event*> many;
  // The loop runs to <=, which makes kMaxWaitObjects + 1 events so the "too many" case can be
  // built.
  for (uint32_t i = 0; i <= kMaxWaitObjects; ++i) {
    owned.push_back(std::make_unique<Event>(true, true));
    many.push_back(owned.back().get());
  }
  Event* withNull[] = {many[0], nullptr};
  struct Case {
    const char* what;
    Event* const* events;
    uint32_t count;
  };
  // Each case, whether an empty count, one event over the limit, a null entry or a null array,
  // must fail with kWaitFailed in both calls.
  for (const Case& c : {Case{"no events", many.data(), 0}, Case{"too many", many.data(), kMaxWaitObjects + 1},
                        Case{"null entry", withNull, 2}, Case{"null array", nullptr, 1}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WaitForAny(c.events, c.count, 0), kWaitFailed);
    EXPECT_EQ(WaitForAll(c.events, c.count, 0), kWaitFailed);
  }
  // Exactly kMaxWaitObjects events are accepted; all of them are manual-reset and signalled, so
  // both calls return 0.
  EXPECT_EQ(WaitForAny(many.data(), kMaxWaitObjects, 0), 0u);
  EXPECT_EQ(WaitForAll(many.data(), kMaxWaitObjects, 0), 0u);
}

TEST(SyncWaitForAny, ABlockedWaitReturnsTheIndexThatWasSet) {
  Event a(false, false), b(false, false), c(false, false);
  Event* events[] = {&a, &b, &c};
  AsyncCall<uint32_t> waiter([&] { return WaitForAny(events, 3, kInfinite); });
  // The waiter may or may not be blocked yet; either way it must answer index 2 and consume c.
  c.Set();
  ASSERT_TRUE(waiter.Finish());
  EXPECT_EQ(waiter.Get(), 2u);
  EXPECT_FALSE(c.IsSignaled());
}

TEST(SyncWaitForAny, TimesOutOnTheManualClock) {
  ManualClock clock;
  Event a(false, false), b(true, false);
  Event* events[] = {&a, &b};
  AsyncCall<uint32_t> waiter([&] { return WaitForAny(events, 2, 30); });
  ASSERT_TRUE(test::TimedWaitersReach(1));
  clock.Advance(30);
  ASSERT_TRUE(waiter.Finish());
  EXPECT_EQ(waiter.Get(), kWaitTimeout);
}

TEST(SyncWaitForAny, TheSameEventTwiceAnswersWithItsFirstIndex) {
  Event a(false, false), b(false, false);
  // b appears at index 1 and again at index 2.
  Event* events[] = {&a, &b, &b};
  AsyncCall<uint32_t> waiter([&] { return WaitForAny(events, 3, kInfinite); });
  b.Set();
  ASSERT_TRUE(waiter.Finish());
  EXPECT_EQ(waiter.Get(), 1u);
}

TEST(SyncWaitForAll, WaitsForEveryEventThenConsumesTheAutoResetOnes) {
  ManualClock clock;
  Event autoReset(false, false), manualReset(true, false);
  Event* events[] = {&autoReset, &manualReset};
  AsyncCall<uint32_t> waiter([&] { return WaitForAll(events, 2, kLongWaitMs); });
  ASSERT_TRUE(test::TimedWaitersReach(1));

  // Only one of the two events is set, so the wait-all cannot finish and must not take that
  // signal.
  autoReset.Set();
  test::BriefPause();
  EXPECT_FALSE(waiter.Done());
  EXPECT_TRUE(autoReset.IsSignaled()) << "a wait-all that cannot finish must leave the signal";

  manualReset.Set();
  ASSERT_TRUE(waiter.Finish());
  EXPECT_EQ(waiter.Get(), 0u);
  // On success the auto-reset signal is consumed and the manual-reset one is kept.
  EXPECT_FALSE(autoReset.IsSignaled());
  EXPECT_TRUE(manualReset.IsSignaled());
}

TEST(SyncWaitForAll, TimesOutWhenOnlySomeAreSignaled) {
  ManualClock clock;
  Event a(false, true), b(false, false);
  Event* events[] = {&a, &b};
  // With a zero timeout the call checks the events once and returns at once.
  EXPECT_EQ(WaitForAll(events, 2, 0), kWaitTimeout);
  AsyncCall<uint32_t> waiter([&] { return WaitForAll(events, 2, 40); });
  ASSERT_TRUE(test::TimedWaitersReach(1));
  clock.Advance(40);
  ASSERT_TRUE(waiter.Finish());
  EXPECT_EQ(waiter.Get(), kWaitTimeout);
  EXPECT_TRUE(a.IsSignaled()) << "a timed-out wait-all consumes nothing";
}

TEST(SyncWaitForAll, ASignalAWaitAllCannotUseGoesToAWaitAny) {
  ManualClock clock;
  Event shared(false, false), never(false, false);
  Event* all[] = {&shared, &never};
  AsyncCall<uint32_t> waitAll([&] { return WaitForAll(all, 2, kLongWaitMs); });
  ASSERT_TRUE(test::TimedWaitersReach(1));
  // The wait-any starts only once the wait-all is counted as blocked, so both are blocked on
  // shared when it is set.
  AsyncCall<bool> waitAny([&] { return shared.Wait(kLongWaitMs); });
  ASSERT_TRUE(test::TimedWaitersReach(2));

  // never stays clear, so the wait-all cannot use this signal; the blocked wait-any must take it
  // instead.
  shared.Set();
  ASSERT_TRUE(waitAny.Finish());
  EXPECT_TRUE(waitAny.Get());
  clock.Advance(kLongWaitMs);
  ASSERT_TRUE(waitAll.Finish());
  EXPECT_EQ(waitAll.Get(), kWaitTimeout);
}

TEST(SyncEvent, PingPongLosesNoWakeUps) {
  // Two threads hand a token back and forth through two auto-reset events; a lost wake-up hangs.
  constexpr int kRounds = 2000;
  Event ping(false, false), pong(false, false);
  std::thread partner([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE(ping.Wait(kInfinite));
      pong.Set();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ping.Set();
    ASSERT_TRUE(pong.Wait(kInfinite));
  }
  partner.join();
}

TEST(SyncEvent, ManySettersAndWaitersOverSeveralEvents) {
  // Every Set of an auto-reset event is consumed by exactly one wait-any, as long as a setter
  // only sets an event again once its previous signal was taken.
  constexpr int kPerSetter = 500;
  constexpr int kEvents = 3;
  // taken[s] tells setter s that its last signal was consumed.
  std::array<Event, kEvents> events{Event(false, false), Event(false, false), Event(false, false)};
  std::array<Event, kEvents> taken{Event(false, false), Event(false, false), Event(false, false)};
  Event* waited[] = {&events[0], &events[1], &events[2]};
  std::atomic<int> received{0};

  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&] {
      // Each WaitForAny has a 20 ms timeout on the real clock, so a waiter rechecks the count and
      // leaves once all signals have been received instead of blocking forever.
      while (received.load() < kPerSetter * kEvents) {
        const uint32_t index = WaitForAny(waited, kEvents, 20);
        if (index < kEvents) {
          received.fetch_add(1);
          // Without this handshake a setter could set an event again before its previous signal
          // was taken, two sets would merge into one signal, and the final count would fall short.
          taken[index].Set();
        }
      }
    });
  }
  for (int s = 0; s < kEvents; ++s) {
    threads.emplace_back([&, s] {
      for (int i = 0; i < kPerSetter; ++i) {
        events[s].Set();
        ASSERT_TRUE(taken[s].Wait(kInfinite));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // 500 sets from each of the three setters must give 1500 waits in all.
  EXPECT_EQ(received.load(), kPerSetter * kEvents);
}

TEST(SyncNamedEvent, OpensOfOneNameShareOneEvent) {
  bool existed = true;
  // existed is set to true beforehand so the test sees the call set it to false on a first open.
  auto first = OpenNamedEvent("sync-test-shared", true, false, &existed);
  EXPECT_FALSE(existed);
  // This open asks for an auto-reset event that starts signalled, yet it gets back the first event
  // unchanged.
  auto again = OpenNamedEvent("sync-test-shared", false, true, &existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(first.get(), again.get());
  EXPECT_TRUE(again->IsManualReset()) << "a later open keeps the first open's kind";
  EXPECT_FALSE(again->IsSignaled());

  auto other = OpenNamedEvent("sync-test-other", false, false, &existed);
  EXPECT_FALSE(existed);
  EXPECT_NE(other.get(), first.get());

  // An empty name makes a new unnamed event on each open, so two such opens never share one event.
  auto unnamed1 = OpenNamedEvent("", false, false, &existed);
  EXPECT_FALSE(existed);
  EXPECT_NE(unnamed1.get(), OpenNamedEvent("", false, false).get());
}

TEST(SyncNamedEvent, ANameIsFreeAgainOnceNobodyHoldsIt) {
  bool existed = true;
  // The event is opened and released at once; with no holder left, the next open creates a fresh
  // event of the kind it asks for.
  OpenNamedEvent("sync-test-transient", false, true, &existed).reset();
  auto reopened = OpenNamedEvent("sync-test-transient", true, false, &existed);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(reopened->IsManualReset());
}

}  // namespace
}  // namespace zq::platform
