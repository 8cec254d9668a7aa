// The process-wide operation log.
#include "VrelLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "board/VrelMemory.h"
#include "board/VrelNotice.h"
#include "platform/Event.h"
#include "platform/Path.h"
#include "platform/Thread.h"

namespace zq::board {

namespace {

constexpr int kLinesPerFlush = 41;
constexpr size_t kBytesPerFlush = 1024;
constexpr uint32_t kCloseWaitMs = 120000;  // twelve waits of 10 s

void CloseAtExit() { VrelLog::Instance().Close(); }

void WriteAll(int fd, std::string& pending) {
  size_t done = 0;
  while (done < pending.size()) {
    const ssize_t written = ::write(fd, pending.data() + done, pending.size() - done);
    if (written <= 0) break;  // a write failure goes unnoticed, as the bytes were counted
    done += static_cast<size_t>(written);
  }
  pending.clear();
}

}  // namespace

void VrelLog::RingDeleter::operator()(char* ring) const { VrelFree(ring); }

VrelLog& VrelLog::Instance() {
  // Never destroyed: lines handed over during exit still find it; CloseAtExit writes it out.
  static VrelLog* log = new VrelLog();
  return *log;
}

void VrelLog::ResetIfIdle() {
  zq::platform::MutexLock lock(m_mutex);
  if (m_refCount.load() != 0) return;
  if (m_thread && !m_thread->IsRunning()) {
    m_thread->Join();
    m_thread.reset();
    m_wake.reset();
    m_started.reset();
  }
  {
    zq::platform::MutexLock ringLock(m_ringMutex);
    if (m_ring) m_retiredRings.push_back(std::move(m_ring));
    m_index = 0;
  }
  m_level.store(0);
  m_intervalMs.store(kDefaultIntervalMs);
}

void VrelLog::ReleaseIfIdle() {
  ResetIfIdle();
  zq::platform::MutexLock lock(m_mutex);
  if (m_refCount.load() == 0) m_fileName.clear();
}

tagVRELRESULT VrelLog::Join(uint32_t intervalMs) {
  zq::platform::MutexLock lock(m_mutex);
  if (m_refCount.fetch_add(1) > 0) return VREL_OK;
  auto undo = [this]() ZQ_REQUIRES(m_mutex) {
    m_accepting = false;
    m_thread.reset();
    m_wake.reset();
    m_started.reset();
    m_refCount.store(0);
  };
  const tagVRELRESULT sized = SetBufferSize(kDefaultSlots, kRunningWidth);
  if (sized != VREL_OK) {
    undo();
    return sized;
  }
  if (m_thread) {  // a log that gave up by itself leaves its ended thread behind
    m_thread->Join();
    m_thread.reset();
  }
  try {
    m_wake = std::make_unique<zq::platform::Event>(false, false);
    m_started = std::make_unique<zq::platform::Event>(false, false);
    m_thread = std::make_unique<zq::platform::Thread>();
  } catch (const std::bad_alloc&) {
    undo();
    return VREL_NO_RESOURCES;
  }
  m_intervalMs.store(intervalMs);
  m_stopRequested = false;
  m_accepting = true;
  m_queue.clear();
  if (!m_thread->Start([this] { return Run(); }, true, zq::platform::ThreadPriority::Idle, "VrelLog")) {
    undo();
    return VREL_NO_RESOURCES;
  }
  if (!m_exitHandlerRegistered) {
    m_exitHandlerRegistered = std::atexit(&CloseAtExit) == 0;
  }
  zq::platform::Thread* thread = m_thread.get();
  zq::platform::Event* started = m_started.get();
  lock.Unlock();
  thread->Resume();
  started->Wait(zq::platform::kInfinite);
  return VREL_OK;
}

void VrelLog::Leave() {
  int32_t count = m_refCount.load();
  while (count > 0 && !m_refCount.compare_exchange_weak(count, count - 1)) {
  }
  if (count == 1) Close();
}

void VrelLog::Close() {
  std::unique_ptr<zq::platform::Thread> thread;
  {
    zq::platform::MutexLock lock(m_mutex);
    if (!m_thread) return;
    if (m_accepting) {
      // Lines handed over after this are dropped; everything before it is written.
      m_accepting = false;
      m_stopRequested = true;
      m_queue.push_back({true, {}});
      m_wake->Set();
    }
    thread = std::move(m_thread);
  }
  if (!thread->Join(kCloseWaitMs)) {
    (void)thread.release();  // stuck in the file system: leave it, the process is ending
  }
  zq::platform::MutexLock lock(m_mutex);
  m_wake.reset();
  m_started.reset();
  m_queue.clear();
  m_refCount.store(0);
  zq::platform::MutexLock ringLock(m_ringMutex);
  if (m_ring) m_retiredRings.push_back(std::move(m_ring));
  m_index = 0;
}

void VrelLog::Fail(bool notice, const std::string& fileName) {
  if (notice) {
    char text[512];
    std::snprintf(text, sizeof(text), "Error: Log File Not Opened (%s)", fileName.c_str());
    VrelNotice("Warning", text);
  }
  zq::platform::MutexLock lock(m_mutex);
  m_accepting = false;
  m_queue.clear();
  m_refCount.store(0);
  m_started->Set();
}

uint32_t VrelLog::Run() {
  std::string fileName;
  {
    zq::platform::MutexLock lock(m_mutex);
    if (m_fileName.empty()) m_fileName = kDefaultFileName;
    fileName = m_fileName;
  }
  const int fd = ::open(zq::platform::ToNativePath(fileName).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    Fail(true, fileName);
    return 1;
  }
  if (::lseek(fd, 0, SEEK_END) < 0) {
    ::close(fd);
    Fail(false, fileName);
    return 1;
  }
  m_started->Set();

  std::string pending;
  uint64_t total = 0;  // bytes written by this run since the start or the last wrap
  int linesSinceFlush = 0;
  size_t bytesSinceFlush = 0;
  for (;;) {
    m_wake->Wait(m_intervalMs.load());
    std::deque<Item> items;
    bool stop;
    {
      zq::platform::MutexLock lock(m_mutex);
      items.swap(m_queue);
      stop = m_stopRequested;
    }
    for (Item& item : items) {
      if (item.flush) {
        WriteAll(fd, pending);
        linesSinceFlush = 0;
        bytesSinceFlush = 0;
        continue;
      }
      item.text += "\r\n";
      const size_t bytes = item.text.size();
      pending += item.text;
      total += bytes;
      if (total > m_wrapBytes.load()) {
        // The file starts over: it is emptied, so no tail of older lines is left behind.
        WriteAll(fd, pending);
        if (::ftruncate(fd, 0) == 0) ::lseek(fd, 0, SEEK_SET);
        total = 0;
        linesSinceFlush = 0;
        bytesSinceFlush = 0;
        continue;
      }
      if (linesSinceFlush < kLinesPerFlush && bytesSinceFlush + bytes <= kBytesPerFlush) {
        ++linesSinceFlush;
        bytesSinceFlush += bytes;
      } else {
        WriteAll(fd, pending);
        linesSinceFlush = 0;
        bytesSinceFlush = 0;
      }
    }
    // A stop comes with the last flush request; the batch that carries it ends the log.
    if (stop) {
      WriteAll(fd, pending);
      ::close(fd);
      return 1;
    }
  }
}

char* VrelLog::TakeSlot() {
  zq::platform::MutexLock lock(m_ringMutex);
  if (!m_ring) return nullptr;
  if (++m_index >= m_slots) m_index = 0;
  return m_ring.get() + static_cast<size_t>(m_index) * static_cast<size_t>(m_width);
}

void VrelLog::Register(const char* text) {
  if (text == nullptr || m_level.load() == 0) return;
  size_t maxLength;
  {
    zq::platform::MutexLock ringLock(m_ringMutex);
    maxLength = static_cast<size_t>(m_width) - 3;  // room for CR LF and the terminator
  }
  const size_t length = strnlen(text, maxLength);
  zq::platform::MutexLock lock(m_mutex);
  if (!m_accepting) return;
  try {
    m_queue.push_back({false, std::string(text, length)});
  } catch (const std::bad_alloc&) {
    // the line is lost, like a line whose post failed
  }
}

void VrelLog::Flush() {
  zq::platform::MutexLock lock(m_mutex);
  if (!m_thread || !m_accepting) return;
  try {
    m_queue.push_back({true, {}});
  } catch (const std::bad_alloc&) {
    return;
  }
  m_wake->Set();
}

tagVRELRESULT VrelLog::SetBufferSize(int32_t slots, int32_t width) {
  if (slots <= 0 || width < 3) return VREL_INVALID_ARG;
  const size_t bytes = static_cast<size_t>(slots) * static_cast<size_t>(width);
  auto* ring = static_cast<char*>(VrelAllocate(bytes));
  if (ring == nullptr) return VREL_NO_RESOURCES;
  std::memset(ring, 0, bytes);
  zq::platform::MutexLock lock(m_ringMutex);
  // Lines are copied when handed over, so the old ring is not needed by the log thread; a
  // formatter may still hold one of its slots, so it is kept, not freed.
  if (m_ring) m_retiredRings.push_back(std::move(m_ring));
  m_ring.reset(ring);
  m_slots = slots;
  m_width = width;
  m_index = 0;
  return VREL_OK;
}

tagVRELRESULT VrelLog::SetFileName(const char* path) {
  if (path == nullptr) return VREL_INVALID_ARG;
  zq::platform::MutexLock lock(m_mutex);
  m_fileName = path;
  return VREL_OK;
}

}  // namespace zq::board
