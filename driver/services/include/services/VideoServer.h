#pragma once
// CVServe: one recording server. It owns the frame ring of a recording channel and a thread of
// its own that takes frames from the ring and hands them to the channel's video writer, watches
// the recording limits (time, file size, free disk space) and reports when and why a recording
// stopped. In buffer mode frames are queued without waking the thread, so they collect in memory
// and are written only when the recording ends.
//
// States: 0 idle -> 1 recording (Start) -> 2 stopping (RequestStop, by the owner or by the
// thread on a stop reason) -> 0 idle (the thread closes the file and notifies 0). Flush goes from
// 0 straight to 2. The thread lives from StartThread to the server's destruction.
//
// Notifications (code, 0, user data): 0 the file is closed and the server idle; 1 time limit;
// 2 disk reserve reached; 3 file size limit; 4 writer error. They run on the server thread
// (code 0 on the caller's thread when there is no thread).
//
// Threads: configuration, Start, Flush, RequestStop and EndRecording from the owner's thread
// while the server is idle (except RequestStop / EndRecording); GetFreeSlot, SetFrameStamp and
// PutFrame from the frame thread (the ring's single producer); the server thread is the ring's
// single consumer and the only thread that moves the state from 2 to 0. No lock is held while
// the notification function runs.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Event.h"
#include "platform/Export.h"
#include "platform/Types.h"
#include "services/VideoCoder.h"
#include "services/VideoQueue.h"

namespace zq::platform {
class Thread;
struct ThreadMessage;
}  // namespace zq::platform

class ZQ_EXPORT CVServe {
 public:
  using NotifyFunction = int64_t (*)(int code, uint64_t, int64_t userData);
  // Free bytes available to the caller on the volume of folder; false when unknown.
  using FreeSpaceFunction = bool (*)(const char* folder, uint64_t* freeBytes);

  enum State : uint32_t { kIdle = 0, kRecording = 1, kStopping = 2 };
  enum Notification : int {
    kNotifyClosed = 0,
    kNotifyTimeLimit = 1,
    kNotifyDiskReserve = 2,
    kNotifyFileSize = 3,
    kNotifyWriterError = 4
  };
  // Stop reasons; any other nonzero value is the writer's error code.
  static constexpr uint32_t kStopTimeLimit = 0x20000001u;
  static constexpr uint32_t kStopDiskReserve = 0x20000002u;
  static constexpr uint32_t kStopFileSize = 0x20000003u;
  static constexpr uint64_t kFileSizeLimit = 0x78000000ull;

  // Thread messages: kFrameMessage with wParam 0 = a frame was queued; with kQuitParam = close
  // the file once the ring is empty.
  static constexpr uint32_t kFrameMessage = 0x8000;
  static constexpr uintptr_t kQuitParam = 0x51554954;  // 'QUIT'
  static constexpr uint32_t kDefaultSlots = 32;
  static constexpr uint32_t kStopThreadWaitMs = 20000;

  CVServe();
  // Finishes a recording still under way (queued frames are written and the file is closed),
  // then ends the thread, waiting for it however long it takes, and destroys the writer.
  virtual ~CVServe();
  CVServe(const CVServe&) = delete;
  CVServe& operator=(const CVServe&) = delete;

  // Starts the server thread; FALSE when it fails or a thread already exists.
  BOOL StartThread();
  // Ends the thread: FALSE when it has not ended within kStopThreadWaitMs (it is kept then).
  BOOL StopThread();

  // Replaces the writer (only while idle): 'AVIC', 'AVIR' or 'MPG1' (with the bit rate); any
  // other code leaves no writer and gives FALSE. Then frame rate, colour depth and frame size
  // are handed to the writer, which may change the frame rate; frame bytes := its answer.
  BOOL CreateCoder(uint32_t code, const CVCoder::FrameSize* frameSize, uint32_t bitRate);
  void DeleteCoder();

  BOOL SetFrameRate(uint32_t fps);
  BOOL SetColorDepth(uint32_t bits);
  BOOL SetTimeLimit(uint32_t ms);
  BOOL SetFrameInterval(uint32_t ms);
  BOOL SetBufferMode(uint32_t mode);
  BOOL SetDiskReserve(const uint64_t* bytes);  // null = no check
  BOOL SetCallback(NotifyFunction function, int64_t userData);
  BOOL SetFrameStamp(uint32_t ms);
  // Keeps the caller's ring memory; returns the slot stride (frame bytes + 4) when the frame
  // bytes are known, else 0.
  uint32_t SetUserBuffer(uint32_t bytes, void* buffer);
  // file path := the full path of name. FALSE (and no path) for a null name or a full path that
  // does not fit kVideoPathChars. An existing file of that name is replaced only when the writer
  // has opened the new one.
  BOOL SetFileName(const char* name);

