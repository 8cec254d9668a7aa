// Recording: live-view frames written to AVI or MPEG files by the camera's video recorder, on one
// or more channels. The camera adapts live view to the recording size and binning at the first
// start (and puts it back at the end), fills its own pair of record-cache buffers, and turns the
// recorder's notifications into reports for the application.
//
// Threads: the interface operations run on application threads (StopRECRecord also on the timer
// thread, at a live-view time-out); starts, stops and flushes are serialised by the recording
// mutex. SitCallback runs on the recorder's threads and only queues reports. UpdateRecTrimming
// runs on the board thread, ProcessRecordingEnd on the delivery thread.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "CameraLocking.h"
#include "RecordRegions.h"
#include "CameraTaskCore.h"
#include "driver/CameraZQ.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ImageProcessor.h"
#include "services/MpegCoder.h"
#include "services/VideoRecorder.h"

namespace {

// A file name must stay below this length.
constexpr size_t kMaxRecordFileName = 255;
// The frame interval is 0 (every frame) or 15 .. 1000 ms.
constexpr uint32_t kMinFrameInterval = 15;
constexpr uint32_t kMaxFrameInterval = 1000;
// Recorded frames are BGRA words.
constexpr uint64_t kRecordBytesAPixel = 4;
constexpr uint32_t kDefaultRecordFrameRate = 60;
// The MPEG bit rates of the ini are meant for 680 x 512 pixels and scale with the area.
constexpr double kBitRateReferenceArea = 348160.0;
constexpr uint32_t kMinBitRate = 100000;
constexpr uint32_t kMaxBitRate = 30000000;
// The base's limit on the recorded part.
constexpr int32_t kMaxRecordWidth = 1360;
constexpr int32_t kMaxRecordHeight = 1024;
// How long the end of a recording retries to stop live view (a setting being changed keeps it
// paused for a while) before it leaves live view running for the application to stop.
constexpr int kStopLiveViewTries = 2500;

struct FormatRow {
  int32_t format;
  uint32_t writerCode;
  int32_t bitRateKey;  // CMPEGParameter key, -1: no bit rate
  const char* extensions[2];
};

// The recording formats: the writer, the bit-rate key and the file extensions of each. Format 4
// passes the name check as AVI but cannot be recorded.
constexpr FormatRow kFormats[] = {
    {0, CCameraZQ::kRecWriterAvi, -1, {"avi", nullptr}},
    {1, CCameraZQ::kRecWriterMpeg, CMPEGParameter::kBitRateHigh, {"mpg", "mpeg"}},
    {2, CCameraZQ::kRecWriterMpeg, CMPEGParameter::kBitRateMid, {"mpg", "mpeg"}},
    {3, CCameraZQ::kRecWriterMpeg, CMPEGParameter::kBitRateLow, {"mpg", "mpeg"}},
    {4, 0, -1, {"avi", nullptr}},
};

const FormatRow* FindFormat(int32_t format) {
  for (const FormatRow& row : kFormats) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

// The extension of the last path component (after its last dot), or null when it has none.
const char* ExtensionOf(const char* name) {
  const char* component = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') component = p + 1;
  }
  const char* dot = std::strrchr(component, '.');
  if (dot == nullptr || dot[1] == '\0') return nullptr;
  return dot + 1;
}

bool SameTextIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const auto ca = static_cast<unsigned char>(*a);
    const auto cb = static_cast<unsigned char>(*b);
    if ((ca >= 'A' && ca <= 'Z' ? ca + 32 : ca) != (cb >= 'A' && cb <= 'Z' ? cb + 32 : cb)) return false;
  }
  return *a == '\0' && *b == '\0';
}

void PollPause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace

// --- Pure helpers ---------------------------------------------------------------------------

