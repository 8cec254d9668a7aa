/*
 * Records frames that a caller pushes into one or more channels. Each channel is a tagRECORD in a
 * singly linked list that readers walk without a lock, and each owns a CVServe server thread that
 * queues slots and writes the file. StartRecord fills in a channel and starts its server.
 * ContinueRecord cuts the current frame into a free slot of every recording channel: flipped for
 * AVI writers, or turned into YUV planes for MPG1. It also applies buffer-full and time-limit
 * stops. m_buffer is a scratch buffer shared by all channels and sized by SetImageSize, and
 * m_frameCalls lets setters wait out running frame calls before replacing it. Server notifications
 * return through SitCallback, which carries the channel pointer, and are renumbered before they
 * reach the owner's function.
 */
#include "services/VideoRecorder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "../common/RecordingClock.h"
#include "../common/YuvPlanes.h"
#include "driver/PixelRoutines.h"

namespace {

constexpr RECT kEmpty{0, 0, 0, 0};

// Rects here are right/bottom exclusive, so {5,5,5,9} has zero width and counts as empty.
bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// Each half goes through uint32_t so a negative value keeps its bits without sign-extending into
// the other half: Pack(-1, 2) is 0x00000002FFFFFFFF, and LowOf and HighOf give back -1 and 2.
uint64_t Pack(int32_t low, int32_t high) {
  return uint64_t{static_cast<uint32_t>(low)} | (uint64_t{static_cast<uint32_t>(high)} << 32);
}
int32_t LowOf(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
int32_t HighOf(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value >> 32)); }

// AVIR and AVIC are the AVI writers and MPG1 the only other one; StartRecord refuses any other
// code.
bool IsAviWriter(uint32_t code) { return code == kWriterCodeAVIR || code == kWriterCodeAVIC; }
bool IsKnownWriter(uint32_t code) { return IsAviWriter(code) || code == kWriterCodeMPG1; }

// Counts a frame call for as long as it runs.
class FrameCallScope {
 public:
  // Counts on construction; Leave uncounts at most once, so the destructor does nothing after an
  // explicit Leave.
  explicit FrameCallScope(std::atomic<uint32_t>& calls) : calls_(calls) { calls_.fetch_add(1); }
  ~FrameCallScope() { Leave(); }
  void Leave() {
    if (inside_) calls_.fetch_sub(1);
    inside_ = false;
  }

 private:
  std::atomic<uint32_t>& calls_;
  bool inside_ = true;
};

}  // namespace

// A size of 0 means no part is set. Otherwise the rect is origin plus size: origin (10,20) and
// size (100,50) give {10,20,110,70}.
RECT CVideoRecoder::tagRECORD::GetTrimmingPart() const {
  const uint64_t size = partSize.load(std::memory_order_acquire);
  if (size == 0) return kEmpty;
  const uint64_t origin = partOrigin.load(std::memory_order_acquire);
  return RECT{LowOf(origin), HighOf(origin), LowOf(origin) + LowOf(size), HighOf(origin) + HighOf(size)};
}

// Origin and size are two separate atomics, and a size of 0 is what marks the part as cleared.
void CVideoRecoder::tagRECORD::SetTrimmingPart(const RECT& part) {
  if (IsEmpty(part)) {
    partSize.store(0, std::memory_order_release);
    partOrigin.store(0, std::memory_order_release);
    return;
  }
  partSize.store(Pack(part.right - part.left, part.bottom - part.top), std::memory_order_release);
  partOrigin.store(Pack(part.left, part.top), std::memory_order_release);
}

CVideoRecoder::CVideoRecoder() = default;

CVideoRecoder::~CVideoRecoder() {
  // The owner is going away: no more notifications. Each server finishes its recording (queued
  // frames written, file completed) before its thread ends.
  m_notify.store(nullptr, std::memory_order_release);
  // Takes the whole list in one exchange. Records are freed only here, which is why the other
  // methods can keep pointers into the list.
  tagRECORD* channel = m_channels.exchange(nullptr);
  while (channel != nullptr) {
    tagRECORD* next = channel->next;
    delete channel;
    channel = next;
  }
  std::free(m_buffer);
}

