// The one-push calibration machine of the balancers.
#include "parts/CalibrationMachine.h"

#include "driver/TimeOut.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"

namespace {
// Messages up to this number are taken off the queue by the wait; later ones belong to others.
constexpr uint32_t kLastPumpedMessage = 1023;
// The permission table of both balancers: one row per operation (in the order of
// BalanceOperation), the columns idle and calibrating. Setters wait for a calibration to end.
constexpr struct {
  BalanceOperation operation;
  bool idle;
  bool calibrating;
} kPermissions[] = {
    {BalanceOperation::kCalibrate, true, false}, {BalanceOperation::kSetMode, true, false},
    {BalanceOperation::kGetMode, true, true},    {BalanceOperation::kSetRegion, true, false},
    {BalanceOperation::kGetRegion, true, true},  {BalanceOperation::kSetValues, true, false},
    {BalanceOperation::kGetValues, true, true},  {BalanceOperation::kAvePixels, true, true},
};

}  // namespace

// Searches the table in a linear pass. An operation missing from the table is refused in both
// states.
bool IsBalanceOperationAllowed(BalanceOperation operation, bool calibrating) {
  for (const auto& row : kPermissions) {
    if (row.operation == operation) return calibrating ? row.calibrating : row.idle;
  }
  return false;
}

CCalibrationMachine::CCalibrationMachine(int32_t acceptCount, tagCAM_ERROR timeoutError)
    : m_acceptCount(acceptCount < 0 ? 0 : acceptCount), m_timeoutError(timeoutError) {}

CCalibrationMachine::~CCalibrationMachine() {
  zq::platform::MutexLock lock(m_mutex);
  StopLocked(lock);
}

bool CCalibrationMachine::IsCalibrating() const {
  zq::platform::MutexLock lock(m_mutex);
  return m_calibrating;
}

void CCalibrationMachine::SetTimeout(uint32_t ms) {
  zq::platform::MutexLock lock(m_mutex);
  m_timeoutMs = ms;
}

uint32_t CCalibrationMachine::Timeout() const {
  zq::platform::MutexLock lock(m_mutex);
  return m_timeoutMs;
}

// Clears every per-request flag under the lock, then starts the timer outside it. If the timer
// cannot start, the request is dropped and the call fails.
tagCAM_ERROR CCalibrationMachine::Start(bool resetEvent) {
  if (resetEvent) m_event.Reset();
  uint32_t ms = 0;
  {
    zq::platform::MutexLock lock(m_mutex);
    m_accepted = false;
    m_remaining = m_acceptCount;
    m_requested = true;
    m_timedOut = false;
    m_outcomeKnown = false;
    m_calibrating = true;
    m_timerRunning = false;
    ms = m_timeoutMs;
  }
  if (ms == 0) return kCAM_NO_ERROR;
  uint32_t id = 0;
  if (StartTimeOutDetection(ms, &CCalibrationMachine::TimeOutProc, this, &id) == 0) {
    zq::platform::MutexLock lock(m_mutex);
    m_calibrating = false;
    m_requested = false;
    return kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER;
  }
  zq::platform::MutexLock lock(m_mutex);
  // The id is kept only if a Stop or timeout has not already ended the request while the timer was
  // starting.
  if (m_calibrating) {
    m_timerId = id;
    m_timerRunning = true;
  }
  return kCAM_NO_ERROR;
}

// Ignored when no request is pending. With a count of 2, the second call marks the request
// accepted.
void CCalibrationMachine::NotifyAcceptance() {
  zq::platform::MutexLock lock(m_mutex);
  if (!m_requested) return;
  if (m_remaining > 0) --m_remaining;
  if (m_remaining == 0) m_accepted = true;
}

// A timeout wins over acceptance, so a request that is both accepted and timed out gets kTimedOut.
CCalibrationMachine::Step CCalibrationMachine::Poll() const {
  zq::platform::MutexLock lock(m_mutex);
  if (!m_calibrating) return Step::kIdle;
  if (m_timedOut) return Step::kTimedOut;
  if (m_requested && m_accepted) return Step::kRun;
  return Step::kNotYet;
}

void CCalibrationMachine::Finish(bool succeeded, tagCAM_ERROR error, tagCAM_ERROR detail) {
  zq::platform::MutexLock lock(m_mutex);
  // The first outcome recorded sticks. After a timeout, the calibration's own result is dropped.
  if (!m_outcomeKnown) {
    m_outcomeKnown = true;
    m_outcomeError = succeeded ? kCAM_NO_ERROR : error;
    m_outcomeDetail = succeeded ? kCAM_NO_DETAIL_ERROR : detail;
  }
  StopLocked(lock);
}