int CCameraZQ::GetRecordCodec(tagCAM_REC_FORMAT format, int64_t area, uint32_t* writerCode, uint32_t* bitRate) {
  const FormatRow* row = FindFormat(format);
  if (row == nullptr || row->writerCode == 0) return 0;
  uint32_t rate = 0;
  if (row->bitRateKey >= 0) {
    const CMPEGParameter parameter;
    parameter.GetParam(static_cast<uint32_t>(row->bitRateKey), &rate);
    if (rate != 0) {
      const double scaled = static_cast<double>(rate) * (static_cast<double>(area) / kBitRateReferenceArea);
      if (scaled < kMinBitRate) {
        rate = kMinBitRate;
      } else if (scaled > kMaxBitRate) {
        rate = kMaxBitRate;
      } else {
        rate = static_cast<uint32_t>(scaled);
      }
    }
  }
  if (writerCode != nullptr) *writerCode = row->writerCode;
  if (bitRate != nullptr) *bitRate = rate;
  return 1;
}

bool CCameraZQ::CheckRecordFileName(tagCAM_REC_FORMAT format, const char* name) {
  if (name == nullptr) return false;
  const char* extension = ExtensionOf(name);
  if (extension == nullptr) return false;
  const FormatRow* row = FindFormat(format);
  if (row == nullptr) return true;
  for (const char* wanted : row->extensions) {
    if (wanted != nullptr && SameTextIgnoringCase(extension, wanted)) return true;
  }
  return false;
}

int CCameraZQ::CheckRecordTrimmingRegion(tagCAM_REC_FORMAT, const tagRECT* region) {
  if (region == nullptr) return 0;
  const int64_t width = int64_t{region->right} - region->left;
  const int64_t height = int64_t{region->bottom} - region->top;
  return width < kMaxRecordWidth && height < kMaxRecordHeight ? 1 : 0;
}

void CCameraZQ::ConvertRecordRect(tagRECT& rect, int toRecording) {
  if (State() != kCamStateRecording && m_recording.load() == 0 && m_recordingEnd.load() == 0) return;
  const int32_t live = m_lvCondition.width;
  const int32_t saved = m_savedLvCondition.width;
  tagCAM_RECTANGLE_EX region{rect.left, rect.top, rect.right, rect.bottom};
  if (toRecording != 0) {
    ScaleRecordRect(&region, live, saved);
  } else {
    ScaleRecordRect(&region, saved, live);
  }
  rect = tagRECT{region.left, region.top, region.right, region.bottom};
}

int CCameraZQ::GetRECFrameRate(int32_t, tagCAM_REC_BINNING_MODE, uint32_t*) { return 0; }

int CCameraZQ::SetRecInformation() { return 1; }

unsigned char* CCameraZQ::CurrentRecCacheBuffer() {
  std::vector<unsigned char>& buffer = m_recCacheBuffers[m_recCacheIndex.load() & 1];
  return buffer.empty() ? nullptr : buffer.data();
}

// --- Live-view geometry ---------------------------------------------------------------------

int CCameraZQ::SetupBinningSize(const tagCAM_LV_CONDITION& condition) {
  const bool larger = condition.width > m_lvWidth || condition.height > m_lvHeight;
  const bool smaller = condition.width < m_lvWidth || condition.height < m_lvHeight;
  if (larger && SetLVImageSize(1, condition.width, condition.height) == 0) return 0;
  if (condition.binningMode != m_lvBinning &&
      SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(condition.binningMode)) == 0) {
    return 0;
  }
  if (!larger && smaller && SetLVImageSize(1, condition.width, condition.height) == 0) return 0;
  return 1;
}

// Sets the zoom saved at the recording's start again (its position in user coordinates).
static int RestoreSavedZoom(CCameraZQ& camera, CCoordinatesConverterZQ* converter, const tagCAM_LV_CONDITION& saved) {
  int32_t x = saved.zoomX;
  int32_t y = saved.zoomY;
  double rate = 1.0;
  if (converter != nullptr) {
    const auto value = static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(saved.zoomRate);
    converter->ConvertCCDAxis(&x, &y, value);
    rate = converter->GetLVZoomRateCoef(value);
  }
  return camera.SetLVZoom(1, x, y, rate);
}