// Channels are only ever added before destruction, so this is the number created so far.
int32_t CVideoRecoder::AllChannel() const {
  int32_t count = 0;
  for (const tagRECORD* channel = Head(); channel != nullptr; channel = channel->next) ++count;
  return count;
}

// New channels go to the head of the list, so n counts from the newest. Both a negative n and an n
// past the end give 0.
uint32_t CVideoRecoder::ForChannel(int n) const {
  if (n < 0) return 0;
  const tagRECORD* channel = Head();
  for (int i = 0; channel != nullptr && i < n; ++i) channel = channel->next;
  return channel != nullptr ? channel->channelId : 0;
}

// A negative n asks whether any channel is recording.
BOOL CVideoRecoder::AskRunning(int n) const {
  if (n < 0) return AnyRecording() ? TRUE : FALSE;
  const tagRECORD* channel = Head();
  for (int i = 0; channel != nullptr && i < n; ++i) channel = channel->next;
  return channel != nullptr && channel->server.GetState() == CVServe::kRecording ? TRUE : FALSE;
}

bool CVideoRecoder::AnyRecording() const {
  for (const tagRECORD* channel = Head(); channel != nullptr; channel = channel->next) {
    if (channel->server.GetState() == CVServe::kRecording) return true;
  }
  return false;
}

// The user data is stored before the release store of the function, so SitCallback, which acquires
// the function first, reads this user data with it.
BOOL CVideoRecoder::SetCallback(NotifyFunction function, int64_t userData) {
  m_userData.store(userData, std::memory_order_relaxed);
  m_notify.store(function, std::memory_order_release);
  return TRUE;
}

// channel is the tagRECORD pointer that StartRecord registered with the server. Negative codes are
// the recorder's own reasons and come out positive. Server code 2 becomes 5, and
// -kNotifyStopCalled becomes kNotifyStopCalled.
int64_t CVideoRecoder::SitCallback(int code, uint64_t, int64_t channel) {
  const auto* record = reinterpret_cast<const tagRECORD*>(channel);
  if (record == nullptr || record->recorder == nullptr) return 0;
  const CVideoRecoder& recorder = *record->recorder;
  const NotifyFunction function = recorder.m_notify.load(std::memory_order_acquire);
  if (function == nullptr) return 0;
  // Server codes 1..4 follow the recorder's own 1..3.
  const int mapped = code == 0 ? 0 : (code < 0 ? -code : code + 3);
  return function(mapped, record->channelId, recorder.m_userData.load(std::memory_order_relaxed));
}

// Only 8 or 24 bits are taken. While any channel records it returns FALSE without calling Fail,
// unlike SetImageSize.
BOOL CVideoRecoder::SetColorDepth(int32_t bits) {
  if (AnyRecording()) return FALSE;
  if (bits != 8 && bits != 24) {
    Fail(kFailureBadArgument);
    return FALSE;
  }
  m_colorDepth = bits;
  return TRUE;
}

BOOL CVideoRecoder::SetImageSize(int32_t width, int32_t height) {
  if (AnyRecording()) {
    Fail(kFailureBusy);
    return FALSE;
  }
  // Four bytes per pixel, computed in 64 bits: 1920x1080 needs 8294400 bytes, and anything past 32
  // bits is refused.
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
  if (width < 0 || height < 0 || bytes > 0xFFFFFFFFull) {
    Fail(kFailureBadArgument);
    return FALSE;
  }
  // ContinueRecord reads m_buffer and the frame size, so neither is replaced while one runs.
  WaitForFrameCalls();
  m_frameWidth = width;
  m_frameHeight = height;
  // Keeps the existing buffer when the byte count is unchanged.
  if (bytes == m_bufferBytes && (m_buffer != nullptr || bytes == 0)) return TRUE;
  std::free(m_buffer);
  m_buffer = nullptr;
  m_bufferBytes = 0;
  // A zero-sized frame leaves no buffer, and TakeFrame then refuses every frame.
  if (bytes == 0) return TRUE;
  m_buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  if (m_buffer == nullptr) {
    Fail(kFailureOutOfMemory);
    return FALSE;
  }
  m_bufferBytes = static_cast<uint32_t>(bytes);
  return TRUE;
}