void CCalibrationMachine::Stop() {
  zq::platform::MutexLock lock(m_mutex);
  if (!m_calibrating) return;
  // The event is set only when this call records the outcome, and only after the state is cleared.
  const bool wake = !m_outcomeKnown;
  if (wake) {
    m_outcomeKnown = true;
    m_outcomeError = m_timeoutError;
    m_outcomeDetail = kCAM_NO_DETAIL_ERROR;
  }
  StopLocked(lock);
  if (wake) m_event.Set();
}

// Clears the machine; the timer is cancelled with the lock released, because a cancel waits for a
// running time-out procedure, which takes the lock.
void CCalibrationMachine::StopLocked(zq::platform::MutexLock& lock) {
  if (!m_calibrating) return;
  // The timer data is copied before clearing, so the cancel can run after the lock is released. A
  // cancel time of 0 is passed as 1.
  const bool cancel = m_timerRunning;
  const uint32_t id = m_timerId;
  const uint32_t ms = m_timeoutMs;
  m_calibrating = false;
  m_requested = false;
  m_accepted = false;
  m_timedOut = false;
  m_timerRunning = false;
  if (cancel) {
    lock.Unlock();
    StopTimeOutDetection(id, ms == 0 ? 1 : ms);
    lock.Lock();
  }
}

void CCalibrationMachine::TimeOutProc(uint32_t timerId, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  // The user value is the machine that Start passed to the timer.
  reinterpret_cast<CCalibrationMachine*>(user)->OnTimeOut(timerId);
}

void CCalibrationMachine::OnTimeOut(uint32_t timerId) {
  bool wake = false;
  {
    zq::platform::MutexLock lock(m_mutex);
    // A timer of an earlier calibration that fired late changes nothing.
    if (!m_calibrating || (m_timerRunning && timerId != m_timerId)) return;
    // The next Poll then reports kTimedOut. The event is set only if no outcome was known, and
    // only after the lock is released.
    m_timedOut = true;
    m_timerRunning = false;
    if (!m_outcomeKnown) {
      m_outcomeKnown = true;
      m_outcomeError = m_timeoutError;
      m_outcomeDetail = kCAM_NO_DETAIL_ERROR;
      wake = true;
    }
  }
  if (wake) m_event.Set();
}

// Waits on the event while emptying the thread's queue. Messages numbered above 1023 are kept
// aside; lower ones are removed and dropped. A failed wait, a quit or the event ends the loop.
bool CCalibrationMachine::Wait(tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  namespace pf = zq::platform;
  std::vector<pf::ThreadMessage> setAside;
  pf::Event* events[] = {&m_event};
  bool ended = false;
  bool failed = false;
  bool quit = false;
  while (!ended) {
    // 0 means the event was set, 1 means input is waiting, and anything else means the wait
    // failed.
    const uint32_t result = pf::MsgWaitForAny(events, 1, pf::kInfinite);
    if (result == 0) {
      ended = true;
    } else if (result == 1) {
      pf::ThreadMessage message;
      while (pf::PeekMessage(message, true)) {
        if (message.message > kLastPumpedMessage) setAside.push_back(message);
      }
      // Input with an empty queue is the quit flag.
      bool timedOut = false;
      if (!pf::GetMessageTimed(message, 0, &timedOut)) {
        if (!timedOut) {
          quit = true;
          ended = true;
        }
      } else if (message.message > kLastPumpedMessage) {
        setAside.push_back(message);
      }
    } else {
      failed = true;
      ended = true;
    }
  }
  const uint32_t self = pf::CurrentThreadId();
  // Kept messages go back on this thread's queue in the order they were taken, only after the
  // loop, so the loop never sees them again.
  for (const pf::ThreadMessage& m : setAside) pf::PostThreadMessage(self, m.message, m.wParam, m.lParam);

  tagCAM_ERROR e = kCAM_NO_ERROR;
  tagCAM_ERROR d = kCAM_NO_DETAIL_ERROR;
  // A failed wait reports the timeout error. A quit reports success without reading the outcome.
  // Otherwise the recorded outcome is returned, or success when none was recorded.
  if (failed) {
    e = m_timeoutError;
  } else if (!quit) {
    zq::platform::MutexLock lock(m_mutex);
    if (m_outcomeKnown) {
      e = m_outcomeError;
      d = m_outcomeDetail;
    }
  }
  if (error != nullptr) *error = e;
  if (detail != nullptr) *detail = d;
  return e == kCAM_NO_ERROR;
}