int CCameraZQ::RestoreRecParamToLvParam() {
  const tagCAM_LV_CONDITION saved = m_savedLvCondition;
  if (m_lvSizeId != saved.imageSize || m_lvBinning != saved.binningMode) SetupBinningSize(saved);
  if (m_lvZoomValue != saved.zoomRate) RestoreSavedZoom(*this, m_pCoordinatesConverter.get(), saved);
  MemoryLVCondition();
  if (m_lvCondition.orientation != saved.orientation && m_pImageProcessor != nullptr) {
    // Setting the saved orientation and then the current one again renews everything that
    // follows the orientation.
    tagCAM_IP_ORIENTATION current{};
    int32_t mount = 0;
    if (m_pImageProcessor->GetOrientation(1, &current, &mount) != 0) {
      SetIPOrientation(1, static_cast<tagCAM_IP_ORIENTATION>(saved.orientation), mount);
      SetIPOrientation(1, static_cast<tagCAM_IP_ORIENTATION>(m_lvCondition.orientation), mount);
    }
  }
  return 1;
}

int CCameraZQ::UpdateRecTrimming() {
  // Without a running recording there is no part to move; the next start applies the regions.
  if (m_recording.load() == 0 || m_pVideoRecorder == nullptr) return 1;
  if (m_recTrimmingRenewed.exchange(0) == 0) return 1;
  for (int32_t n = m_pVideoRecorder->AllChannel() - 1; n >= 0; --n) {
    if (m_pVideoRecorder->AskRunning(n) == 0) continue;
    const uint32_t channel = m_pVideoRecorder->ForChannel(n);
    RECT region{};
    if (m_pVideoRecorder->GetTrimmingRegion(channel, &region) == 0 || IsEmptyRect(region)) continue;
    // Same size only: a moved region moves the part, a resized one is refused by the recorder.
    m_pVideoRecorder->SetTrimmingPart(channel, &region);
  }
  return 1;
}

// --- Start, continue, stop --------------------------------------------------------------------

namespace {

// Only call mode 1 is refused by the recording operations that run asynchronously.
bool RefusesMode(int mode) { return mode == 1; }

}  // namespace

int CCameraZQ::StartRecordingChannel(int mode, uint32_t channel, uint32_t recordingTime, uint32_t frameInterval,
                                     tagCAM_REC_RECORD_MODE recordMode, unsigned char* buffer, uint32_t bufferBytes,
                                     char* fileName, uint32_t writerCode, const tagCAM_DISK_SIZE_EX* diskReserve,
                                     uint32_t bitRate) {
  CVideoRecoder* recorder = m_pVideoRecorder.get();
  const uint64_t* reserve = diskReserve != nullptr ? &diskReserve->bytes : nullptr;
  if (recorder->StartRecord(channel, recordingTime, frameInterval, recordMode == 1 ? 1 : 0, buffer, bufferBytes,
                            fileName, static_cast<int32_t>(writerCode), reserve, bitRate, m_recFrameRate) == 0) {
    return 0;
  }
  if (State() == kCamStateIdle) {
    m_recCacheIndex.store(0);
    // Set before the start: the first frame may be delivered before StartLVMovie returns.
    m_recLiveBuffer.store(CurrentRecCacheBuffer());
    if (StartLVMovie(mode, CurrentRecCacheBuffer()) == 0) {
      m_recLiveBuffer.store(nullptr);
      // The channel started for nothing: it is stopped and its file discarded.
      m_recStopping.fetch_add(1);
      recorder->StopRecord(channel, 1);
      m_recStopping.fetch_sub(1);
      return 0;
    }
  }
  SetState(kCamStateRecording);
  m_recording.store(1);
  m_recordingEnd.store(0);
  return 1;
}