BOOL CVideoRecoder::GetImageSize(int32_t* width, int32_t* height) const {
  if (width != nullptr) *width = m_frameWidth;
  if (height != nullptr) *height = m_frameHeight;
  return TRUE;
}

// Every id-taking method creates a channel for an id it has not seen, getters included. The second
// search under the lock keeps two callers with the same new id from both creating one.
CVideoRecoder::tagRECORD* CVideoRecoder::FitChannel(uint32_t id) {
  for (tagRECORD* channel = Head(); channel != nullptr; channel = channel->next) {
    if (channel->channelId == id) return channel;
  }
  std::lock_guard<std::mutex> lock(m_channelLock);
  for (tagRECORD* channel = Head(); channel != nullptr; channel = channel->next) {
    if (channel->channelId == id) return channel;
  }
  auto* record = new (std::nothrow) tagRECORD;
  if (record == nullptr) {
    Fail(kFailureOutOfMemory);
    return nullptr;
  }
  // The server thread runs before the record is published, so a listed channel always has its
  // thread.
  if (!record->server.StartThread()) {
    delete record;
    Fail(kFailureThread);
    return nullptr;
  }
  record->channelId = id;
  record->recorder = this;
  record->next = Head();
  // The record is complete before this store: the frame thread may walk the list at any time.
  m_channels.store(record, std::memory_order_release);
  return record;
}

// Only waits; it does not stop new frame calls from starting meanwhile.
void CVideoRecoder::WaitForFrameCalls() const {
  while (m_frameCalls.load() != 0) std::this_thread::yield();
}

BOOL CVideoRecoder::StartRecord(uint32_t id, uint32_t recordingTime, uint32_t frameInterval, int bufferMode,
                                uint8_t* userBuffer, uint32_t userBufferBytes, const char* fileName, int32_t writerCode,
                                const uint64_t* diskReserve, uint32_t bitRate, uint32_t frameRate) {
  // Read once at entry and used as both start time and last-frame time, so elapsed starts at 0.
  const uint32_t now = zq::services::RecordingNowMs();
  tagRECORD* channel = FitChannel(id);
  if (channel == nullptr) return FALSE;
  CVServe& server = channel->server;
  if (server.GetState() != CVServe::kIdle) {
    Fail(kFailureBusy);
    return FALSE;
  }
  const auto code = static_cast<uint32_t>(writerCode);
  if (fileName == nullptr || !IsKnownWriter(code)) {
    Fail(kFailureBadArgument);
    return FALSE;
  }
  // The part must lie in the frame as it is now (it may have been set before the frame size).
  RECT rect = channel->GetTrimmingPart();
  if (IsEmpty(rect)) rect = RECT{0, 0, m_frameWidth, m_frameHeight};
  // For a 640x480 frame, part {600,0,700,100} is refused because 700 exceeds 640.
  if (IsEmpty(rect) || rect.right > m_frameWidth || rect.bottom > m_frameHeight) {
    Fail(kFailureBadArgument);
    return FALSE;
  }
  // Nothing that a running frame call, or the owner's notification of the last recording, could
  // still be using is replaced before they have ended.
  server.WaitUntilIdle();
  WaitForFrameCalls();
  // With code 0 TakeFrame refuses this channel, so no frame is cut while the coder and fields
  // change. The code is stored again only after everything is filled in.
  channel->writerCode.store(0, std::memory_order_relaxed);

  // The recorded frame has the trimmed part's size, not the full frame's.
  const CVCoder::FrameSize size{static_cast<uint32_t>(rect.right - rect.left),
                                static_cast<uint32_t>(rect.bottom - rect.top)};
  server.SetFrameRate(frameRate);
  server.SetColorDepth(static_cast<uint32_t>(m_colorDepth));
  // A coder that cannot be made is reported as out of memory.
  if (!server.CreateCoder(code, &size, bitRate)) {
    Fail(kFailureOutOfMemory);
    return FALSE;
  }
  server.SetCallback(&CVideoRecoder::SitCallback, reinterpret_cast<int64_t>(channel));
  server.SetTimeLimit(kServerTimeLimitMs);
  if (!server.SetFileName(fileName)) {
    Fail(kFailureBadArgument);
    return FALSE;
  }
  server.SetDiskReserve(diskReserve);
  // The returned slot size is what the progress and state queries multiply frame counts by.
  const uint32_t slotBytes = server.SetUserBuffer(userBufferBytes, userBuffer);
  server.SetFrameInterval(frameInterval);
  server.SetBufferMode(static_cast<uint32_t>(bufferMode));

  // The channel is filled in before the start: the frame thread reads it once the server records.
  char previousPath[kVideoPathChars];
  // Saved so that a failed Start leaves the path and part as they were.
  std::memcpy(previousPath, channel->filePath, sizeof previousPath);
  const RECT previousPart = channel->GetTrimmingPart();
  std::snprintf(channel->filePath, sizeof channel->filePath, "%s", server.GetFilePath());
  channel->bufferMode = static_cast<uint32_t>(bufferMode);
  // A null reserve is recorded as 0.
  channel->diskReserve = diskReserve != nullptr ? *diskReserve : 0;
  channel->slotBytes.store(slotBytes, std::memory_order_relaxed);
  channel->userBufferBytes = userBufferBytes;
  channel->startTime.store(now, std::memory_order_relaxed);
  channel->lastFrameTime.store(now, std::memory_order_relaxed);
  channel->recordingTime.store(recordingTime, std::memory_order_relaxed);
  channel->framesTaken.store(0, std::memory_order_relaxed);
  channel->framesDropped.store(0, std::memory_order_relaxed);
  channel->discard.store(0, std::memory_order_relaxed);
  channel->SetTrimmingPart(rect);
  channel->recordWidth = size.width;
  channel->recordHeight = size.height;
  channel->writerCode.store(code, std::memory_order_relaxed);

  // On failure the code is cleared again, so the frame thread never cuts into this channel.
  if (!server.Start(fileName)) {
    channel->writerCode.store(0, std::memory_order_relaxed);
    std::memcpy(channel->filePath, previousPath, sizeof previousPath);
    channel->SetTrimmingPart(previousPart);
    Fail(kFailureFile);
    return FALSE;
  }
  return TRUE;
}

