#pragma once
// The one-push calibration machine that the white and black balancers share: a request that waits
// for the given number of live-view starts or continuations, a one-shot time-out, the calibration
// event that the owning camera signals when a calibration ends, and the message-pumping wait of a
// synchronous calibration.
//
// A synchronous caller gets the calibration's own outcome: success, the evaluation's error, the
// time-out error when the time-out expires (the waiter wakes at once, without waiting for the next
// frame), or the time-out error when the calibration is stopped before it ran (live view stopped).
//
// Threads: Start and Wait on application threads, NotifyAcceptance and Stop on application
// threads (live-view start, continue, stop) and on the timer thread (live-view time-out), Poll
// and Finish on the task thread, the time-out procedure on the timer thread. One internal mutex
// guards the state; it is never held while waiting or while calling the timer service.
#include <cstdint>
#include <mutex>
#include <vector>

#include "driver/CamError.h"
#include "platform/Event.h"
#include "platform/Export.h"
#include "platform/ThreadSafety.h"

// The operations of the balancers that the permission table rules (both balancers share it).
enum class BalanceOperation {
  kCalibrate,
  kSetMode,
  kGetMode,
  kSetRegion,
  kGetRegion,
  kSetValues,
  kGetValues,
  kAvePixels
};
// Whether the operation is allowed while idle (calibrating false) or calibrating.
ZQ_EXPORT bool IsBalanceOperationAllowed(BalanceOperation operation, bool calibrating);

class ZQ_EXPORT CCalibrationMachine {
 public:
  // acceptCount: live-view starts or continuations a request waits for. timeoutError: the code
  // of an expired calibration (48 white, 54 black).
  CCalibrationMachine(int32_t acceptCount, tagCAM_ERROR timeoutError);
  ~CCalibrationMachine();
  CCalibrationMachine(const CCalibrationMachine&) = delete;
  CCalibrationMachine& operator=(const CCalibrationMachine&) = delete;

  // The event the camera signals when a calibration ends (auto reset, initially unsignalled).
  zq::platform::Event& Event() { return m_event; }

  bool IsCalibrating() const;
  void SetTimeout(uint32_t ms);
  uint32_t Timeout() const;
  int32_t AcceptCount() const { return m_acceptCount; }

  // Requests a calibration (idle only: the caller checks the state first). resetEvent: a
  // synchronous caller resets the event before the start. kCAM_NO_ERROR, or 9 when the time-out
  // timer cannot be started (the machine stays idle).
  tagCAM_ERROR Start(bool resetEvent);
  // One live-view start or continuation.
  void NotifyAcceptance();

  enum class Step { kIdle, kNotYet, kTimedOut, kRun };
  // What the current live frame does with the calibration.
  Step Poll() const;
  // The end of a calibration run on a frame (or of its time-out): records the outcome for a
  // synchronous waiter, then stops the machine.
  void Finish(bool succeeded, tagCAM_ERROR error, tagCAM_ERROR detail);
  // Ends a running calibration (live view stopped): a waiter wakes with the time-out error.
  void Stop();

  // The message-pumping wait of a synchronous calibration: returns when the event is signalled or
  // a quit is posted to the caller's queue. Queued messages numbered 0 to 1023 are taken and
  // dropped (this platform has no windows to dispatch them to); higher ones are set aside and
  // posted back, in order, when the wait ends. true with the outcome's error pair; a failed wait
  // gives false with the time-out error.
  bool Wait(tagCAM_ERROR* error, tagCAM_ERROR* detail);

 private:
  static void TimeOutProc(uint32_t timerId, uint32_t message, uintptr_t user, uintptr_t, uintptr_t);
  void OnTimeOut(uint32_t timerId);
  // The analysis cannot follow the lock handed in (it releases and retakes it): unchecked inside,
  // while its callers are still checked for holding m_mutex.
  void StopLocked(zq::platform::MutexLock& lock) ZQ_REQUIRES(m_mutex) ZQ_NO_THREAD_SAFETY_ANALYSIS;

  zq::platform::Event m_event{false, false};
  const int32_t m_acceptCount;
  const tagCAM_ERROR m_timeoutError;

  mutable zq::platform::Mutex m_mutex;
  bool m_calibrating ZQ_GUARDED_BY(m_mutex) = false;
  bool m_requested ZQ_GUARDED_BY(m_mutex) = false;
  bool m_accepted ZQ_GUARDED_BY(m_mutex) = false;
  bool m_timedOut ZQ_GUARDED_BY(m_mutex) = false;
  int32_t m_remaining ZQ_GUARDED_BY(m_mutex) = 0;
  uint32_t m_timeoutMs ZQ_GUARDED_BY(m_mutex) = 0;
  uint32_t m_timerId ZQ_GUARDED_BY(m_mutex) = 0;
  bool m_timerRunning ZQ_GUARDED_BY(m_mutex) = false;
  // The outcome of the current calibration, once known.
  bool m_outcomeKnown ZQ_GUARDED_BY(m_mutex) = false;
  tagCAM_ERROR m_outcomeError ZQ_GUARDED_BY(m_mutex) = kCAM_NO_ERROR;
  tagCAM_ERROR m_outcomeDetail ZQ_GUARDED_BY(m_mutex) = kCAM_NO_DETAIL_ERROR;
};
