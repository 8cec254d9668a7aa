#pragma once
// CVideoRecoder (the class name is spelled so): records the camera's live frames into video
// files. A recorder holds any number of recording channels, each named by a u32 id chosen by the
// caller, with its own output file, trimming rectangle, limits and recording server (CVServe).
// Per frame the owner stamps the time (SetFrameTime) and hands the frame over (ContinueRecord);
// the recorder cuts the channel's trimming part out of it and converts it straight into a free
// slot of the channel's frame ring (bottom-up RGB24 for AVI, planar YUV 4:2:0 for MPEG-1); the
// server writes it.
//
// Notification codes (code, channel id, user data) of the owner's function:
//   0 the channel stopped, its file is closed            (server thread)
//   1 StopRecord was called                              (caller of StopRecord)
//   2 the ring was full in buffer mode; the channel stops (frame thread)
//   3 the channel's recording time is reached; it stops  (frame thread)
//   4 the server's time limit (7,200,000 ms) is reached  (server thread)
//   5 the free disk space reached the disk reserve       (server thread)
//   6 the file grew beyond 0x78000000 bytes              (server thread)
//   7 the writer reported an error                       (server thread)
//
// Failure codes (GetFailure) of a refused call: 1 bad argument, 2 out of memory, 3 busy (a
// channel records, or none does for ContinueRecord), 4 the server thread did not start, 5 the
// recording's file could not be opened (FFmpeg missing, folder missing, disk full ...).
//
// Threads: configuration, start and stop calls from the owner's thread; SetFrameTime and
// ContinueRecord from the camera's frame thread (one thread). The frame path takes no lock: the
// channel list only grows (a channel is complete before the single store that links it), and the
// calls that replace what frames are converted into (StartRecord, FlushBuffer, SetImageSize) wait
// until no ContinueRecord that could still use the old memory is running. The trimming part of a
// recording channel may move (same size) while frames arrive; a frame then uses either position.
// Notifications run without any lock held.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/Export.h"
#include "platform/Types.h"
#include "services/VideoServer.h"

// The recorder stores a rectangle's right and bottom exclusive; the trimming calls take and give
// them inclusive, as their comments say.

class ZQ_EXPORT CVideoRecoder {
 public:
  using NotifyFunction = int64_t (*)(int code, uint64_t channelId, int64_t userData);

  enum Failure : uint32_t {
    kFailureNone = 0,
    kFailureBadArgument = 1,
    kFailureOutOfMemory = 2,
    kFailureBusy = 3,
    kFailureThread = 4,
    kFailureFile = 5,
  };
  enum Notification : int {
    kNotifyStopped = 0,
    kNotifyStopCalled = 1,
    kNotifyBufferFull = 2,
    kNotifyRecordingTime = 3,
    kNotifyTimeLimit = 4,
    kNotifyDiskReserve = 5,
    kNotifyFileSize = 6,
    kNotifyWriterError = 7,
  };
  // The server's time limit of every recording.
  static constexpr uint32_t kServerTimeLimitMs = 7200000;

  // One recording channel. The owner reads the file path (the full path of the last recording's
  // or flush's file), the discard field and the writer code of the record FitChannel returns.
  struct ZQ_EXPORT tagRECORD {
    tagRECORD* next = nullptr;  // older channel
    uint32_t channelId = 0;
    std::atomic<uint32_t> writerCode{0};  // of the current or last recording; 0 while starting or failed
    char filePath[kVideoPathChars] = {};
    uint32_t bufferMode = 0;
    uint64_t diskReserve = 0;
    std::atomic<uint32_t> slotBytes{0};  // bytes of one queued frame and its stamp
    uint32_t userBufferBytes = 0;
    std::atomic<uint32_t> startTime{0};
    std::atomic<uint32_t> lastFrameTime{0};
    std::atomic<uint32_t> recordingTime{0};  // ms after which the recorder stops it; 0 = none
    std::atomic<uint32_t> framesTaken{0};
    std::atomic<uint32_t> framesDropped{0};
    std::atomic<int32_t> discard{0};  // the discard argument of the last StopRecord
    RECT trimmingRegion{};            // kept for the owner, exclusive; empty = none
    CVideoRecoder* recorder = nullptr;
    CVServe server;

    // The trimming part (exclusive; empty = the whole frame at the next start).
    RECT GetTrimmingPart() const;

   private:
    friend class CVideoRecoder;
    void SetTrimmingPart(const RECT& part);
    // Left and top (low, high 32 bits) and width and height, each pair in one word, so the frame
    // thread never sees half of a move.
    std::atomic<uint64_t> partOrigin{0};
    std::atomic<uint64_t> partSize{0};
    // Size of the frames of the current recording (fixed while it runs).
    uint32_t recordWidth = 0;
    uint32_t recordHeight = 0;
    // A stop found by the frame thread, notified once its frame call has ended (frame thread only).
    int pendingStop = 0;
  };

