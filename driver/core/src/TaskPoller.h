#pragma once
// The task core's optional polling thread: while polling is on it runs the work every interval
// (less the time the work took, less 5 ms; 100 ms when the work took longer). While polling is
// off it rests. An idle event is set whenever no work runs.
//
// Threads: Start / Stop from the owner's controlling thread; the rest from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace zq::platform {
class Event;
class Thread;
}  // namespace zq::platform

class CTaskPoller {
 public:
  static constexpr uint32_t kDefaultIntervalMs = 100;

  explicit CTaskPoller(std::function<void()> work);
  ~CTaskPoller();
  CTaskPoller(const CTaskPoller&) = delete;
  CTaskPoller& operator=(const CTaskPoller&) = delete;

  // Makes the events and starts the thread (polling stays as it is); false when it cannot.
  bool Start();
  // Ends the thread (waiting up to timeoutMs) and closes the events; polling is off afterwards.
  void Stop(uint32_t timeoutMs);
  bool Exists() const { return m_thread != nullptr; }
  uint32_t ThreadId() const { return m_threadId.load(); }

  void SetInterval(uint32_t ms) { m_intervalMs.store(ms); }
  uint32_t Interval() const { return m_intervalMs.load(); }
  // Polling on resumes a resting thread.
  void SetPolling(bool on);
  // Waits up to timeoutMs until no work runs; false on time-out.
  bool WaitIdle(uint32_t timeoutMs);

 private:
  uint32_t Run();

  std::function<void()> m_work;
  std::atomic<uint32_t> m_intervalMs{kDefaultIntervalMs};
  std::atomic<bool> m_on{false};
  std::atomic<uint32_t> m_threadId{0};
  std::unique_ptr<zq::platform::Event> m_stop;    // auto-reset
  std::unique_ptr<zq::platform::Event> m_idle;    // manual reset
  std::unique_ptr<zq::platform::Event> m_resume;  // auto-reset: wakes a resting thread
  std::unique_ptr<zq::platform::Thread> m_thread;
};
