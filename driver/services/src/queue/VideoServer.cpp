/*
 * Runs one recording: CVServe owns a writer chosen by writer code, an optional worker thread and a
 * CVQueue ring between them. Without a thread, PutFrame encodes on the caller's thread. With one,
 * frames go into the ring and a frame message wakes the thread, which encodes one frame per
 * message turn and checks the time, file-size and disk-reserve limits. The state moves from kIdle
 * to kRecording at Start, to kStopping when the owner or a limit asks, and back to kIdle once a
 * frame message carrying the quit parameter closes the file, followed by kNotifyClosed and m_idle.
 */
#include "services/VideoServer.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "../common/OutputFile.h"
#include "../common/RecordingClock.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "services/AviCoder.h"
#include "services/MpegCoder.h"

namespace {

// The writers a server can make, by writer code.
struct WriterKind {
  uint32_t code;
  CVCoder* (*make)(uint32_t bitRate);
};

// Searched by CreateCoder; only the MPEG writer takes the bit rate, and each maker returns null
// when memory runs out.
const WriterKind kWriterKinds[] = {
    {kWriterCodeAVIC, [](uint32_t) -> CVCoder* { return new (std::nothrow) CVCAVIC; }},
    {kWriterCodeAVIR, [](uint32_t) -> CVCoder* { return new (std::nothrow) CVCAVIR; }},
    {kWriterCodeMPG1,
     [](uint32_t bitRate) -> CVCoder* {
       auto* coder = new (std::nothrow) CVCMPEG;
       if (coder != nullptr) coder->SetBitRate(bitRate);
       return coder;
     }},
};

// Stop reason -> notification code.
int NotificationOf(uint32_t stopReason) {
  switch (stopReason) {
    case CVServe::kStopTimeLimit:
      return CVServe::kNotifyTimeLimit;
    case CVServe::kStopDiskReserve:
      return CVServe::kNotifyDiskReserve;
    case CVServe::kStopFileSize:
      return CVServe::kNotifyFileSize;
    // Any other reason, such as a writer's error code, is reported as a writer error.
    default:
      return CVServe::kNotifyWriterError;
  }
}

bool SystemFreeSpace(const char* folder, uint64_t* freeBytes) {
  struct statvfs volume {};
  if (::statvfs(folder, &volume) != 0) return false;
  *freeBytes = uint64_t{volume.f_bavail} * volume.f_frsize;
  return true;
}

// Swappable through SetFreeSpaceFunction, and atomic because the worker reads it while the owner
// may replace it.
std::atomic<CVServe::FreeSpaceFunction> g_freeSpace{&SystemFreeSpace};

// Real-time pause between retries of a post (the process clock may be a manual one in tests).
void PauseBeforeRetry() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

}  // namespace

CVServe::CVServe() = default;

// FinishRecording leaves the server idle first; if the thread does not end within
// kStopThreadWaitMs, the destructor waits for it without limit.
CVServe::~CVServe() {
  FinishRecording();
  if (!StopThread()) {
    // Never free the server under its running thread.
    m_thread->Join(zq::platform::kInfinite);
    m_thread.reset();
    m_threadId = 0;
  }
  DeleteCoder();
  m_queue.Free();
}

// Stops any recording and returns only once the server is idle. Without a running thread the file
// is closed here. With one, the caller that wins the move to kStopping asks the thread to close
// the file, and the thread sets m_idle.
void CVServe::FinishRecording() {
  if (GetState() == kIdle) return;
  if (!m_thread || !m_thread->IsRunning()) {
    RequestStop();
    CloseFile();
    EnterIdle();
    return;
  }
  if (RequestStop()) {
    EndRecording(FALSE);
  } else {
    PostQuitParam();  // a stop under way may not have asked for the close yet
  }
  m_idle.Wait(zq::platform::kInfinite);
}

void CVServe::SetFreeSpaceFunction(FreeSpaceFunction function) {
  g_freeSpace.store(function != nullptr ? function : &SystemFreeSpace);
}

