#pragma once
// One-shot time-out timers and the millisecond clock of the camera and its parts.
//
// A timer runs its procedure once, on the platform's timer thread, with the user value given at
// the start. Callers pass the same length to the start and the stop, so that a length of 0
// starts nothing and stops nothing.
//
// Thread-safe: start and stop from any thread, including from inside the timer's own procedure
// (a stop there returns 0 and does not wait). A stop from another thread while the procedure
// runs waits for it to return, so the procedure must not wait for the stopping thread.
#include <cstdint>

#include "platform/Export.h"

// The timer procedure: (timer id, message (always 0), user value, 0, 0).
using TimeOutProc = void (*)(uint32_t timerId, uint32_t message, uintptr_t user, uintptr_t reserved1,
                             uintptr_t reserved2);

// Starts a one-shot timer of ms milliseconds that calls procedure(id, 0, user, 0, 0). With ms 0
// returns 1 and starts nothing. Returns 0 when the timer cannot be started (also for a null
// procedure or id); otherwise stores the id in *timerId and returns 1.
ZQ_EXPORT int StartTimeOutDetection(uint32_t ms, TimeOutProc procedure, void* user, uint32_t* timerId);
// Cancels the timer. With ms 0 returns 1 and touches nothing. Returns 0 when the timer is no
// longer pending (it fired, is firing, or never existed), else 1.
ZQ_EXPORT int StopTimeOutDetection(uint32_t timerId, uint32_t ms);

// The current time in milliseconds (the process clock, so a test's manual clock moves it).
ZQ_EXPORT double GetPerformanceCounterTime();