int CCameraZQ::StartRECRecord(int mode, uint32_t channel, uint32_t recordingTime, uint32_t frameInterval,
                              tagCAM_REC_RECORD_MODE recordMode, unsigned char* buffer, uint32_t bufferBytes,
                              char* fileName, tagCAM_REC_FORMAT format, tagCAM_DISK_SIZE_EX* diskReserve) {
  if (!CheckFuncEnable(kFuncStartRECRecord)) return 0;
  if (RefusesMode(mode)) return SetError(kCAM_WRONG_SYNCHRONIZED_MODE), 0;
  if (frameInterval != 0 && (frameInterval < kMinFrameInterval || frameInterval > kMaxFrameInterval)) {
    return SetError(kCAM_REC_INVALID_FRAMETIME), 0;
  }
  if (!CheckRecordFileName(format, fileName) || std::strlen(fileName) >= kMaxRecordFileName) {
    return SetError(kCAM_REC_INVALID_FILENAME), 0;
  }
  CVideoRecoder* recorder = m_pVideoRecorder.get();
  if (recorder == nullptr) return SetError(kCAM_REC_START_ERROR), 0;
  auto lock = LockCameraMutex(m_recMutex.get());
  // The end of the last recording is still to put the camera back (callback 9 not delivered
  // yet): a channel started now would be left running in a camera that no longer records.
  if (m_recordingEnd.load() != 0) return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  // A channel still busy with its last recording is left alone (its part of the frame too).
  const CVideoRecoder::tagRECORD* record = recorder->FitChannel(channel);
  if (record == nullptr || record->server.GetState() != CVServe::kIdle) return SetError(kCAM_REC_START_ERROR), 0;

  // What the start changed so far, for the rollback.
  bool liveViewAdapted = false;
  bool partTouched = false;
  auto fail = [&](int32_t error) {
    // The failing step's error stays: the rollback only puts things back.
    const tagCAM_ERROR code = error != 0 ? static_cast<tagCAM_ERROR>(error) : ErrorCode();
    const int32_t detail = error != 0 ? static_cast<int32_t>(kCAM_NO_DETAIL_ERROR) : DetailCode();
    if (partTouched) recorder->SetTrimmingPart(channel, nullptr);
    if (liveViewAdapted) {
      RestoreRecParamToLvParam();
      MemoryLVCondition();
    }
    SetErrors(code, detail);
    return 0;
  };

  const bool firstChannel = State() != kCamStateRecording && m_recording.load() == 0;
  if (firstChannel) {
    tagCAM_IP_COLOR_MODE color{};
    if (m_pImageProcessor != nullptr && m_pImageProcessor->GetColor(1, &color) != 0) {
      recorder->SetColorDepth(color == 1 || color == 5 ? 8 : 24);
    }
    int32_t width = 0;
    int32_t height = 0;
    recorder->GetImageSize(&width, &height);
    if (width == 0 && height == 0) {
      width = m_lvWidth;
      height = m_lvHeight;
    }
    // Live view writes whole frames of the recording size into the record-cache buffers.
    const uint64_t frameBytes =
        uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * kRecordBytesAPixel;
    if (width <= 0 || height <= 0 || frameBytes > m_recCacheBytes || recorder->SetImageSize(width, height) == 0) {
      return SetError(kCAM_REC_LACK_OF_MEMORY), 0;
    }
    MemoryLVCondition();
    m_lvCondition.binningMode = m_lvBinning;
    m_savedLvCondition = m_lvCondition;
    m_savedSiaTrimmingRegion = m_siaTrimmingRegion;
    if (m_lvCondition.zoomRate != 0 && SetLVZoom(1, 0, 0, 1.0) == 0) return 0;
    liveViewAdapted = true;
    tagCAM_LV_CONDITION wanted = m_lvCondition;
    wanted.width = width;
    wanted.height = height;
    wanted.binningMode = m_recBinning;
    if (SetupBinningSize(wanted) == 0) return fail(0);
    MemoryLVCondition();
    m_lvCondition.binningMode = m_recBinning;
    m_recFrameDescription[0] = width;
    m_recFrameDescription[1] = height;
    m_recFrameDescription[2] = 3;
    m_recFrameDescription[3] = 1;
    m_recFrameDescription[4] = 8;
    m_savedCameraState.store(State());
    uint32_t rate = 0;
    m_recFrameRate = GetRECFrameRate(width, static_cast<tagCAM_REC_BINNING_MODE>(m_recBinning), &rate) != 0
                         ? rate
                         : kDefaultRecordFrameRate;
  }

  // The part of the frame this channel records: its region converted to frame coordinates, or
  // the whole frame.
  RECT region{};
  recorder->GetTrimmingRegion(channel, &region);
  if (!IsEmptyRect(region)) {
    const tagCAM_RECTANGLE_EX given{region.left, region.top, region.right, region.bottom};
    tagCAM_RECTANGLE_EX converted{};
    if (m_pCoordinatesConverter == nullptr ||
        m_pCoordinatesConverter->ConvertRegionInCurrentLVCondition(&m_lvCondition, &given, &converted, 0) == 0) {
      return fail(kCAM_REC_INVALID_TRIMMINGREGION);
    }
    // The recorder's regions follow the live-view geometry (RenewSIATrimmingRegion and
    // SetRECTrimmingRegion keep them so): no further scaling.
    region = RECT{converted.left, converted.top, converted.right, converted.bottom};
    partTouched = true;
    if (recorder->SetTrimmingPart(channel, &region) == 0) return fail(kCAM_REC_INVALID_TRIMMINGREGION);
  } else {
    int32_t width = 0;
    int32_t height = 0;
    recorder->GetImageSize(&width, &height);
    region = RECT{0, 0, width - 1, height - 1};
  }
  if (CheckRecordTrimmingRegion(format, &region) == 0) return fail(kCAM_REC_INVALID_TRIMMINGREGION);

  const int64_t area = IsEmptyRect(region)
                           ? int64_t{m_lvWidth} * m_lvHeight
                           : (int64_t{region.right} - region.left + 1) * (int64_t{region.bottom} - region.top + 1);
  uint32_t writerCode = 0;
  uint32_t bitRate = 0;
  if (GetRecordCodec(format, area, &writerCode, &bitRate) == 0) return fail(kCAM_REC_INVALID_FORMAT);

  partTouched = true;
  if (StartRecordingChannel(mode, channel, recordingTime, frameInterval, recordMode, buffer, bufferBytes, fileName,
                            writerCode, diskReserve, bitRate) == 0) {
    return fail(kCAM_REC_START_ERROR);
  }
  return 1;
}

