#pragma once
// The process-wide millisecond clock. Everything in the system that measures time or waits
// for a time-out reads this clock, so a test can replace it with a manual clock and advance
// time without sleeping.
//
// Thread-safe: any thread may read the clock; tests install or remove a manual clock while no
// other test code depends on the previous one.
#include <cstdint>

#include "platform/Export.h"

namespace zq::platform {

// Milliseconds since an arbitrary start (monotonic; steady_clock unless a manual clock is set).
ZQ_EXPORT uint64_t NowMs();
// Microseconds, same origin as NowMs (a manual clock advances it in whole milliseconds).
ZQ_EXPORT uint64_t NowUs();
// The 32-bit millisecond tick count (wraps after 49.7 days), the low half of NowMs().
ZQ_EXPORT uint32_t GetTickCount();
// Sleeps for ms on the current clock: under a manual clock it returns once the clock has been
// advanced by at least ms. Sleep(0) yields.
ZQ_EXPORT void Sleep(uint32_t ms);

// True while a manual clock is installed.
ZQ_EXPORT bool IsManualClock();

// A manual clock for tests. While one exists it replaces the real clock for the whole process:
// timed waits (events, messages, sleeps) and the timer service follow it. Creating it starts at
// the real clock's current value; Advance moves time forward and wakes every timed waiter.
class ZQ_EXPORT ManualClock {
 public:
  ManualClock();
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  // Moves time forward by ms, then waits until the timer service has run every timer that has
  // become due (so a test sees their effects when Advance returns).
  void Advance(uint64_t ms);
  // Sets the tick count's value directly (for wrap-around tests); NowMs follows.
  void SetNowMs(uint64_t nowMs);
  uint64_t NowMs() const;
};

namespace detail {
// Generation counter bumped by every manual-clock change; waiters poll it.
ZQ_EXPORT uint64_t ClockGeneration();
// Threads now blocked in a timed wait on the process clock (the timer thread counts while a
// timer is pending). Tests wait for a waiter to be counted before they advance a manual clock.
ZQ_EXPORT uint32_t TimedWaiterCount();
}  // namespace detail

}  // namespace zq::platform
