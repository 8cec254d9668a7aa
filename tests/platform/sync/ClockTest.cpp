/*
 * Tests of the platform clock: the real clock's NowMs and NowUs, the 32-bit tick count cut from
 * NowMs, and ManualClock, which while it lives stands in for the time every reader and every timed
 * Sleep sees. Threaded tests start a sleeper through AsyncCall, wait until TimedWaitersReach
 * counts it as blocked, and only then advance the manual clock, so an advance never lands before
 * the wait it is meant to end.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SyncTestSupport.h"

namespace zq::platform {
namespace {

using test::AsyncCall;

TEST(SyncClock, RealClockIsMonotonicAndUsAgreesWithMs) {
  EXPECT_FALSE(IsManualClock());
  const uint64_t firstMs = NowMs();
  const uint64_t us = NowUs();
  // NowUs is read between the two NowMs reads, so on a monotonic clock us / 1000 must fall between
  // firstMs and secondMs.
  const uint64_t secondMs = NowMs();
  EXPECT_LE(firstMs, us / 1000);
  EXPECT_LE(us / 1000, secondMs);
}

TEST(SyncClock, TickCountIsTheLowHalfOfNowMs) {
  ManualClock clock;
  // 0xFFFFFFFF is the top of the 32-bit tick count; 0x1'0000'0005 must give a tick count of 5,
  // because only the low 32 bits are kept.
  for (uint64_t value : {uint64_t{0}, uint64_t{0xFFFFFFFF}, uint64_t{0x1'0000'0005}, uint64_t{123'456'789'012}}) {
    clock.SetNowMs(value);
    EXPECT_EQ(NowMs(), value);
    EXPECT_EQ(NowUs(), value * 1000);
    EXPECT_EQ(GetTickCount(), static_cast<uint32_t>(value));
  }
}

TEST(SyncClock, TickCountWrapsWhenAdvancedPastItsTop) {
  ManualClock clock;
  // 0xFFFFFFFA plus 10 is 0x1'0000'0004: NowMs carries into bit 32, and the tick count wraps to 4.
  clock.SetNowMs(0xFFFFFFFFull - 5);
  clock.Advance(10);
  EXPECT_EQ(GetTickCount(), 4u);
  EXPECT_EQ(NowMs(), 0x1'0000'0004ull);
}

TEST(SyncClock, ManualClockStartsAtRealTimeAndStandsStill) {
  const uint64_t before = NowMs();
  {
    ManualClock clock;
    EXPECT_TRUE(IsManualClock());
    const uint64_t start = clock.NowMs();
    EXPECT_GE(start, before);
    // A manual clock starts from the real time at its creation, checked within a one-minute
    // margin.
    EXPECT_LE(start, before + 60'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_EQ(NowMs(), start);

    // Each Advance must raise the clock generation.
    const uint64_t generation = detail::ClockGeneration();
    clock.Advance(250);
    EXPECT_EQ(NowMs(), start + 250);
    EXPECT_EQ(clock.NowMs(), start + 250);
    EXPECT_GT(detail::ClockGeneration(), generation);
  }
  EXPECT_FALSE(IsManualClock());
}

TEST(SyncClock, RemovingAManualClockThatRanAheadKeepsTimeMonotonic) {
  uint64_t ahead = 0;
  {
    ManualClock clock;
    clock.Advance(3'600'000);
    ahead = NowMs();
  }
  // Once the clock is removed, neither NowMs nor NowUs may fall back below the hour the manual
  // clock ran ahead.
  EXPECT_GE(NowMs(), ahead);
  EXPECT_GE(NowUs() / 1000, ahead);
}

TEST(SyncClock, SleepFollowsTheManualClock) {
  ManualClock clock;
  AsyncCall<bool> sleeper([] {
    Sleep(50);
    return true;
  });
  ASSERT_TRUE(test::TimedWaitersReach(1));
  // At 49 of 50 ms the sleeper must still be blocked; BriefPause gives it time to wake early if it
  // would.
  clock.Advance(49);
  test::BriefPause();
  EXPECT_FALSE(sleeper.Done()) << "woke before the clock reached its deadline";
  clock.Advance(1);
  EXPECT_TRUE(sleeper.Finish());
}

TEST(SyncClock, SleepZeroOnlyYieldsEvenUnderAManualClock) {
  ManualClock clock;
  Sleep(0);  // would hang if it waited for the clock
  SUCCEED();
}

TEST(SyncClock, SleepOnTheRealClockLastsAtLeastItsDuration) {
  const auto start = std::chrono::steady_clock::now();
  // Under the real clock Sleep must last at least its duration, measured here against
  // steady_clock.
  Sleep(3);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3));
}

TEST(SyncClock, AdvanceWakesEveryTimedWaiter) {
  ManualClock clock;
  AsyncCall<bool> shortSleep([] {
    Sleep(10);
    return true;
  });
  AsyncCall<bool> longSleep([] {
    Sleep(1000);
    return true;
  });
  // Both sleepers must be blocked before the one advance, so a single Advance to 1000 ms ends the
  // 10 ms and the 1000 ms sleep alike.
  ASSERT_TRUE(test::TimedWaitersReach(2));
  clock.Advance(1000);
  EXPECT_TRUE(shortSleep.Finish());
  EXPECT_TRUE(longSleep.Finish());
}

TEST(SyncClock, InstallingAManualClockTakesOverARealTimeWait) {
  // A long real-time wait must switch to the manual clock once one is installed.
  AsyncCall<bool> sleeper([] {
    // The sleep starts on the real clock; no manual clock exists yet.
    Sleep(600'000);
    return true;
  });
  ASSERT_TRUE(test::TimedWaitersReach(1));
  ManualClock clock;
  clock.Advance(600'000);
  EXPECT_TRUE(sleeper.Finish());
}

}  // namespace
}  // namespace zq::platform