// Gives every channel's server the same stamp, including channels that are not recording.
BOOL CVideoRecoder::SetFrameTime() {
  if (!AnyRecording()) return FALSE;
  const uint32_t now = zq::services::RecordingNowMs();
  for (tagRECORD* channel = Head(); channel != nullptr; channel = channel->next) {
    channel->server.SetFrameStamp(now);
  }
  return TRUE;
}

// flippedReady is shared by all channels in one ContinueRecord call. The full-frame flip into
// m_buffer is therefore done once for all AVI channels, and redone only after an MPG1 channel has
// overwritten the buffer.
bool CVideoRecoder::TakeFrame(tagRECORD& channel, const uint8_t* frame, uint8_t* slot, bool& flippedReady) {
  const uint32_t code = channel.writerCode.load(std::memory_order_relaxed);
  const auto width = static_cast<int32_t>(channel.recordWidth);
  const auto height = static_cast<int32_t>(channel.recordHeight);
  const uint64_t origin = channel.partOrigin.load(std::memory_order_acquire);
  const int32_t left = LowOf(origin);
  const int32_t top = HighOf(origin);
  // Refuses the frame when there is no scratch buffer or the part no longer lies inside the
  // current frame.
  if (m_buffer == nullptr || left < 0 || top < 0 || left + width > m_frameWidth || top + height > m_frameHeight) {
    return false;
  }
  if (IsAviWriter(code)) {
    // AVI frames are stored bottom row first: flip the whole frame once per call, then cut the
    // part, mirrored to match.
    if (!flippedReady) {
      ResizeOrient32(m_buffer, m_frameWidth, m_frameHeight, frame, m_frameWidth, m_frameHeight, kPixelOrientFlip);
      flippedReady = true;
    }
    // In the flipped frame the part's rows start here: with a frame height of 480, top 100 and
    // height 200, source rows 100..299 land on rows 180..379.
    const int32_t flippedTop = m_frameHeight - (top + height);
    CopyTrimmedBGRA32ToRGB24(slot, width, 0, 0, m_buffer, m_frameWidth, left, flippedTop, width, height, kPixelOpStore,
                             1);
    return true;
  }
  if (code == kWriterCodeMPG1) {
    // The part goes into m_buffer as packed RGB24 rows of width pixels, then into the slot as YUV
    // planes.
    CopyTrimmedBGRA32ToRGB24(m_buffer, width, 0, 0, frame, m_frameWidth, left, top, width, height, kPixelOpStore, 1);
    flippedReady = false;  // the buffer now holds this part
    zq::services::ConvertRgb24ToYuvPlanes(m_buffer, static_cast<ptrdiff_t>(zq::services::Rgb24RowBytes(width)),
                                          static_cast<uint32_t>(width), static_cast<uint32_t>(height), slot);
    return true;
  }
  return false;
}