  CVideoRecoder();
  // Stops every recording channel (queued frames are written and each file is finished), then
  // destroys the channels and their servers, waiting for their threads. No notification is sent
  // from here on. Not to be called from inside the recorder's own notification function.
  virtual ~CVideoRecoder();
  CVideoRecoder(const CVideoRecoder&) = delete;
  CVideoRecoder& operator=(const CVideoRecoder&) = delete;

  int32_t AllChannel() const;
  // Id of the n-th channel (0 = newest); 0 when there are fewer.
  uint32_t ForChannel(int n) const;
  // n >= 0: whether the n-th channel records; n < 0: whether any does.
  BOOL AskRunning(int n) const;
  BOOL SetCallback(NotifyFunction function, int64_t userData);
  // The server's notification adapter: user data is the channel record. Server codes 0..4 and
  // the recorder's own -1..-3 become 0, 4..7 and 1..3.
  static int64_t SitCallback(int code, uint64_t ignored, int64_t channel);

  // 8 or 24 while nothing records. While recording: FALSE, the failure code unchanged.
  BOOL SetColorDepth(int32_t bits);
  // While nothing records: the frame size and a conversion buffer of width x height x 4 bytes.
  BOOL SetImageSize(int32_t width, int32_t height);
  BOOL GetImageSize(int32_t* width, int32_t* height) const;
  uint32_t GetFailure() const { return m_failure.load(std::memory_order_relaxed); }
  int32_t GetColorDepth() const { return m_colorDepth; }

  // The channel of that id, made (with its running server thread) when it is new; null on failure.
  tagRECORD* FitChannel(uint32_t id);

  // Starts a recording on the channel. diskReserve: bytes that must stay free (null = no check).
  BOOL StartRecord(uint32_t id, uint32_t recordingTime, uint32_t frameInterval, int bufferMode, uint8_t* userBuffer,
                   uint32_t userBufferBytes, const char* fileName, int32_t writerCode, const uint64_t* diskReserve,
                   uint32_t bitRate, uint32_t frameRate);
  // Stamps the frame that follows with the current time, for every channel.
  BOOL SetFrameTime();
  // frame: frame width x height 32-bit pixels (B, G, R, unused), rows top to bottom.
  BOOL ContinueRecord(const uint8_t* frame);
  // rect (exclusive; null = the frame size) of RGB24 rows padded to 4 bytes -> planar YUV 4:2:0.
  BOOL YuvConvert(const RECT* rect, const uint8_t* rgb, uint8_t* yuv);
  BOOL StopRecord(uint32_t id, int discard);
  BOOL FlushBuffer(uint32_t id, const char* fileName);
  // reserved must be null.
  BOOL GetRecordProgress(uint32_t id, uint32_t* reserved, uint32_t* elapsed, uint32_t* recordingTime,
                         uint32_t* queuedBytes, uint32_t* userBufferBytes);
  BOOL GetRecordState(uint32_t id, uint32_t* taken, uint32_t* dropped, uint64_t* bytes);
  BOOL ResetRecordState(uint32_t id);
  // part inclusive; null clears it.
  BOOL SetTrimmingPart(uint32_t id, const RECT* part);
  // region inclusive; null changes nothing.
  BOOL SetTrimmingRegion(uint32_t id, const RECT* region);
  BOOL GetTrimmingRegion(uint32_t id, RECT* out);

 private:
  tagRECORD* Head() const { return m_channels.load(std::memory_order_acquire); }
  void Fail(uint32_t code) { m_failure.store(code, std::memory_order_relaxed); }
  bool AnyRecording() const;
  // Waits until no frame call that started before is running.
  void WaitForFrameCalls() const;
  // Converts the channel's part of the frame into the slot; false when nothing was taken.
  bool TakeFrame(tagRECORD& channel, const uint8_t* frame, uint8_t* slot, bool& flippedReady);

  std::atomic<tagRECORD*> m_channels{nullptr};
  int32_t m_frameWidth = 0;
  int32_t m_frameHeight = 0;
  uint32_t m_bufferBytes = 0;
  int32_t m_colorDepth = 0;
  uint8_t* m_buffer = nullptr;
  std::atomic<NotifyFunction> m_notify{nullptr};
  std::atomic<int64_t> m_userData{0};
  std::atomic<uint32_t> m_failure{0};
  std::mutex m_channelLock;  // serialises only the making of channels
  mutable std::atomic<uint32_t> m_frameCalls{0};
};