// The thread is kept only after it has started, so a set m_thread means a started thread, and a
// second call returns FALSE.
BOOL CVServe::StartThread() {
  if (m_thread) return FALSE;
  auto thread = std::make_unique<zq::platform::Thread>();
  if (!thread->Start([this]() { return ThreadProc(); }, false, zq::platform::ThreadPriority::Normal, "VServe")) {
    return FALSE;
  }
  m_threadId = thread->Id();
  m_thread = std::move(thread);
  return TRUE;
}

BOOL CVServe::StopThread() {
  if (!m_thread) return TRUE;
  // The quit is retried every 50 ms while the thread still runs. FALSE means the thread did not
  // end within kStopThreadWaitMs and is still held.
  while (!zq::platform::PostQuit(m_threadId)) {
    if (!m_thread->IsRunning()) break;
    PauseBeforeRetry();
  }
  if (!m_thread->Join(kStopThreadWaitMs)) return FALSE;
  m_thread.reset();
  m_threadId = 0;
  return TRUE;
}

// Only while idle; the old writer is deleted even if the new request then fails. The writer may
// adjust the frame rate, and its frame bytes (0 for a rejected size) size the ring at Start.
BOOL CVServe::CreateCoder(uint32_t code, const CVCoder::FrameSize* frameSize, uint32_t bitRate) {
  if (GetState() != kIdle) return FALSE;
  DeleteCoder();
  if (frameSize == nullptr) return FALSE;
  const WriterKind* kind = std::find_if(std::begin(kWriterKinds), std::end(kWriterKinds),
                                        [code](const WriterKind& k) { return k.code == code; });
  if (kind == std::end(kWriterKinds)) return FALSE;
  m_coder.reset(kind->make(bitRate));
  if (!m_coder) return FALSE;
  m_frameRate = m_coder->SetFrameRate(m_frameRate);
  m_coder->SetColorDepth(m_colorDepth);
  m_frameBytes = m_coder->SetFrameSize(frameSize);
  return TRUE;
}

void CVServe::DeleteCoder() { m_coder.reset(); }

BOOL CVServe::SetFrameRate(uint32_t fps) {
  m_frameRate = fps;
  return TRUE;
}

BOOL CVServe::SetColorDepth(uint32_t bits) {
  m_colorDepth = bits;
  return TRUE;
}

BOOL CVServe::SetTimeLimit(uint32_t ms) {
  m_timeLimit = ms;
  return TRUE;
}

BOOL CVServe::SetFrameInterval(uint32_t ms) {
  m_frameInterval = ms;
  return TRUE;
}

BOOL CVServe::SetBufferMode(uint32_t mode) {
  m_bufferMode = mode;
  return TRUE;
}

BOOL CVServe::SetDiskReserve(const uint64_t* bytes) {
  m_diskReserve = bytes != nullptr ? *bytes : 0;
  return TRUE;
}

BOOL CVServe::SetCallback(NotifyFunction function, int64_t userData) {
  m_userData.store(userData, std::memory_order_relaxed);
  m_notify.store(function, std::memory_order_release);
  return TRUE;
}

BOOL CVServe::SetFrameStamp(uint32_t ms) {
  m_frameStamp.store(ms, std::memory_order_relaxed);
  return TRUE;
}

// Returns the bytes one slot needs with its stamp, so the caller can size its buffer; 0 until a
// writer has a frame size.
uint32_t CVServe::SetUserBuffer(uint32_t bytes, void* buffer) {
  m_userBufferBytes = bytes;
  m_userBuffer = buffer;
  return m_frameBytes != 0 ? m_frameBytes + CVQueue::kStampBytes : 0;
}

BOOL CVServe::SetFileName(const char* name) {
  const std::string path = zq::services::FullOutputPath(name);
  std::snprintf(m_filePath, sizeof m_filePath, "%s", path.c_str());
  // Null when the path has no slash, as an empty one; UpdateDiskState and the limit checks then
  // skip the disk.
  m_folderEnd = std::strrchr(m_filePath, '/');
  return path.empty() ? FALSE : TRUE;
}

