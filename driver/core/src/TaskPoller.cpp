// The task core's polling thread.
#include "TaskPoller.h"

#include <new>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Thread.h"

namespace {
// kMarginMs is taken off the next wait so the following run starts a little early. kLateWaitMs is
// the wait used after a run that took the whole interval or longer.
constexpr uint32_t kMarginMs = 5;
constexpr uint32_t kLateWaitMs = 100;
}  // namespace

CTaskPoller::CTaskPoller(std::function<void()> work) : m_work(std::move(work)) {}

CTaskPoller::~CTaskPoller() { Stop(zq::platform::kInfinite); }

bool CTaskPoller::Start() {
  if (m_thread) return true;
  try {
    m_stop = std::make_unique<zq::platform::Event>(false, false);
    m_idle = std::make_unique<zq::platform::Event>(true, false);
    m_resume = std::make_unique<zq::platform::Event>(false, false);
    m_thread = std::make_unique<zq::platform::Thread>();
  } catch (const std::bad_alloc&) {
    // Every object already made is released, so Exists stays false and Start can be tried again.
    m_thread.reset();
    m_stop.reset();
    m_idle.reset();
    m_resume.reset();
    return false;
  }
  if (!m_thread->Start([this] { return Run(); }, true, zq::platform::ThreadPriority::Normal, "TaskPolling")) {
    m_thread.reset();
    m_stop.reset();
    m_idle.reset();
    m_resume.reset();
    return false;
  }
  m_threadId.store(m_thread->Id());
  m_thread->Resume();
  return true;
}

void CTaskPoller::Stop(uint32_t timeoutMs) {
  if (!m_thread) return;
  m_stop->Set();
  SetPolling(true);  // a resting thread wakes and sees the stop
  // If the timed join fails, the thread is still inside the work and still uses the events. It is
  // joined with no limit before the events are released.
  if (!m_thread->Join(timeoutMs)) {
    // Still inside the work: wait for it, the thread uses the events and the owner.
    m_thread->Join(zq::platform::kInfinite);
  }
  m_thread.reset();
  m_threadId.store(0);
  m_stop.reset();
  m_idle.reset();
  m_resume.reset();
  // Polling is cleared so that a later Start begins with a resting thread.
  m_on.store(false);
}

void CTaskPoller::SetPolling(bool on) {
  m_on.store(on);
  if (on && m_resume) m_resume->Set();
}

bool CTaskPoller::WaitIdle(uint32_t timeoutMs) {
  if (!m_idle) return true;
  return m_idle->Wait(timeoutMs);
}

uint32_t CTaskPoller::Run() {
  uint32_t waitMs = m_intervalMs.load();
  for (;;) {
    m_idle->Set();
    while (!m_on.load()) m_resume->Wait(zq::platform::kInfinite);  // rest while polling is off
    // The stop event doubles as the sleep between runs: a Set during the wait ends the thread at
    // once, and otherwise the wait times out after waitMs.
    if (m_stop->Wait(waitMs)) return 1;
    m_idle->Reset();
    const uint32_t started = zq::platform::GetTickCount();
    // m_on is checked again because polling may have been turned off during the wait.
    if (m_on.load()) m_work();
    // The unsigned subtraction still gives the right elapsed time when the tick count wraps
    // between the two reads.
    const uint32_t elapsed = zq::platform::GetTickCount() - started;
    const uint32_t interval = m_intervalMs.load();
    // With a 100 ms interval and a 30 ms run the next wait is 100 - 30 - 5 = 65 ms. A 96 ms run
    // gives 96 + 5 > 100, so the wait is 100 ms.
    waitMs = elapsed + kMarginMs > interval ? kLateWaitMs : interval - elapsed - kMarginMs;
  }
}
