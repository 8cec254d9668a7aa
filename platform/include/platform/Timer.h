#pragma once
// One-shot timers with 1 ms resolution, all run on one timer thread (the multimedia timers the
// system used for time-outs). Deadlines follow the process clock, so a manual clock fires them.
//
// Thread-safe: start and kill from any thread, including from inside a timer callback.
#include <cstdint>
#include <functional>

#include "platform/Export.h"

namespace zq::platform {

using TimerCallback = std::function<void(uint32_t timerId)>;

// Starts a one-shot timer that calls callback on the timer thread after delayMs. Returns its id
// (never 0), or 0 when delayMs is 0 (nothing is started), the callback is empty, or starts are
// being refused.
ZQ_EXPORT uint32_t StartOneShotTimer(uint32_t delayMs, TimerCallback callback);
// Cancels a timer. True when it was still pending (its callback will not run). Safe after the
// timer fired and from inside its own callback (returns false there). Called from another thread
// while the callback runs, it waits for the callback to return, so the caller may then free
// what the callback uses.
ZQ_EXPORT bool KillTimer(uint32_t timerId);
// Test hook: while set, every start is refused (returns 0), as a system out of timers would.
ZQ_EXPORT void SetTimerStartRefused(bool refused);
// The id of the timer thread (0 before the first start).
ZQ_EXPORT uint32_t TimerThreadId();
// Number of timers still pending.
ZQ_EXPORT uint32_t PendingTimerCount();
// Waits (real time, bounded by timeoutMs) until no timer is due and no callback is running.
// The manual clock calls this after every Advance.
ZQ_EXPORT bool SettleDueTimers(uint32_t timeoutMs = 5000);

}  // namespace zq::platform