void CVServe::WaitUntilIdle() {
  // The state turns kIdle before the closing notification and m_idle is set after it, so an idle
  // state with m_idle unset means the notification is still running; the worker itself does not
  // wait, since it runs that notification.
  if (GetState() != kIdle || zq::platform::CurrentThreadId() == m_threadId) return;
  m_idle.Wait(zq::platform::kInfinite);
}

BOOL CVServe::Start(const char* name) {
  if (!m_coder || GetState() != kIdle) return FALSE;
  WaitUntilIdle();
  if (m_thread) {
    uint32_t slots = kDefaultSlots;
    void* area = nullptr;
    if (m_userBuffer != nullptr) {
      // A user buffer smaller than two frames plus 8 bytes is dropped for the default slot count;
      // otherwise it is split into as many whole slots of frame bytes plus CVQueue::kStampBytes as
      // fit.
      if (uint64_t{m_userBufferBytes} < 2ull * m_frameBytes + 8) {
        m_userBufferBytes = 0;
        m_userBuffer = nullptr;
      } else {
        slots = m_userBufferBytes / (m_frameBytes + CVQueue::kStampBytes);
        area = m_userBuffer;
      }
    }
    m_queue.SetBuffer(area);
    if (!m_queue.Allocate(m_frameBytes, slots)) return FALSE;
  }
  if (!m_coder->Open(name)) return FALSE;
  // The counters are reset only after the writer has opened, so a failed start keeps the previous
  // recording's counts.
  m_stopReason.store(0, std::memory_order_relaxed);
  m_framesWritten.store(0, std::memory_order_relaxed);
  m_discardRequested.store(false, std::memory_order_relaxed);
  m_startTime = zq::services::RecordingNowMs();
  m_idle.Reset();
  m_state.store(kRecording, std::memory_order_release);
  return TRUE;
}

uint8_t* CVServe::GetFreeSlot() {
  if (GetState() != kRecording || !m_queue.CanWrite()) return nullptr;
  return m_queue.GetWriteSlot();
}

BOOL CVServe::PutFrame(void* frame) {
  if (GetState() != kRecording || frame == nullptr) return FALSE;
  if (m_thread) {
    BOOL queued = FALSE;
    // A pointer equal to the current write slot was filled in place through GetFreeSlot, so it is
    // only stamped and committed; any other pointer is copied in.
    if (frame == m_queue.GetWriteSlot()) {
      m_queue.SetStamp(m_frameStamp.load(std::memory_order_relaxed));
      queued = m_queue.Commit();
    } else if (m_queue.CanWrite()) {
      queued = m_queue.Push(frame);
    }
    // A message is posted per frame only in buffer mode 0; in other modes frames wait in the ring
    // until a message arrives, such as the one Flush posts.
    if (queued && m_bufferMode == 0) zq::platform::PostThreadMessage(m_threadId, kFrameMessage, 0, 0);
    return queued;
  }
  const uint32_t written = GetFramesWritten();
  // With a fixed interval the third frame gets start + 3 * interval, for example start + 120 at 40
  // ms; otherwise it gets the current recording time.
  m_coder->SetTime(m_frameInterval != 0 ? m_frameInterval * (written + 1) + m_startTime
                                        : zq::services::RecordingNowMs());
  const BOOL ok = m_coder->Write(frame);
  if (ok) m_framesWritten.store(written + 1, std::memory_order_release);
  return ok;
}

BOOL CVServe::RequestStop() {
  uint32_t expected = kRecording;
  // Only one caller wins the move from kRecording to kStopping, and that caller ends the
  // recording.
  return m_state.compare_exchange_strong(expected, kStopping, std::memory_order_acq_rel) ? TRUE : FALSE;
}