BOOL CVideoRecoder::ContinueRecord(const uint8_t* frame) {
  FrameCallScope scope(m_frameCalls);
  if (frame == nullptr) {
    Fail(kFailureBadArgument);
    return FALSE;
  }
  if (!AnyRecording()) {
    Fail(kFailureBusy);
    return FALSE;
  }
  const uint32_t now = zq::services::RecordingNowMs();
  bool flippedReady = false;
  bool stopping = false;
  for (tagRECORD* channel = Head(); channel != nullptr; channel = channel->next) {
    CVServe& server = channel->server;
    if (server.GetState() != CVServe::kRecording) continue;
    bool stopped = false;
    uint8_t* slot = server.GetFreeSlot();
    // With no free slot, a nonzero buffer mode ends the recording as buffer-full; mode 0 drops the
    // frame and keeps recording.
    if (slot == nullptr) {
      if (channel->bufferMode != 0) {
        channel->SetTrimmingPart(kEmpty);
        if (server.RequestStop()) channel->pendingStop = kNotifyBufferFull;
        stopped = true;
      } else {
        channel->framesDropped.fetch_add(1, std::memory_order_relaxed);
      }
    } else if (TakeFrame(*channel, frame, slot, flippedReady) && server.PutFrame(slot)) {
      channel->framesTaken.fetch_add(1, std::memory_order_relaxed);
      channel->lastFrameTime.store(now, std::memory_order_relaxed);
    }
    const uint32_t recordingTime = channel->recordingTime.load(std::memory_order_relaxed);
    // A recordingTime of 0 means no limit. The unsigned subtraction gives the elapsed time even
    // when the millisecond clock wraps.
    if (!stopped && recordingTime != 0 && server.GetState() == CVServe::kRecording &&
        now - channel->startTime.load(std::memory_order_relaxed) >= recordingTime) {
      channel->SetTrimmingPart(kEmpty);
      if (server.RequestStop()) channel->pendingStop = kNotifyRecordingTime;
    }
    stopping = stopping || channel->pendingStop != 0;
  }
  // The owner hears of the stops after this call has stopped counting as a frame call, so it may
  // start a new recording from its notification.
  scope.Leave();
  // pendingStop is cleared before the notification, so a recording started from inside it is not
  // stopped by this loop. The reason goes out negated, so SitCallback passes it on unchanged, and
  // EndRecording(FALSE) keeps the file.
  if (stopping) {
    for (tagRECORD* channel = Head(); channel != nullptr; channel = channel->next) {
      const int reason = channel->pendingStop;
      if (reason == 0) continue;
      channel->pendingStop = 0;
      SitCallback(-reason, 0, reinterpret_cast<int64_t>(channel));
      channel->server.EndRecording(FALSE);
    }
  }
  return TRUE;
}