int CCameraZQ::ContinueRECRecord(int mode, unsigned char* buffer) {
  // A frame may reach the application before the start that asked for it has returned.
  { auto waitForStart = LockCameraMutex(m_recMutex.get()); }
  if (!CheckFuncEnable(kFuncContinueRECRecord)) return 0;
  if (RefusesMode(mode)) return SetError(kCAM_WRONG_SYNCHRONIZED_MODE), 0;
  // Announced before the recording flag is read: the end of the recording either sees the
  // continue and waits for it, or the continue sees the flag down.
  m_recContinuing.fetch_add(1);
  struct Done {
    std::atomic<int32_t>& count;
    ~Done() { count.fetch_sub(1); }
  } done{m_recContinuing};
  if (m_recording.load() == 0) return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  // Recording takes frames into the camera's own buffers.
  if (buffer != nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  // The state reads 5 while live view continues, so that a stop waits for it.
  int32_t expected = kCamStateRecording;
  if (!m_state.compare_exchange_strong(expected, kCamStateLiveView)) {
    return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  }
  const int32_t previous = m_recCacheIndex.load();
  unsigned char* const previousBuffer = m_recLiveBuffer.load();
  m_recCacheIndex.store(previous ^ 1);
  m_recLiveBuffer.store(CurrentRecCacheBuffer());
  const int result = ContinueLVMovie(mode, CurrentRecCacheBuffer());
  if (result == 0) {
    // The frame in flight stays in the buffer it was given.
    m_recCacheIndex.store(previous);
    m_recLiveBuffer.store(previousBuffer);
  }
  expected = kCamStateLiveView;
  m_state.compare_exchange_strong(expected, kCamStateRecording);
  return result;
}

int CCameraZQ::StopRECRecord(int mode, uint32_t channel, int discard) {
  // A continue in progress finishes first.
  while (m_recording.load() != 0 && State() == kCamStateLiveView) PollPause();
  auto lock = LockCameraMutex(m_recMutex.get());
  if (!CheckFuncEnable(kFuncStopRECRecord)) return 0;
  if (RefusesMode(mode)) return SetError(kCAM_WRONG_SYNCHRONIZED_MODE), 0;
  if (m_pVideoRecorder == nullptr) return SetError(kCAM_REC_STOP_ERROR), 0;
  m_recStopping.fetch_add(1);
  const BOOL stopped = m_pVideoRecorder->StopRecord(channel, discard);
  m_recStopping.fetch_sub(1);
  if (stopped == 0) return SetError(kCAM_REC_STOP_ERROR), 0;
  return 1;
}

// --- Recorder queries and flush ---------------------------------------------------------------

int CCameraZQ::GetRECRecordProgress(int mode, uint32_t channel, uint32_t* reserved, uint32_t* elapsed,
                                    uint32_t* recordingTime, uint32_t* queuedBytes, uint32_t* userBufferBytes) {
  if (m_pVideoRecorder == nullptr) return 0;
  if (!CheckFuncEnable(kFuncGetRECRecordProgress) || !CheckSyncMode(mode)) return 0;
  if (m_pVideoRecorder->GetRecordProgress(channel, reserved, elapsed, recordingTime, queuedBytes, userBufferBytes) ==
      0) {
    return SetError(kCAM_API_INVALID_PARAM), 0;
  }
  return 1;
}

int CCameraZQ::GetRECRecordState(int mode, uint32_t channel, uint32_t* taken, uint32_t* dropped,
                                 tagCAM_DISK_SIZE_EX* bytes) {
  if (m_pVideoRecorder == nullptr) return 0;
  if (!CheckFuncEnable(kFuncGetRECRecordState) || !CheckSyncMode(mode)) return 0;
  if (m_pVideoRecorder->GetRecordState(channel, taken, dropped, bytes != nullptr ? &bytes->bytes : nullptr) == 0) {
    return SetError(kCAM_API_INVALID_PARAM), 0;
  }
  return 1;
}

int CCameraZQ::ResetRECRecordState(int mode, uint32_t channel) {
  if (m_pVideoRecorder == nullptr) return 0;
  if (!CheckFuncEnable(kFuncResetRECRecordState) || !CheckSyncMode(mode)) return 0;
  if (m_pVideoRecorder->ResetRecordState(channel) == 0) return SetError(kCAM_API_INVALID_PARAM), 0;
  return 1;
}

int CCameraZQ::FlushRECBuffer(int mode, uint32_t channel, char* fileName) {
  CVideoRecoder* recorder = m_pVideoRecorder.get();
  if (recorder == nullptr) return 0;
  if (!CheckFuncEnable(kFuncFlushRECBuffer)) return 0;
  if (RefusesMode(mode)) return SetError(kCAM_WRONG_SYNCHRONIZED_MODE), 0;
  auto lock = LockCameraMutex(m_recMutex.get());
  CVideoRecoder::tagRECORD* record = recorder->FitChannel(channel);
  if (record == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  // The frames kept are written by the channel's last writer: MPEG names for MPEG, AVI names
  // for everything else.
  const auto format = static_cast<tagCAM_REC_FORMAT>(record->writerCode.load() == kRecWriterMpeg ? 3 : 0);
  if (!CheckRecordFileName(format, fileName) || std::strlen(fileName) >= kMaxRecordFileName) {
    return SetError(kCAM_REC_INVALID_FILENAME), 0;
  }
  if (recorder->FlushBuffer(channel, fileName) == 0) return SetError(kCAM_REC_START_ERROR), 0;
  return 1;
}

// --- Recorder notifications and the end of a recording -----------------------------------------

int64_t CCameraZQ::SitCallback(int event, uint64_t channel, int64_t camera) {
  auto* self = reinterpret_cast<CCameraZQ*>(camera);
  if (self == nullptr) return 0;
  CVideoRecoder* recorder = self->m_pVideoRecorder.get();
  const auto id = static_cast<uint32_t>(channel);
  auto queue = [self, channel](int32_t report, void* value2) {
    zq::platform::MutexLock lock(self->m_recReportMutex);
    if (self->m_recReportsClosed || self->m_pTaskCore == nullptr) return;
    self->m_pTaskCore->ReserveReportAbove(static_cast<tagVREL_MESSAGE>(report), channel, kCAM_NO_ERROR, value2, self,
                                          1);
  };
  if (event == 0) {
    // The channel's file is closed: its path, or nothing when the recording was discarded.
    void* name = nullptr;
    CVideoRecoder::tagRECORD* record = recorder != nullptr ? recorder->FitChannel(id) : nullptr;
    if (record != nullptr) {
      if (record->discard.load() != 0) {
        std::remove(record->filePath);
      } else {
        name = record->filePath;
      }
    }
    queue(kCAM_CALLBACK_REC_EVENT_10, name);
    return 0;
  }
  if (event < 0) {
    queue(kCAM_CALLBACK_REC_FINISHED, nullptr);
    return 0;
  }
  queue(kCAM_CALLBACK_REC_EVENT_8, reinterpret_cast<void*>(static_cast<intptr_t>(event - 1)));
  if (recorder == nullptr || self->m_recording.load() == 0 || recorder->AskRunning(-1) != 0) return 0;
  {
    zq::platform::MutexLock decision(self->m_recEndDecision);
    if (self->m_recording.load() == 0) return 0;
    // The end flag goes up before the recording flag comes down: the live-view getters report
    // the saved condition throughout.
    self->m_recordingEnd.store(1);
    self->m_recording.store(0);
  }
  return SitCallback(-1, channel, camera);
}

void CCameraZQ::ProcessRecordingEnd() {
  // Only the recorder's end report counts (an application may push a report 9 of its own).
  if (m_recordingEnd.load() == 0) return;
  const int32_t saved = m_savedCameraState.load();
  // A continue in progress finishes first; no later frame belongs to the recording.
  while (m_recContinuing.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  m_recLiveBuffer.store(nullptr);
  if (saved == kCamStateIdle) {
    // Live view ran only for the recording: it stops.
    m_lvStopRequest.store(1);
    int32_t expected = kCamStateRecording;
    if (m_state.compare_exchange_strong(expected, kCamStateLiveView)) {
      for (int tries = 0; StopLVMovie(1) == 0 && tries < kStopLiveViewTries; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  } else {
    SetState(saved);
  }
  RestoreRecParamToLvParam();
  m_recordingEnd.store(0);
}

tagVRELRESULT CCameraZQ::DeliverRecordedFrame(int64_t error, CAM_CALLBACK_FUNC callback, void* userData) {
  unsigned char* const frame = m_recLiveBuffer.load();
  CVideoRecoder* const recorder = m_pVideoRecorder.get();
  if (frame == nullptr || recorder == nullptr || m_recStopping.load() != 0 || recorder->AskRunning(-1) == 0) {
    return VREL_FAILED;
  }
  if (m_lvStopRequest.load() != 0) return VREL_OK;
  // A movie error leaves the frame incomplete, and live view still transferring into it.
  const bool whole = error != kCAM_LV_MOVIE_ERROR;
  if (whole) {
    SetRecInformation();
    recorder->SetFrameTime();
  }
  m_recDeliveredFrame = frame;
  callback(this, kCAM_CALLBACK_REC_FRAME, reinterpret_cast<uint64_t>(m_pRecFrameInfo),
           reinterpret_cast<int64_t>(&m_recDeliveredFrame), static_cast<tagCAM_ERROR>(error), userData);
  if (whole && m_recStopping.load() == 0) recorder->ContinueRecord(frame);
  return VREL_OK;
}
