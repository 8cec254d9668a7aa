// One-shot time-out timers and the millisecond clock, driven by a manual clock.
#include "driver/TimeOut.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/Clock.h"
#include "platform/Thread.h"
#include "platform/Timer.h"

namespace {

using zq::platform::ManualClock;

// What the timer procedures saw. Written on the timer thread, read by the test.
struct Firings {
  // Record runs on the timer thread while the test reads, so this mutex guards every vector and
  // stopResultInside.
  std::mutex mutex;
  std::vector<uint32_t> ids;
  std::vector<uint32_t> threads;
  std::vector<uintptr_t> users;
  // Stays -1 until StopItself stores what StopTimeOutDetection returned from inside the procedure.
  int stopResultInside = -1;

  // Returns a copy taken under the lock, so the test compares a snapshot rather than a vector the
  // timer thread may still grow.
  std::vector<uint32_t> Ids() {
    std::lock_guard lock(mutex);
    return ids;
  }
};

// The user word is the Firings address given at start, so it comes back here unchanged and is
// recorded next to the id and the running thread.
void Record(uint32_t id, uint32_t /*message*/, uintptr_t user, uintptr_t, uintptr_t) {
  auto* firings = reinterpret_cast<Firings*>(user);
  std::lock_guard lock(firings->mutex);
  firings->ids.push_back(id);
  firings->threads.push_back(zq::platform::CurrentThreadId());
  firings->users.push_back(user);
}

// Stops its own timer before recording; the result is stored only after Record has released the
// mutex, because Record takes the same non-recursive lock.
void StopItself(uint32_t id, uint32_t message, uintptr_t user, uintptr_t a, uintptr_t b) {
  const int stopped = StopTimeOutDetection(id, 100);
  Record(id, message, user, a, b);
  auto* firings = reinterpret_cast<Firings*>(user);
  std::lock_guard lock(firings->mutex);
  firings->stopResultInside = stopped;
}

TEST(TimeOut, ZeroMillisecondsStartsAndStopsNothing) {
  Firings firings;
  uint32_t id = 12345;
  // Taken before the start, so timers pending from other tests do not change the comparison.
  const uint32_t pending = zq::platform::PendingTimerCount();
  // A zero duration returns 1 but writes no id and adds no pending timer.
  EXPECT_EQ(StartTimeOutDetection(0, &Record, &firings, &id), 1);
  EXPECT_EQ(id, 12345u);
  EXPECT_EQ(zq::platform::PendingTimerCount(), pending);
  // With a wait of 0 an id that was never started still gives 1, while a stop with a wait of 50 on
  // a stopped id gives 0 below.
  EXPECT_EQ(StopTimeOutDetection(12345, 0), 1) << "a timer that was never started is not killed";
}

TEST(TimeOut, ATimerFiresOnceOnTheTimerThread) {
  ManualClock clock;
  Firings firings;
  uint32_t id = 0;
  ASSERT_EQ(StartTimeOutDetection(100, &Record, &firings, &id), 1);
  ASSERT_NE(id, 0u);

  // 99 ms leaves the timer one short; the next 1 ms reaches exactly 100, so the due time itself
  // fires it.
  clock.Advance(99);
  EXPECT_TRUE(firings.Ids().empty());
  clock.Advance(1);
  ASSERT_EQ(firings.Ids(), std::vector<uint32_t>{id});
  EXPECT_EQ(firings.threads[0], zq::platform::TimerThreadId());
  EXPECT_NE(firings.threads[0], zq::platform::CurrentThreadId());
  EXPECT_EQ(firings.users[0], reinterpret_cast<uintptr_t>(&firings));

  clock.Advance(1000);
  EXPECT_EQ(firings.Ids().size(), 1u) << "one-shot";
  EXPECT_EQ(StopTimeOutDetection(id, 100), 0) << "a fired timer is no longer pending";
}

TEST(TimeOut, AStoppedTimerNeverFires) {
  ManualClock clock;
  Firings firings;
  uint32_t id = 0;
  ASSERT_EQ(StartTimeOutDetection(50, &Record, &firings, &id), 1);
  clock.Advance(10);
  // Stopped at 10 of 50 ms while still pending, so the stop returns 1.
  EXPECT_EQ(StopTimeOutDetection(id, 50), 1);
  clock.Advance(100);
  EXPECT_TRUE(firings.Ids().empty());
  EXPECT_EQ(StopTimeOutDetection(id, 50), 0);
}

TEST(TimeOut, AStopFromInsideItsOwnProcedureDoesNotWait) {
  ManualClock clock;
  Firings firings;
  uint32_t id = 0;
  ASSERT_EQ(StartTimeOutDetection(100, &StopItself, &firings, &id), 1);
  clock.Advance(100);  // returns only when the procedure has returned
  ASSERT_EQ(firings.Ids(), std::vector<uint32_t>{id});
  std::lock_guard lock(firings.mutex);
  // 0 here means the fired timer no longer counted as pending, and the call came back without
  // waiting for its own procedure.
  EXPECT_EQ(firings.stopResultInside, 0);
}

TEST(TimeOut, AStartThatCannotBeMadeLeavesTheIdAlone) {
  Firings firings;
  uint32_t id = 77;
  // Refusal is switched off again at once so later tests can start timers.
  zq::platform::SetTimerStartRefused(true);
  EXPECT_EQ(StartTimeOutDetection(10, &Record, &firings, &id), 0);
  zq::platform::SetTimerStartRefused(false);
  EXPECT_EQ(id, 77u);
  // A null procedure and a null id output are refused as well, and the id keeps 77.
  EXPECT_EQ(StartTimeOutDetection(10, nullptr, &firings, &id), 0);
  EXPECT_EQ(StartTimeOutDetection(10, &Record, &firings, nullptr), 0);
  EXPECT_EQ(id, 77u);
}

TEST(TimeOut, TimersRunInDueOrderWithTheirOwnIds) {
  ManualClock clock;
  Firings firings;
  uint32_t late = 0, early = 0;
  ASSERT_EQ(StartTimeOutDetection(30, &Record, &firings, &late), 1);
  // Started later but due sooner; one advance of 30 runs both, the earlier due first.
  ASSERT_EQ(StartTimeOutDetection(20, &Record, &firings, &early), 1);
  EXPECT_NE(late, early);
  clock.Advance(30);
  EXPECT_EQ(firings.Ids(), (std::vector<uint32_t>{early, late}));
}

TEST(TimeOut, TheClockFollowsTheProcessClock) {
  ManualClock clock;
  const double start = GetPerformanceCounterTime();
  clock.Advance(250);
  // The counter reads milliseconds of the manual clock: an advance of 250 moves it by exactly
  // 250.0.
  EXPECT_DOUBLE_EQ(GetPerformanceCounterTime() - start, 250.0);
}

}  // namespace
