#pragma once
// The process-wide operation log: a ring of slots that callers format lines into, a queue of
// handed-over lines (each copied when handed over, so a reused slot never changes a line), and a
// low-priority thread that appends the lines to a text file.
//
// Threads: every member may be called from any thread. The file is written only by the log
// thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/VrelTypes.h"
#include "platform/ThreadSafety.h"

namespace zq::platform {
class Event;
class Thread;
}  // namespace zq::platform

namespace zq::board {

class VrelLog {
 public:
  static constexpr int32_t kDefaultSlots = 2048;
  static constexpr int32_t kRunningWidth = 256;
  static constexpr int32_t kIdleWidth = 245;
  static constexpr uint32_t kDefaultIntervalMs = 5000;
  static constexpr uint64_t kWrapBytes = 500'000'000;
  static constexpr const char* kDefaultFileName = ".\\VrelTestLog.txt";

  // The one log of the process (never destroyed; CloseAtExit writes it out).
  static VrelLog& Instance();

  // Called when a framework object is constructed / destroyed: with no log running, the
  // process-wide state goes back to its idle values (destruction also forgets the file name).
  void ResetIfIdle();
  void ReleaseIfIdle();

  // Takes a log reference; the first one starts the log thread and waits until it has opened
  // the file (or given up). 6 when the thread or its event cannot be made.
  tagVRELRESULT Join(uint32_t intervalMs);
  // Gives a reference back; the last one closes the log.
  void Leave();
  void Close();

  int32_t Level() const { return m_level.load(); }
  void SetLevel(int32_t level) { m_level.store(level); }
  char* TakeSlot();
  void Register(const char* text);
  void Flush();
  tagVRELRESULT SetBufferSize(int32_t slots, int32_t width);
  tagVRELRESULT SetFileName(const char* path);

  void SetWrapBytesForTests(uint64_t bytes) { m_wrapBytes.store(bytes == 0 ? kWrapBytes : bytes); }

 private:
  VrelLog() = default;
  struct Item {
    bool flush;
    std::string text;
  };
  struct RingDeleter {
    void operator()(char* ring) const;
  };
  using Ring = std::unique_ptr<char[], RingDeleter>;

  uint32_t Run();
  void Fail(bool notice, const std::string& fileName);

  // Ring of slots.
  zq::platform::Mutex m_ringMutex;
  Ring m_ring ZQ_GUARDED_BY(m_ringMutex);
  std::vector<Ring> m_retiredRings ZQ_GUARDED_BY(m_ringMutex);  // slots may still be in a formatter's hand
  int32_t m_slots ZQ_GUARDED_BY(m_ringMutex) = kDefaultSlots;
  int32_t m_width ZQ_GUARDED_BY(m_ringMutex) = kIdleWidth;
  int32_t m_index ZQ_GUARDED_BY(m_ringMutex) = 0;

  std::atomic<int32_t> m_level{0};
  std::atomic<int32_t> m_refCount{0};
  std::atomic<uint32_t> m_intervalMs{kDefaultIntervalMs};
  std::atomic<uint64_t> m_wrapBytes{kWrapBytes};

  // Thread, its wake event and the queue of handed-over lines.
  zq::platform::Mutex m_mutex;
  std::string m_fileName ZQ_GUARDED_BY(m_mutex);
  std::unique_ptr<zq::platform::Thread> m_thread ZQ_GUARDED_BY(m_mutex);
  // Made before the thread starts and reset after it ended: the thread uses them without the lock.
  std::unique_ptr<zq::platform::Event> m_wake;
  std::unique_ptr<zq::platform::Event> m_started;
  std::deque<Item> m_queue ZQ_GUARDED_BY(m_mutex);
  bool m_accepting ZQ_GUARDED_BY(m_mutex) = false;
  bool m_stopRequested ZQ_GUARDED_BY(m_mutex) = false;
  bool m_exitHandlerRegistered ZQ_GUARDED_BY(m_mutex) = false;
};

}  // namespace zq::board
