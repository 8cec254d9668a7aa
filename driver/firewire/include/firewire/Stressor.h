#pragma once
// CStressor: idle-priority threads that spin while a FireWire camera transfers images, so the
// machine stays busy in the background. Key "StressLevel" of section "1394" gives the count
// (0 to 10; none by default). Each thread waits on {stop, stress}: while the stress event is set
// it spins, the stop event ends it.
//
// Threads: Start, Stop and the destructor on the owning camera's thread; SetStress and
// ClearStress from any thread (the camera's application and transfer threads).
#include <cstdint>
#include <memory>

#include "platform/Event.h"
#include "platform/Export.h"
#include "platform/Thread.h"
#include "platform/Types.h"

class ZQ_EXPORT CStressor {
 public:
  static constexpr int32_t kMaxThreads = 10;

  CStressor();
  virtual ~CStressor();
  CStressor(const CStressor&) = delete;
  CStressor& operator=(const CStressor&) = delete;

  // FALSE for a null path; otherwise creates the events and starts the configured threads.
  BOOL Start(const char* iniPath);
  void SetStress();
  void ClearStress();
  // Ends the threads and closes the events.
  void Stop();

  int32_t ThreadCount() const { return m_threadCount; }
  bool IsStressed() const;

 private:
  std::unique_ptr<zq::platform::Event> m_stopEvent;
  std::unique_ptr<zq::platform::Event> m_stressEvent;
  std::unique_ptr<zq::platform::Thread> m_threads[kMaxThreads];
  int32_t m_threadCount = 0;
};