BOOL CVServe::PostQuitParam() {
  while (!zq::platform::PostThreadMessage(m_threadId, kFrameMessage, kQuitParam, 0)) {
    if (!m_thread || !m_thread->IsRunning()) return FALSE;
    PauseBeforeRetry();
  }
  return TRUE;
}

// Only from kStopping. A discard empties the ring at the thread's next turn and returns FALSE when
// there is no ring. If the quit cannot be posted because the thread has ended, the file is closed
// here.
BOOL CVServe::EndRecording(BOOL discard) {
  if (GetState() != kStopping) return FALSE;
  if (m_thread && m_thread->IsRunning()) {
    BOOL result = TRUE;
    if (discard) {
      result = m_queue.GetSlotCount() != 0 ? TRUE : FALSE;
      m_discardRequested.store(true, std::memory_order_release);
    }
    if (PostQuitParam()) return result;
  }
  // No thread to close the file: close it here.
  const BOOL result = m_coder ? m_coder->Close() : FALSE;
  m_state.store(kIdle, std::memory_order_release);
  Notify(kNotifyClosed);
  m_idle.Set();
  return result;
}

// Writes the frames already in the ring into a new file, which needs an idle server with a thread
// and queued frames. Without a fixed interval the first queued stamp becomes the start. Going
// straight to kStopping makes the thread write every queued frame and then close the file on the
// quit parameter.
BOOL CVServe::Flush(const char* name) {
  if (!m_coder || !m_thread || GetState() != kIdle) return FALSE;
  WaitUntilIdle();
  if (!m_queue.CanRead()) return FALSE;
  if (!m_coder->Open(name)) return FALSE;
  m_startTime = zq::services::RecordingNowMs();
  if (m_frameInterval == 0) {
    m_startTime = m_queue.GetReadStamp();
    m_coder->SetStartTime(m_startTime);
  }
  m_framesWritten.store(0, std::memory_order_relaxed);
  m_stopReason.store(0, std::memory_order_relaxed);
  m_discardRequested.store(false, std::memory_order_relaxed);
  m_idle.Reset();
  m_state.store(kStopping, std::memory_order_release);
  if (PostQuitParam()) return TRUE;
  CloseFile();
  EnterIdle();
  return FALSE;
}

BOOL CVServe::UpdateDiskState() {
  // Without a folder the disk checks never trigger: the size is 0 and the free space is all ones.
  if (m_folderEnd == nullptr) {
    m_fileSize.store(0, std::memory_order_relaxed);
    m_freeBytes.store(~0ull, std::memory_order_relaxed);
    return TRUE;
  }
  struct stat status {};
  const bool found = ::stat(m_filePath, &status) == 0;
  // The size is the larger of the file on disk and the writer's estimate; while the file cannot be
  // found, the previously reported size is the base and FALSE is returned.
  uint64_t size = found ? static_cast<uint64_t>(status.st_size) : GetFileSize();
  if (m_coder) size = std::max<uint64_t>(size, m_coder->GetFileSizeEstimate());
  m_fileSize.store(size, std::memory_order_relaxed);
  if (!found) return FALSE;
  // The folder keeps its trailing slash: /rec/a.mpg gives /rec/.
  const std::string folder(m_filePath, static_cast<size_t>(m_folderEnd - m_filePath) + 1);
  uint64_t freeBytes = 0;
  if (!g_freeSpace.load()(folder.c_str(), &freeBytes)) return FALSE;
  m_freeBytes.store(freeBytes, std::memory_order_relaxed);
  return TRUE;
}

int64_t CVServe::Notify(uint32_t code) {
  const NotifyFunction function = m_notify.load(std::memory_order_acquire);
  if (function == nullptr) return 0;
  // The callback gets the code, 0 and the user data; with no callback nothing is sent and 0 is
  // returned.
  return function(static_cast<int>(code), 0, m_userData.load(std::memory_order_relaxed));
}

