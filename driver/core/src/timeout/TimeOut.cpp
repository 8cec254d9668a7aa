/*
 * Wraps the platform one-shot timer and microsecond clock in a C-style time-out interface, where
 * zero milliseconds means no time-out at all.
 */
#include "driver/TimeOut.h"

#include "platform/Clock.h"
#include "platform/Timer.h"

int StartTimeOutDetection(uint32_t ms, TimeOutProc procedure, void* user, uint32_t* timerId) {
  // Zero means no detection: success without starting a timer or writing the id.
  if (ms == 0) return 1;
  if (procedure == nullptr || timerId == nullptr) return 0;
  const uintptr_t userValue = reinterpret_cast<uintptr_t>(user);
  const uint32_t id = zq::platform::StartOneShotTimer(
      ms, [procedure, userValue](uint32_t firedId) { procedure(firedId, 0, userValue, 0, 0); });
  // Timer id 0 means it did not start; the caller's id stays untouched.
  if (id == 0) return 0;
  *timerId = id;
  return 1;
}

int StopTimeOutDetection(uint32_t timerId, uint32_t ms) {
  // With zero milliseconds no timer was started, so nothing is killed.
  if (ms == 0) return 1;
  return zq::platform::KillTimer(timerId) ? 1 : 0;
}

// Milliseconds with a fraction: 2500 us gives 2.5.
double GetPerformanceCounterTime() { return static_cast<double>(zq::platform::NowUs()) / 1000.0; }
