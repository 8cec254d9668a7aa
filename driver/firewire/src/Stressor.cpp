// CStressor (see Stressor.h).
#include "firewire/Stressor.h"

#include <algorithm>

#include "platform/Ini.h"

namespace {
constexpr const char* kSection1394 = "1394";
constexpr const char* kKeyStressLevel = "StressLevel";
}  // namespace

CStressor::CStressor() = default;

CStressor::~CStressor() { Stop(); }

BOOL CStressor::Start(const char* iniPath) {
  if (iniPath == nullptr) return FALSE;
  Stop();
  m_stopEvent = std::make_unique<zq::platform::Event>(true, false);
  m_stressEvent = std::make_unique<zq::platform::Event>(true, false);
  // The INI value is clamped, so a negative or missing level starts no threads and a large one
  // starts kMaxThreads.
  const int32_t level = std::clamp(zq::platform::ReadIniInt(iniPath, kSection1394, kKeyStressLevel, 0), 0, kMaxThreads);
  zq::platform::Event* events[2] = {m_stopEvent.get(), m_stressEvent.get()};
  for (int32_t i = 0; i < level; ++i) {
    auto thread = std::make_unique<zq::platform::Thread>();
    // Each thread captures raw event pointers; Stop joins the threads before freeing the events.
    const bool started = thread->Start(
        [stop = events[0], stress = events[1]]() -> uint32_t {
          zq::platform::Event* pair[2] = {stop, stress};
          // A result of 0 means the stop event fired. Any other result loops again, so while the
          // stress event stays set the thread spins at idle priority.
          while (zq::platform::WaitForAny(pair, 2, zq::platform::kInfinite) != 0) {
          }
          return 0;
        },
        false, zq::platform::ThreadPriority::Idle, "stress");
    // A failed start stops creating more threads, but Start still returns TRUE with the ones
    // already running.
    if (!started) break;
    m_threads[m_threadCount++] = std::move(thread);
  }
  return TRUE;
}

void CStressor::SetStress() {
  if (m_stressEvent) m_stressEvent->Set();
}

void CStressor::ClearStress() {
  if (m_stressEvent) m_stressEvent->Reset();
}

bool CStressor::IsStressed() const { return m_stressEvent && m_stressEvent->IsSignaled(); }

// The order matters: stop is signalled, every thread is joined, and only then are the events
// freed. This is also harmless before any Start.
void CStressor::Stop() {
  if (m_threadCount != 0) {
    m_stopEvent->Set();
    for (int32_t i = 0; i < m_threadCount; ++i) {
      m_threads[i]->Join();
      m_threads[i].reset();
    }
  }
  m_threadCount = 0;
  m_stopEvent.reset();
  m_stressEvent.reset();
}