  // Allocates the ring and opens the writer on name; FALSE without a writer, when not idle, or
  // when either fails (the state stays idle).
  BOOL Start(const char* name);
  // The write slot when the ring is not full and a recording runs, else null.
  uint8_t* GetFreeSlot();
  // Queues a frame (the write slot filled in place, or a copy) and wakes the thread unless in
  // buffer mode; without a thread the frame is written at once. FALSE unless recording.
  BOOL PutFrame(void* frame);
  // 1 -> 2; FALSE when not recording.
  BOOL RequestStop();
  // Only in state 2: has the thread close the file after writing what is queued, or (discard)
  // after dropping it. The result is FALSE when not stopping (or, with discard, without a ring).
  BOOL EndRecording(BOOL discard);
  // Writes the frames still queued after a recording stopped into a new file: FALSE without a
  // writer, a thread or queued frames, when not idle, or when the writer cannot open name.
  BOOL Flush(const char* name);
  // When idle: waits until the notification of the last close has returned (at once on the
  // server thread itself, so a notification may start the next recording).
  void WaitUntilIdle();
  // Refreshes the file size and the free bytes of the file's volume.
  BOOL UpdateDiskState();
  int64_t Notify(uint32_t code);

  // Replaces the query of free disk space for the whole process (tests); null restores it.
  static void SetFreeSpaceFunction(FreeSpaceFunction function);

  uint32_t GetState() const { return m_state.load(std::memory_order_acquire); }
  uint32_t GetStopReason() const { return m_stopReason.load(std::memory_order_acquire); }
  uint32_t GetFramesWritten() const { return m_framesWritten.load(std::memory_order_acquire); }
  uint32_t GetFrameBytes() const { return m_frameBytes; }
  uint32_t GetFrameRate() const { return m_frameRate; }
  uint32_t GetStartTime() const { return m_startTime; }
  uint32_t GetUserBufferBytes() const { return m_userBufferBytes; }
  const char* GetFilePath() const { return m_filePath; }
  uint64_t GetFileSize() const { return m_fileSize.load(std::memory_order_relaxed); }
  uint64_t GetFreeBytes() const { return m_freeBytes.load(std::memory_order_relaxed); }
  uint32_t GetThreadId() const { return m_threadId; }
  CVCoder* GetCoder() const { return m_coder.get(); }
  const CVQueue& GetQueue() const { return m_queue; }

 private:
  uint32_t ThreadProc();
  void HandleMessage(const zq::platform::ThreadMessage& message, uint32_t delayMs);
  void CloseFile();
  void EnterIdle();
  BOOL PostQuitParam();
  void FinishRecording();

  uint32_t m_startTime = 0;
  uint32_t m_frameInterval = 0;
  uint32_t m_frameBytes = 0;
  uint32_t m_colorDepth = 0;
  std::atomic<uint32_t> m_stopReason{0};
  std::atomic<uint32_t> m_state{kIdle};
  std::atomic<uint32_t> m_framesWritten{0};
  uint32_t m_frameRate = 0;
  uint32_t m_timeLimit = 0;
  char m_filePath[kVideoPathChars] = {};
  const char* m_folderEnd = nullptr;
  uint64_t m_diskReserve = 0;
  std::atomic<uint64_t> m_fileSize{0};
  std::atomic<uint64_t> m_freeBytes{~0ull};
  uint32_t m_bufferMode = 0;
  uint32_t m_userBufferBytes = 0;
  void* m_userBuffer = nullptr;
  CVQueue m_queue;
  std::unique_ptr<CVCoder> m_coder;
  std::atomic<NotifyFunction> m_notify{nullptr};
  std::atomic<int64_t> m_userData{0};
  std::unique_ptr<zq::platform::Thread> m_thread;
  uint32_t m_threadId = 0;
  std::atomic<uint32_t> m_frameStamp{0};
  // Dropping the queued frames is done by the thread (the ring's consumer).
  std::atomic<bool> m_discardRequested{false};
  // Set while idle and no close notification is under way; the destructor and the starts wait
  // on it.
  zq::platform::Event m_idle{true, true};
};