BOOL CVideoRecoder::YuvConvert(const RECT* rect, const uint8_t* rgb, uint8_t* yuv) {
  // Without a rect the whole frame size is used. The width is formed in 64 bits so the subtraction
  // cannot overflow before the range check.
  const int64_t width = rect != nullptr ? int64_t{rect->right} - rect->left : m_frameWidth;
  const int64_t height = rect != nullptr ? int64_t{rect->bottom} - rect->top : m_frameHeight;
  if (width < 0 || height < 0 || width > 0xFFFFFFFF || height > 0xFFFFFFFF) {
    Fail(kFailureBadArgument);
    return FALSE;
  }
  // With a null source or destination it only checks the size and reports success.
  if (rgb == nullptr || yuv == nullptr) return TRUE;
  zq::services::ConvertRgb24ToYuvPlanes(
      rgb, static_cast<ptrdiff_t>(zq::services::Rgb24RowBytes(static_cast<uint32_t>(width))),
      static_cast<uint32_t>(width), static_cast<uint32_t>(height), yuv);
  return TRUE;
}

// The part is cleared first so frame calls stop cutting into this channel. The owner hears of the
// stop before EndRecording, and a nonzero discard discards the recording.
BOOL CVideoRecoder::StopRecord(uint32_t id, int discard) {
  tagRECORD* channel = FitChannel(id);
  if (channel == nullptr) return FALSE;
  channel->SetTrimmingPart(kEmpty);
  channel->discard.store(discard, std::memory_order_relaxed);
  if (!channel->server.RequestStop()) return FALSE;
  SitCallback(-kNotifyStopCalled, 0, reinterpret_cast<int64_t>(channel));
  return channel->server.EndRecording(discard != 0 ? TRUE : FALSE);
}

BOOL CVideoRecoder::FlushBuffer(uint32_t id, const char* fileName) {
  tagRECORD* channel = FitChannel(id);
  if (channel == nullptr) return FALSE;
  CVServe& server = channel->server;
  // Only an idle channel can be flushed; the path is restored if Flush fails.
  if (server.GetState() != CVServe::kIdle) {
    Fail(kFailureBusy);
    return FALSE;
  }
  server.WaitUntilIdle();
  if (!server.SetFileName(fileName)) {
    Fail(kFailureBadArgument);
    return FALSE;
  }
  WaitForFrameCalls();
  // The path is in place before the server can report the flushed file closed.
  char previousPath[kVideoPathChars];
  std::memcpy(previousPath, channel->filePath, sizeof previousPath);
  std::snprintf(channel->filePath, sizeof channel->filePath, "%s", server.GetFilePath());
  const BOOL flushed = server.Flush(fileName);
  if (!flushed) std::memcpy(channel->filePath, previousPath, sizeof previousPath);
  return flushed;
}

BOOL CVideoRecoder::GetRecordProgress(uint32_t id, uint32_t* reserved, uint32_t* elapsed, uint32_t* recordingTime,
                                      uint32_t* queuedBytes, uint32_t* userBufferBytes) {
  tagRECORD* channel = FitChannel(id);
  if (channel == nullptr) return FALSE;
  // reserved must be null.
  if (reserved != nullptr) {
    Fail(kFailureBadArgument);
    return FALSE;
  }
  // Elapsed runs to the last accepted frame, not to now.
  if (elapsed != nullptr) {
    *elapsed =
        channel->lastFrameTime.load(std::memory_order_relaxed) - channel->startTime.load(std::memory_order_relaxed);
  }
  if (recordingTime != nullptr) *recordingTime = channel->recordingTime.load(std::memory_order_relaxed);
  if (queuedBytes != nullptr) {
    const uint32_t taken = channel->framesTaken.load(std::memory_order_relaxed);
    const uint32_t written = channel->server.GetFramesWritten();
    *queuedBytes = taken > written ? (taken - written) * channel->slotBytes.load(std::memory_order_relaxed) : 0;
  }
  if (userBufferBytes != nullptr) *userBufferBytes = channel->userBufferBytes;
  return TRUE;
}