void CVServe::CloseFile() {
  if (!m_coder) return;
  const uint32_t before = m_coder->GetError();
  m_coder->Close();
  const uint32_t after = m_coder->GetError();
  // A close that fails keeps its error as the stop reason; otherwise the reason that ended the
  // recording stays.
  if (after != 0) m_stopReason.store(after, std::memory_order_release);
  // The errors are compared across the close, so kNotifyWriterError is sent only for an error the
  // close itself raised.
  if (after != before && after != 0) Notify(kNotifyWriterError);
}

void CVServe::EnterIdle() {
  m_state.store(kIdle, std::memory_order_release);
  m_idle.Set();
}

uint32_t CVServe::ThreadProc() {
  // A tuning aid: milliseconds slept after each message turn while no stop reason is set.
  const uint32_t delayMs = zq::platform::GetPrivateProfileInt("SERVE", "DELAY", 0, ".\\VServe.ini");
  zq::platform::ThreadMessage message;
  while (zq::platform::GetMessage(message)) HandleMessage(message, delayMs);
  return 0;
}

void CVServe::HandleMessage(const zq::platform::ThreadMessage& message, uint32_t delayMs) {
  // Nothing of a recording is touched while idle: the owner may be replacing the writer and the
  // ring, and a late frame message has nothing to do.
  if (GetState() == kIdle) return;
  // A discard asked for by EndRecording is taken once, before any frame of this turn.
  if (m_discardRequested.exchange(false, std::memory_order_acq_rel)) m_queue.Discard();

  uint32_t reason = GetStopReason();
  bool newReason = false;
  if (reason == 0 && m_queue.CanRead()) {
    const uint32_t written = GetFramesWritten();
    // Without a fixed interval, the frame's own stamp from the ring is its time.
    const uint32_t time = m_frameInterval != 0 ? m_frameInterval * (written + 1) + m_startTime : m_queue.GetReadStamp();
    m_coder->SetTime(time);
    const BOOL ok = m_coder->Write(m_queue.GetReadSlot());
    reason = m_coder->GetError();
    m_queue.Pop();
    if (ok) {
      m_framesWritten.store(written + 1, std::memory_order_release);
      // Unsigned difference: with a start of 1000 and a limit of 60000, a frame at 61001 ms ends
      // the recording once it is written.
      if (m_timeLimit != 0 && time - m_startTime > m_timeLimit) reason = kStopTimeLimit;
      if (m_folderEnd != nullptr) {
        UpdateDiskState();
        if (GetFileSize() > kFileSizeLimit) reason = kStopFileSize;
        if (m_diskReserve != 0 && m_diskReserve >= GetFreeBytes()) reason = kStopDiskReserve;
      }
    }
    if (reason != 0) {
      m_stopReason.store(reason, std::memory_order_release);
      newReason = true;
    }
  }

  // Only the first reason moves the state to kStopping and asks for the close; the notification
  // for the reason goes out before that request.
  const bool end = reason != 0 && RequestStop();
  if (newReason) Notify(static_cast<uint32_t>(NotificationOf(reason)));
  if (end) EndRecording(FALSE);

  if (reason == 0) {
    if (delayMs != 0) zq::platform::Sleep(delayMs);
    if (m_queue.CanRead()) {
      // One frame per turn; the message comes back until the ring is empty, unless another
      // message already waits.
      zq::platform::ThreadMessage waiting;
      if (!zq::platform::PeekMessage(waiting, false)) {
        zq::platform::PostThreadMessage(m_threadId, message.message, message.wParam, message.lParam);
      }
      return;
    }
  }

  // Without a stop reason this is reached only once the ring is empty; with one it is reached at
  // once, and frames left in the ring are not written.
  if (message.wParam == kQuitParam) {
    CloseFile();
    // Idle before the notification (the owner may start again from inside it); a start from
    // another thread waits until the notification has returned (WaitUntilIdle).
    m_state.store(kIdle, std::memory_order_release);
    Notify(kNotifyClosed);
    m_idle.Set();
  }
}