BOOL CVideoRecoder::GetRecordState(uint32_t id, uint32_t* taken, uint32_t* dropped, uint64_t* bytes) {
  tagRECORD* channel = FitChannel(id);
  if (channel == nullptr) return FALSE;
  const uint32_t framesTaken = channel->framesTaken.load(std::memory_order_relaxed);
  if (taken != nullptr) *taken = framesTaken;
  if (dropped != nullptr) *dropped = channel->framesDropped.load(std::memory_order_relaxed);
  // The product is formed in 64 bits.
  if (bytes != nullptr) *bytes = uint64_t{framesTaken} * channel->slotBytes.load(std::memory_order_relaxed);
  return TRUE;
}

BOOL CVideoRecoder::ResetRecordState(uint32_t id) {
  tagRECORD* channel = FitChannel(id);
  if (channel == nullptr) return FALSE;
  channel->framesTaken.store(0, std::memory_order_relaxed);
  channel->framesDropped.store(0, std::memory_order_relaxed);
  // With slotBytes at 0, every byte figure reads 0 until the next StartRecord sets it again.
  channel->slotBytes.store(0, std::memory_order_relaxed);
  return TRUE;
}

// The caller's right and bottom are inclusive and are stored exclusive: {10,20,109,69} is 100x50
// and is stored as {10,20,110,70}. Frame bounds are checked only once a frame size is set. While
// recording, only a part of the same size is taken, which moves the cut without resizing it.
BOOL CVideoRecoder::SetTrimmingPart(uint32_t id, const RECT* part) {
  tagRECORD* channel = FitChannel(id);
  if (channel == nullptr) return FALSE;
  if (part == nullptr) {
    channel->SetTrimmingPart(kEmpty);
    return TRUE;
  }
  const int64_t width = int64_t{part->right} - part->left + 1;
  const int64_t height = int64_t{part->bottom} - part->top + 1;
  bool accepted = part->left >= 0 && part->top >= 0 && part->right > part->left && part->bottom > part->top;
  if (accepted && (m_frameWidth != 0 || m_frameHeight != 0)) {
    accepted = part->right < m_frameWidth && part->bottom < m_frameHeight;
  }
  if (accepted && channel->server.GetState() == CVServe::kRecording) {
    const RECT current = channel->GetTrimmingPart();
    accepted = width == int64_t{current.right} - current.left && height == int64_t{current.bottom} - current.top;
  }
  if (!accepted) {
    Fail(kFailureBadArgument);
    return FALSE;
  }
  channel->SetTrimmingPart(RECT{part->left, part->top, part->right + 1, part->bottom + 1});
  return TRUE;
}

// Also inclusive on input. INT32_MAX is refused because adding 1 would overflow. An empty region
// is stored as given, and while recording only a region of the same size is taken.
BOOL CVideoRecoder::SetTrimmingRegion(uint32_t id, const RECT* region) {
  tagRECORD* channel = FitChannel(id);
  if (channel == nullptr) return FALSE;
  if (region == nullptr) return TRUE;
  RECT stored = *region;
  if (!IsEmpty(stored)) {
    if (stored.right == INT32_MAX || stored.bottom == INT32_MAX) {
      Fail(kFailureBadArgument);
      return FALSE;
    }
    stored.right += 1;
    stored.bottom += 1;
  }
  if (channel->server.GetState() == CVServe::kRecording) {
    const RECT& current = channel->trimmingRegion;
    if (int64_t{stored.right} - stored.left != int64_t{current.right} - current.left ||
        int64_t{stored.bottom} - stored.top != int64_t{current.bottom} - current.top) {
      Fail(kFailureBadArgument);
      return FALSE;
    }
  }
  channel->trimmingRegion = stored;
  return TRUE;
}

BOOL CVideoRecoder::GetTrimmingRegion(uint32_t id, RECT* out) {
  // Checked before FitChannel, so a null out creates no channel.
  if (out == nullptr) {
    Fail(kFailureBadArgument);
    return FALSE;
  }
  tagRECORD* channel = FitChannel(id);
  if (channel == nullptr) return FALSE;
  // Undoes the exclusive form that SetTrimmingRegion stored, so the caller gets back inclusive
  // edges.
  RECT region = channel->trimmingRegion;
  if (!IsEmpty(region)) {
    region.right -= 1;
    region.bottom -= 1;
  }
  *out = region;
  return TRUE;
}
