// Live view: one frame per handshake from the head through the capture board into the
// application's buffer. The application's thread starts, continues and stops; the board thread of
// message 1224 re-arms and copies each transfer; the task thread runs the per-frame part work and
// queues callback 2; the timer thread ends a live view whose frames stopped coming.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "CameraLocking.h"
#include "CameraTaskCore.h"
#include "board/ColorFormat.h"
#include "core/TaskCoreTypes.h"
#include "board/VirtualCamera.h"
#include "PartErrors.h"
#include "driver/CameraZQ.h"
#include "driver/PixelRoutines.h"
#include "driver/TimeOut.h"
#include "parts/BlackBalancer.h"
#include "parts/ExposureController.h"
#include "parts/FocusIndicator.h"
#include "parts/ImageProcessor.h"
#include "parts/WhiteBalancer.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Ini.h"
#include "platform/Thread.h"
#include "services/Plugin.h"
#include "services/VideoRecorder.h"

namespace {

constexpr tagVREL_STARTSTOPMODES kScanMode = static_cast<tagVREL_STARTSTOPMODES>(0);
constexpr int32_t kTaskEventFrameComplete = 2;
constexpr tagVRELNCODE kKeepTaskState = VRELN_KEEP_STATE;
constexpr tagVRELRESULT kMovieErrorResult = static_cast<tagVRELRESULT>(1);
// Drains after the head is stopped, so that board callbacks already in flight are through.
constexpr uint32_t kPauseDrainMs = 100;
// Real-time poll of the task and delivery threads between frames: longer than the copy of the
// largest live frame on a busy machine, short against a frame's time at camera rates (a few
// percent of one core at 30 frames a second).
constexpr uint32_t kLVHandOffSpinUs = 500;
constexpr uint32_t kStopDrainMs = 60;
// A transfer that completes this soon after a start left the head before the start.
constexpr uint32_t kStartWindowMs = 2;
// The destination height the mask-line counts are given for.
constexpr int32_t kMaskReferenceHeight = 512;

// Lines masked at top and bottom by (live-view binning, still binning): the larger binning
// decides.
struct MaskLineRow {
  int32_t lvBinning;
  int32_t stillBinning;
  int32_t lines;
};
constexpr MaskLineRow kMaskLines[16] = {
    {0, 0, 0}, {0, 1, 1}, {0, 2, 6}, {0, 3, 16}, {1, 0, 1},  {1, 1, 1},  {1, 2, 6},  {1, 3, 16},
    {2, 0, 6}, {2, 1, 6}, {2, 2, 6}, {2, 3, 16}, {3, 0, 16}, {3, 1, 16}, {3, 2, 16}, {3, 3, 16},
};

// The image processor's orientation index (none, flip, mirror, rotate) as the pixel routines'
// orientation code.
constexpr int32_t kOrientationCodes[4] = {kPixelOrientNone, kPixelOrientFlip, kPixelOrientMirror,
                                          kPixelOrientRotate180};

int32_t TimeStamp() { return static_cast<int32_t>(zq::platform::GetTickCount() | 1u); }

// The colour-difference unpacking of the simulator's YUV frames; its tables are read only.
const CColorFormat& ColorFormat() {
  static const CColorFormat format;
  return format;
}

template <typename Part>
int32_t ErrorCodeOf(Part* part) {
  tagCAM_ERROR error = kCAM_NO_ERROR;
  if (part != nullptr) part->GetLastError(&error);
  return error;
}

}  // namespace

// --- Sub-state --------------------------------------------------------------------------------

// While live view runs, the task and delivery threads poll for the next frame's hand-off a
// little before they sleep (see CVrelTaskCore::SetHandOffSpin); stopped, they sleep at once.
void CCameraZQ::SetLVState(tagE_CAMSTATE_LV state) {
  m_lvState.store(state);
  if (m_pTaskCore != nullptr) m_pTaskCore->SetHandOffSpin(state == E_CAMSTATE_LV_STOPPED ? 0 : kLVHandOffSpinUs);
}

// --- Model steps the base answers ---------------------------------------------------------------

int CCameraZQ::DetermineLVDestinationSizeForCopy(int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr) return 0;
  if (m_lvCcdType == 1) {
    *width = 1434;
    *height = 1050;
  } else {
    *width = m_lvWidth;
    *height = m_lvHeight;
  }
  return 1;
}

int CCameraZQ::SelectLVImageTypeID(tagE_IMAGETYPE* type) {
  if (type != nullptr) *type = E_IMAGETYPE_NONE;
  return 0;
}

int CCameraZQ::DecodeLVImageData(unsigned char*, int32_t, int32_t) { return 1; }
bool CCameraZQ::DecodeLVImageDataInto(const unsigned char*, int32_t, int32_t, unsigned char*, int32_t) { return false; }
int CCameraZQ::CheckColorAndBytesAChannel(tagCAM_IP_COLOR_MODE, int32_t) { return 1; }
int CCameraZQ::ExecLVPatchProcessInMovieStart() { return 1; }

int32_t CCameraZQ::PrepareLV(int32_t result) {
  if (m_pBoard == nullptr || GetLvTotalTransNum(m_lvImageType) != 1) return result;
  void* data = nullptr;
  m_lvSourceOffset = 0;
  result += m_pBoard->ReadData(m_frameBuffers[0].data(), &data, 0);
  result += m_pBoard->StartScan(kScanMode);
  AdvanceExpectedFrame();
  return result;
}

int32_t CCameraZQ::PossessContinuativeLV(int32_t result) {
  if (m_pBoard == nullptr) return result;
  const int32_t transfers = GetLvTotalTransNum(m_lvImageType);
  if (transfers == 1) result += m_pBoard->InstructCamera(E_INSID_LV_NEXT_TRANSFER);
  // The frame's last transfer, after the ones before it.
  const size_t previous = m_lvSourceOffset;
  m_lvSourceOffset = LVPartOffset(transfers);
  if (CopyLVImageData() == 0) result += VREL_FAILED;
  m_lvSourceOffset = previous;
  return result;
}

int32_t CCameraZQ::PossessPassContinuativeLV(int32_t result) {
  if (m_pBoard == nullptr) return result;
  const bool single = GetLvTotalTransNum(m_lvImageType) == 1;
  if (single) result += m_pBoard->InstructCamera(E_INSID_LV_NEXT_TRANSFER);
  void* data = nullptr;
  m_lvSourceOffset = 0;
  result += m_pBoard->ReadData(m_frameBuffers[0].data(), &data, 0);
  result += m_pBoard->StartScan(kScanMode);
  AdvanceExpectedFrame();
  if (!single) result += m_pBoard->InstructCamera(E_INSID_LV_NEXT_TRANSFER);
  return result;
}

int32_t CCameraZQ::GetLVPassCount(int32_t count) { return count; }

int32_t CCameraZQ::GetLvNop() { return m_lvPassCount > 0 ? m_lvPassCount : GetLvTotalTransNum(m_lvImageType); }

int CCameraZQ::UpdateLVImageSize() {
  m_lvDeliveredWidth.store(m_lvWidth);
  m_lvDeliveredHeight.store(m_lvHeight);
  return 1;
}

int CCameraZQ::ExecOBCorection() { return 1; }
int CCameraZQ::SetLvInformation() { return 1; }

int CCameraZQ::MaskTopAndBottomOfLVImageData(void* buffer, int32_t width, int32_t height, int32_t lines) {
  if (buffer == nullptr || width <= 0 || height <= 0 || lines <= 0) return 1;
  const int32_t masked = std::min(lines, (height + 1) / 2);
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  auto* pixels = static_cast<unsigned char*>(buffer);
  std::memset(pixels, 0, rowBytes * static_cast<size_t>(masked));
  std::memset(pixels + rowBytes * static_cast<size_t>(height - masked), 0, rowBytes * static_cast<size_t>(masked));
  return 1;
}

int CCameraZQ::UpdateExposureControlCondition() {
  if (m_pExposureController == nullptr) return 1;
  if (m_pWhiteBalancer != nullptr) {
    double red = 1.0;
    double green = 1.0;
    double blue = 1.0;
    if (m_pWhiteBalancer->GetRGBGain(1, &red, &green, &blue) != 0) m_pExposureController->SetWBGain(red, green, blue);
  }
  if (m_pBlackBalancer != nullptr) {
    int16_t red = 0;
    int16_t green = 0;
    int16_t blue = 0;
    if (m_pBlackBalancer->GetRGBOffset(1, &red, &green, &blue) != 0) {
      m_pExposureController->SetBBOffset(red, green, blue);
    }
  }
  m_pExposureController->SetLVBinningMode(static_cast<tagCAM_LV_BINNING_MODE>(m_lvBinning));
  tagCAM_RECTANGLE_EX region{};
  if (m_pExposureController->GetRegion(1, &region) != 0) m_pExposureController->SetRegionBuffer(region);
  return 1;
}

int CCameraZQ::SetEXPAdjustmentGainToLUT() {
  if (m_pExposureController == nullptr || m_pImageProcessor == nullptr) return 1;
  m_pImageProcessor->SetEXPAdjustmentGainToLUT(m_pExposureController->GetAdjustmentGainForLUT());
  return 1;
}

// --- Board and parts helpers --------------------------------------------------------------------

int32_t CCameraZQ::LiveStopFirmAndDMA() {
  if (m_pBoard == nullptr) return 0;
  int32_t sum = m_pBoard->InstructCamera(E_INSID_LV_STOP);
  sum += m_pBoard->StopScan(kScanMode);
  return sum;
}

int CCameraZQ::ExecLvCameraPartsInMovieStop() {
  if (m_pWhiteBalancer != nullptr) m_pWhiteBalancer->StopCalibration();
  if (m_pBlackBalancer != nullptr) m_pBlackBalancer->StopCalibration();
  if (m_pExposureController != nullptr) m_pExposureController->StopExposure();
  return 1;
}

int CCameraZQ::ExecLVPatchProcessInMovieStop() { return ChangeIPLUTMode(static_cast<tagE_IP_LUT_MODE>(0), 0); }

bool CCameraZQ::IsExpectationFrame(uint32_t frameNumber) {
  if (frameNumber == 0) return true;
  uint32_t expected = 1;
  // The first transfer after the first start takes the board's numbering.
  if (m_lvExpectedFrame.compare_exchange_strong(expected, frameNumber)) return true;
  return expected == frameNumber;
}

int32_t CCameraZQ::CorrectLVMovieProcessFor2DividedDataInLacked(int64_t value, const int32_t* partCounter) {
  if (value == 0 || partCounter == nullptr) return 0;
  if (value % 2 == 1) return *partCounter != 2 ? kCAM_LV_INVALID_FRAME : kCAM_LV_MISSED_FRAME;
  return *partCounter == 2 ? kCAM_LV_INVALID_FRAME : kCAM_LV_MISSED_FRAME;
}

size_t CCameraZQ::LVPartOffset(int32_t part) {
  const uint64_t packet = GetLvPacketSize(m_lvImageType);
  const int64_t transfers = GetLvTotalTransNum(m_lvImageType);
  if (part <= 1 || static_cast<uint64_t>(transfers) * packet > m_frameBufferBytes) return 0;
  return static_cast<size_t>(static_cast<uint64_t>(part - 1) * packet);
}

int32_t CCameraZQ::GetLvMaskLineCount(int32_t lvBinning, int32_t stillBinning) {
  for (const MaskLineRow& row : kMaskLines) {
    if (row.lvBinning == lvBinning && row.stillBinning == stillBinning) return row.lines;
  }
  return 0;
}

// --- Start, continue, stop, state -------------------------------------------------------------

// The geometry of a transfer type that the DMA buffer can hold: false (error 6 stored) for a
// type the model does not have or whose transfer does not fit.
static bool UsableTransferType(CCameraZQ& camera, int32_t type, int32_t transfers, uint32_t packet, size_t dmaBytes) {
  if (type == E_IMAGETYPE_NONE || transfers < 1 || packet == 0 || packet > dmaBytes) {
    camera.SetError(kCAM_API_INTERNAL_ERROR);
    return false;
  }
  return true;
}

int CCameraZQ::StartLVMovie(int mode, unsigned char* buffer) {
  CameraLock lock = LockCameraMutex(m_lvMutex.get());
  if (!CheckAsyncMode(mode) || !CheckCallbackRegistered() || !CheckFuncEnable(kFuncStartLVMovie)) return 0;
  // Frames are copied into the buffer from the first transfer on.
  if (buffer == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (CheckColorAndBytesAChannel(static_cast<tagCAM_IP_COLOR_MODE>(m_colorMode), m_lvBytesAChannel) == 0) {
    return SetError(kCAM_LV_INVALID_COLOR_MODE_AND_BYTES_A_CHANNEL), 0;
  }
  if (m_pBoard != nullptr) {
    if (!lock.owns_lock()) return SetError(kCAM_API_INTERNAL_ERROR), 0;
    int32_t width = 0;
    int32_t height = 0;
    DetermineLVDestinationSizeForCopy(&width, &height);
    tagE_IMAGETYPE type = E_IMAGETYPE_NONE;
    SelectLVImageTypeID(&type);
    const uint32_t packet = GetLvPacketSize(type);
    if (!UsableTransferType(*this, type, GetLvTotalTransNum(type), packet, m_frameBufferBytes) ||
        m_frameBuffers[0].size() < m_frameBufferBytes) {
      return SetError(kCAM_API_INTERNAL_ERROR), 0;
    }
    // A quarter of a transfer holds the largest soft-zoom source (x4); made here, not per frame.
    try {
      if (m_softZoomBuffer.size() < packet / 4) m_softZoomBuffer.resize(packet / 4);
    } catch (const std::bad_alloc&) {
      return SetError(kCAM_API_INTERNAL_ERROR), 0;
    }
    uint16_t lineSize = static_cast<uint16_t>(GetLvDMALineSize(type));
    const tagVRELRESULT written = m_pBoard->SetCameraParam(E_PRMID_LV_DMA_LINE_SIZE, &lineSize, 2);
    if (written != VREL_OK) return ConvertCameraBoardFuncError(written), 0;
    m_lvBuffer = buffer;
    m_lvDestWidth = width;
    m_lvDestHeight = height;
    m_lvBufferPixels = static_cast<int64_t>(width) * height;
    m_lvImageType = type;
    m_lvIniPath.clear();
    m_lvPendingWarning = 0;
    m_lvPartCounter = 0;
    m_pBoard->SetActiveExtent(VREL_AXIS_HORIZONTAL, GetLvTransSizeX(type), 0);
    m_pBoard->SetActiveExtent(VREL_AXIS_VERTICAL, GetLvTransSizeY(type), 0);
    m_pBoard->PrepareToScan(static_cast<tagVREL_MESSAGE>(0), packet, 1, 1, 0, 1, 0);
    if (m_pFocusIndicator != nullptr) m_pFocusIndicator->CancelWaitingIndicatorCalculation();
    UpdateExposureControlCondition();
    if (m_pWhiteBalancer != nullptr) m_pWhiteBalancer->NotifyCalibrationRequestAcceptance();
    if (m_pBlackBalancer != nullptr) m_pBlackBalancer->NotifyCalibrationRequestAcceptance();
    if (ExecLVPatchProcessInMovieStart() == 0) return 0;
    uint32_t timerId = 0;
    if (StartTimeOutDetection(m_timeoutMs, &CCameraZQ::PreMmTimerProcForLVMovieTimeOut, this, &timerId) == 0) {
      return SetError(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER), 0;
    }
    m_lvTimerId.store(timerId);
  } else {
    m_lvBuffer = buffer;
  }
  // The states are set before the first transfer is armed: a transfer that completes at once
  // must find live view running (the board thread waits for the mutex, not for the state).
  m_lvPassCount = 0;
  m_lvStopRequest.store(0);
  SetState(kCamStateLiveView);
  m_lvStartStamp.store(TimeStamp());
  SetLVState(E_CAMSTATE_LV_RUNNING);
  if (m_pBoard != nullptr) {
    m_lvFirstTransfer = 1;
    m_lvSourceOffset = 0;
    void* data = nullptr;
    m_pBoard->ReadData(m_frameBuffers[0].data(), &data, 0);
    m_pBoard->StartScan(kScanMode);
    AdvanceExpectedFrame();
    m_pBoard->InstructCamera(E_INSID_LV_START);
  }
  return 1;
}

int CCameraZQ::ContinueLVMovie(int mode, unsigned char* buffer) {
  CameraLock lock = LockCameraMutex(m_lvMutex.get());
  if (!CheckAsyncMode(mode)) return 0;
  if (!IsFuncEnabled(kFuncContinueLVMovie) || m_lvState.load() != E_CAMSTATE_LV_DELIVERED) {
    return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  }
  if (buffer == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) {
    m_lvBuffer = buffer;
    SetLVState(E_CAMSTATE_LV_RUNNING);
    return 1;
  }
  int32_t width = 0;
  int32_t height = 0;
  DetermineLVDestinationSizeForCopy(&width, &height);
  tagE_IMAGETYPE type = E_IMAGETYPE_NONE;
  SelectLVImageTypeID(&type);
  const uint32_t packet = GetLvPacketSize(type);
  if (!UsableTransferType(*this, type, GetLvTotalTransNum(type), packet, m_frameBufferBytes)) return 0;
  int32_t sum = 0;
  if (type != m_lvImageType) {
    try {
      if (m_softZoomBuffer.size() < packet / 4) m_softZoomBuffer.resize(packet / 4);
    } catch (const std::bad_alloc&) {
      return SetError(kCAM_API_INTERNAL_ERROR), 0;
    }
    uint16_t lineSize = static_cast<uint16_t>(GetLvDMALineSize(type));
    const tagVRELRESULT written = m_pBoard->SetCameraParam(E_PRMID_LV_DMA_LINE_SIZE, &lineSize, 2);
    if (written != VREL_OK) return ConvertCameraBoardFuncError(written), 0;
    m_lvImageType = type;
    sum += m_pBoard->SetActiveExtent(VREL_AXIS_HORIZONTAL, GetLvTransSizeX(type), 0);
    sum += m_pBoard->SetActiveExtent(VREL_AXIS_VERTICAL, GetLvTransSizeY(type), 0);
    sum += m_pBoard->PrepareToScan(static_cast<tagVREL_MESSAGE>(0), packet, 1, 1, 0, 1, 0);
  }
  m_lvBuffer = buffer;
  m_lvDestWidth = width;
  m_lvDestHeight = height;
  m_lvBufferPixels = static_cast<int64_t>(width) * height;
  m_lvPendingWarning = 0;
  m_lvPartCounter = 0;
  m_lvSourceOffset = 0;
  if (m_pFocusIndicator != nullptr) m_pFocusIndicator->CancelWaitingIndicatorCalculation();
  UpdateExposureControlCondition();
  if (m_pWhiteBalancer != nullptr) m_pWhiteBalancer->NotifyCalibrationRequestAcceptance();
  if (m_pBlackBalancer != nullptr) m_pBlackBalancer->NotifyCalibrationRequestAcceptance();
  uint32_t timerId = 0;
  if (StartTimeOutDetection(m_timeoutMs, &CCameraZQ::PreMmTimerProcForLVMovieTimeOut, this, &timerId) == 0) {
    return SetError(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER), 0;
  }
  m_lvTimerId.store(timerId);
  PrepareLV(sum);
  SetLVState(E_CAMSTATE_LV_RUNNING);
  return 1;
}

int CCameraZQ::StopLVMovie(int mode) {
  // Set before the wait, so that a frame reported meanwhile is not delivered.
  m_lvStopRequest.store(1);
  uint32_t timer = 0;
  {
    CameraLock lock = LockCameraMutex(m_lvMutex.get());
    if (!CheckSyncMode(mode)) {
      m_lvStopRequest.store(0);
      return 0;
    }
    const int32_t state = m_lvState.load();
    if (!IsFuncEnabled(kFuncStopLVMovie) || state == E_CAMSTATE_LV_PAUSED_RUNNING ||
        state == E_CAMSTATE_LV_PAUSED_DELIVERED) {
      m_lvStopRequest.store(0);
      return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
    }
    if (m_pBoard != nullptr) {
      LiveStopFirmAndDMA();
      ExecLvCameraPartsInMovieStop();
      ExecLVPatchProcessInMovieStop();
    }
    SetState(kCamStateIdle);
    SetLVState(E_CAMSTATE_LV_STOPPED);
    timer = m_lvTimerId.load();
  }
  // Without the mutex: a time-out procedure in progress finds live view stopped and does nothing.
  if (m_pBoard != nullptr) StopTimeOutDetection(timer, m_timeoutMs);
  // A plug-in still looking at the last frame finishes before the buffer goes back to the
  // application (unless the plug-in itself stops live view).
  const uint32_t self = zq::platform::CurrentThreadId();
  for (uint32_t hook = m_lvHookThread.load(); hook != 0 && hook != self; hook = m_lvHookThread.load()) {
    m_lvHookThread.wait(hook);
  }
  zq::platform::Sleep(kStopDrainMs);
  return 1;
}

int CCameraZQ::GetLVMovieState(int mode, tagCAM_LV_MOVIE_STATE* state) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncGetLVMovieState)) return 0;
  if (state == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  const bool live = State() == kCamStateLiveView && m_recording.load() == 0;
  *state = static_cast<tagCAM_LV_MOVIE_STATE>(live ? 0 : 1);
  return 1;
}

// --- Pause and restart (the caller holds the live-view mutex) ----------------------------------

int CCameraZQ::PauseLVMovie() {
  int32_t state = m_lvState.load();
  for (;;) {
    int32_t paused = 0;
    if (state == E_CAMSTATE_LV_RUNNING || state == E_CAMSTATE_LV_FRAME_COMPLETE) {
      paused = E_CAMSTATE_LV_PAUSED_RUNNING;
    } else if (state == E_CAMSTATE_LV_DELIVERED) {
      paused = E_CAMSTATE_LV_PAUSED_DELIVERED;
    } else {
      return 1;
    }
    if (m_lvState.compare_exchange_weak(state, paused)) break;
  }
  if (m_pBoard != nullptr) {
    LiveStopFirmAndDMA();
    zq::platform::Sleep(kPauseDrainMs);
  }
  return 1;
}

int CCameraZQ::RestartLVMovie() {
  const int32_t paused = m_lvState.load();
  if (paused != E_CAMSTATE_LV_PAUSED_RUNNING && paused != E_CAMSTATE_LV_PAUSED_DELIVERED) return 1;
  int32_t resumed = paused == E_CAMSTATE_LV_PAUSED_DELIVERED ? E_CAMSTATE_LV_DELIVERED : E_CAMSTATE_LV_RUNNING;
  bool frameLost = false;
  int result = 1;
  bool armed = false;
  if (m_pBoard != nullptr) {
    int32_t width = 0;
    int32_t height = 0;
    DetermineLVDestinationSizeForCopy(&width, &height);
    tagE_IMAGETYPE type = E_IMAGETYPE_NONE;
    SelectLVImageTypeID(&type);
    const uint32_t packet = GetLvPacketSize(type);
    uint16_t lineSize = static_cast<uint16_t>(GetLvDMALineSize(type));
    tagVRELRESULT written = VREL_OK;
    if (!UsableTransferType(*this, type, GetLvTotalTransNum(type), packet, m_frameBufferBytes)) {
      result = 0;
    } else if ((written = m_pBoard->SetCameraParam(E_PRMID_LV_DMA_LINE_SIZE, &lineSize, 2)) != VREL_OK) {
      ConvertCameraBoardFuncError(written);
      result = 0;
    } else {
      try {
        if (m_softZoomBuffer.size() < packet / 4) m_softZoomBuffer.resize(packet / 4);
      } catch (const std::bad_alloc&) {
        SetError(kCAM_API_INTERNAL_ERROR);
        result = 0;
      }
    }
    if (result != 0) {
      // A frame in flight would now be larger than the buffer the application handed over: it is
      // not copied; the application hears of it as a failed frame (73) and hands over a buffer
      // for the new size with its next continue.
      if (resumed == E_CAMSTATE_LV_RUNNING && static_cast<int64_t>(width) * height > m_lvBufferPixels) {
        resumed = E_CAMSTATE_LV_DELIVERED;
        frameLost = true;
      }
      m_lvDestWidth = width;
      m_lvDestHeight = height;
      m_lvImageType = type;
      m_lvIniPath.clear();
      m_lvPendingWarning = 0;
      m_lvPartCounter = 0;
      m_lvSourceOffset = 0;
      m_pBoard->SetActiveExtent(VREL_AXIS_HORIZONTAL, GetLvTransSizeX(type), 0);
      m_pBoard->SetActiveExtent(VREL_AXIS_VERTICAL, GetLvTransSizeY(type), 0);
      m_pBoard->PrepareToScan(static_cast<tagVREL_MESSAGE>(0), packet, 1, 1, 0, 1, 0);
      UpdateExposureControlCondition();
      m_lvFirstTransfer = 1;
      void* data = nullptr;
      m_pBoard->ReadData(m_frameBuffers[0].data(), &data, 0);
      m_pBoard->StartScan(kScanMode);
      AdvanceExpectedFrame();
      m_pBoard->InstructCamera(E_INSID_LV_START);
      armed = true;
    }
  }
  // A failed restart still leaves the pause, so that stop (refused while paused) and the time-out
  // can end live view. A time-out during the pause has ended live view already: the transfer
  // just armed is stopped again.
  int32_t expected = paused;
  if (!m_lvState.compare_exchange_strong(expected, resumed)) {
    if (armed) LiveStopFirmAndDMA();
  } else if (frameLost) {
    ReserveReport(kCAM_CALLBACK_LV_FRAME, reinterpret_cast<uintptr_t>(m_lvFrameInformation), kCAM_LV_MOVIE_ERROR);
  }
  return result;
}

// --- Transfer completion (board thread of message 1224) ----------------------------------------

tagVRELRESULT CCameraZQ::ExecReadDataComplete(uint64_t value, int64_t frameNumber, void* p1, void* data, void* p2) {
  switch (State()) {
    case kCamStateLiveView:
    case kCamStateRecording:
      return ExecLVReadDataComplete(value, frameNumber, p1, data, p2);
    case kCamStateStillCapture:
    case kCamStateTriggerCapture:
    case kCamStateSWTriggerArmed:
      return ExecSIAReadDataComplete(value, frameNumber, p1, data, p2);  // still capture's transfers
    default:
      return VREL_OK;
  }
}

// The lock it takes is handed to the caller inside the returned CameraLock, which the analysis
// cannot follow.
CameraLock CCameraZQ::LockLVMutexForFrame() ZQ_NO_THREAD_SAFETY_ANALYSIS {
  zq::platform::RecursiveTimedMutex* mutex = m_lvMutex.get();
  if (mutex == nullptr) return CameraLock();
  const auto paused = [this]() {
    const int32_t state = m_lvState.load();
    return state == E_CAMSTATE_LV_PAUSED_RUNNING || state == E_CAMSTATE_LV_PAUSED_DELIVERED;
  };
  // A try-lock and a short sleep rather than a timed lock: the thread sanitizer of this toolchain
  // does not see the standard library's timed locks and would report their unlocks.
  while (!paused()) {
    if (mutex->try_lock()) return CameraLock(*mutex, std::adopt_lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(kLVFrameLockStepMs));
  }
  return CameraLock();
}

tagVRELRESULT CCameraZQ::ExecLVReadDataComplete(uint64_t value, int64_t frameNumber, void*, void* data, void*) {
  CameraLock lock = LockLVMutexForFrame();
  if (!lock.owns_lock() || m_pBoard == nullptr || m_frameBuffers[0].size() < m_frameBufferBytes) return VREL_OK;
  if (!IsExpectationFrame(static_cast<uint32_t>(frameNumber))) return VREL_OK;
  const int32_t state = m_lvState.load();
  if (state == E_CAMSTATE_LV_DELIVERED || state == E_CAMSTATE_LV_FRAME_COMPLETE) m_lvPassCount = GetLvNop();
  const int32_t stamp = m_lvStartStamp.load();
  if (stamp != 0 && static_cast<uint32_t>(TimeStamp() - stamp) > kStartWindowMs) m_lvStartStamp.store(0);
  m_lvPassCount = GetLVPassCount(m_lvPassCount);
  bool discard = false;
  if (m_lvPassCount > 0) {
    --m_lvPassCount;
    discard = true;
  } else if (m_lvStartStamp.load() != 0) {
    m_lvStartStamp.store(0);
    m_lvPassCount = 1;
    discard = true;
  }
  if (discard) {
    PossessPassContinuativeLV(m_pBoard->StopScan(kScanMode));
    return VREL_OK;
  }
  if (m_lvState.load() != E_CAMSTATE_LV_RUNNING) return VREL_OK;

  const int32_t transfers = GetLvTotalTransNum(m_lvImageType);
  const uint32_t packet = GetLvPacketSize(m_lvImageType);
  ++m_lvPartCounter;
  if (transfers == 2 && value != 0) {
    const int32_t warning = CorrectLVMovieProcessFor2DividedDataInLacked(static_cast<int64_t>(value), &m_lvPartCounter);
    if (warning != 0) m_lvPendingWarning = warning;
  }
  const auto movieError = [this]() {
    ReserveReport(kCAM_CALLBACK_LV_FRAME, reinterpret_cast<uintptr_t>(m_lvFrameInformation), kCAM_LV_MOVIE_ERROR);
    return kMovieErrorResult;
  };
  if (m_lvPartCounter >= 1 && m_lvPartCounter < transfers) {
    // More of the frame is to come. The part is copied out before the next one is armed, and
    // each part lands after the one before it in the DMA buffer.
    int32_t sum = m_pBoard->StopScan(kScanMode);
    m_lvSourceOffset = LVPartOffset(m_lvPartCounter);
    const int copied = CopyLVImageData();
    const size_t next = LVPartOffset(m_lvPartCounter + 1);
    if (next + packet <= m_frameBufferBytes) {
      void* out = nullptr;
      sum += m_pBoard->ReadData(m_frameBuffers[0].data() + next, &out, 0);
      sum += m_pBoard->StartScan(kScanMode);
      AdvanceExpectedFrame();
      sum += m_pBoard->InstructCamera(E_INSID_LV_NEXT_TRANSFER);
    } else {
      sum += VREL_FAILED;
    }
    if (sum == 0 && copied != 0) return VREL_OK;
    return movieError();
  }
  // The last transfer of the frame (the model copies it), then the next frame's first transfer.
  int32_t sum = PossessContinuativeLV(m_pBoard->StopScan(kScanMode));
  UpdateRecTrimming();
  if (transfers > 1) {
    void* out = nullptr;
    m_lvSourceOffset = 0;
    sum += m_pBoard->ReadData(m_frameBuffers[0].data(), &out, 0);
    sum += m_pBoard->StartScan(kScanMode);
    AdvanceExpectedFrame();
    sum += m_pBoard->InstructCamera(E_INSID_LV_NEXT_TRANSFER);
  }
  if (sum != 0) return movieError();
  if (m_lvFrameDropped) {
    m_lvFrameDropped = false;
    return VREL_OK;
  }
  int32_t running = E_CAMSTATE_LV_RUNNING;
  // The time-out may have ended live view while the frame was copied.
  if (!m_lvState.compare_exchange_strong(running, E_CAMSTATE_LV_FRAME_COMPLETE)) {
    if (transfers > 1) m_pBoard->StopScan(kScanMode);
    return VREL_OK;
  }
  SendTaskEvent(kTaskEventFrameComplete, static_cast<int64_t>(value), data);
  return VREL_OK;
}

// --- Copy of a transfer into the application buffer --------------------------------------------

int32_t CCameraZQ::LVOrientationCode() {
  if (m_pImageProcessor == nullptr) return kPixelOrientNone;
  tagCAM_IP_ORIENTATION index = kCAM_IP_ORIENTATION_NONE;
  int32_t mount = 0;
  if (m_pImageProcessor->GetOrientation(1, &index, &mount) != 0 && index >= 0 && index <= 3) {
    return kOrientationCodes[index];
  }
  return kPixelOrientNone;
}

int CCameraZQ::CopyLVImageData() {
  const int32_t type = m_lvImageType;
  const int32_t transfers = GetLvTotalTransNum(type);
  const int32_t part = m_lvPartCounter;
  const int32_t pixelWidth = GetLvTransSizeXPixel(type);
  const int32_t pixelHeight = GetLvTransSizeYPixel(type);
  const int32_t destWidth = m_lvDestWidth;
  const int32_t destHeight = m_lvDestHeight;
  unsigned char* const destination = m_lvBuffer;
  if (destination == nullptr || pixelWidth <= 0 || pixelHeight <= 0 || destWidth <= 0 || destHeight <= 0) return 0;
  if (static_cast<int64_t>(destWidth) * destHeight > m_lvBufferPixels) return 0;  // larger than handed over
  const size_t transferBytes = static_cast<size_t>(pixelWidth) * static_cast<size_t>(pixelHeight) * 4;
  if (m_lvSourceOffset + transferBytes > m_frameBuffers[0].size()) return 0;
  unsigned char* const transfer = m_frameBuffers[0].data() + m_lvSourceOffset;

  // The simulator may send its frames as colour-difference groups.
  if (m_pBoard != nullptr && m_pBoard->GetVirtualLevel() == E_VIRTUAL_LEVEL_SIMULATOR) {
    // The key is read for every transfer (it may change while live view runs); where the file
    // lies is found once after each start and restart.
    char yuv[8] = {};
    if (m_lvIniPath.empty()) {
      char path[1024] = {};
      GetIniFilePath(path, sizeof(path));
      m_lvIniPath = path;
    }
    zq::platform::GetPrivateProfileString("Simulator", "YUV", "0", yuv, sizeof(yuv), m_lvIniPath.c_str());
    if (yuv[0] == '1' || yuv[0] == '2' || yuv[0] == '5') {
      const size_t count = static_cast<size_t>(pixelWidth) * static_cast<size_t>(pixelHeight);
      try {
        if (m_lvYuvPixels.size() < count) m_lvYuvPixels.resize(count);
      } catch (const std::bad_alloc&) {
        return 0;
      }
      if (ColorFormat().ColorDifferenceToBGRA(transfer, pixelWidth, pixelHeight,
                                              reinterpret_cast<uint8_t*>(m_lvYuvPixels.data()))) {
        std::memcpy(transfer, m_lvYuvPixels.data(), transferBytes);
      }
    }
  }
  // A whole frame of the application's size may be decoded straight into its buffer.
  const int32_t bytes = m_lvBytesAChannel;
  const bool wholeFrame = transfers == 1 && part == 1 && bytes == 1 && m_lvZoomValue != 2 && m_lvZoomValue != 3 &&
                          destWidth == pixelWidth && destHeight == pixelHeight;
  int32_t orientation = wholeFrame ? LVOrientationCode() : kPixelOrientNone;
  if (wholeFrame && DecodeLVImageDataInto(transfer, pixelWidth, pixelHeight, destination, orientation)) return 1;
  DecodeLVImageData(transfer, pixelWidth, pixelHeight);

  const unsigned char* source = transfer;
  int32_t sourceWidth = pixelWidth;
  int32_t sourceHeight = pixelHeight;
  if (m_lvZoomValue == 2 || m_lvZoomValue == 3) {
    // The head zooms by 2; software zooms the rest from the stored offsets.
    const int32_t divisor = m_lvZoomValue == 2 ? 2 : 4;
    sourceWidth = pixelWidth / divisor;
    sourceHeight = pixelHeight / divisor;
    const int32_t x = m_softZoomX;
    const int32_t y = m_softZoomY;
    if (sourceWidth <= 0 || sourceHeight <= 0 || x < 0 || y < 0 || x + sourceWidth > pixelWidth ||
        y + sourceHeight > pixelHeight ||
        static_cast<size_t>(sourceWidth) * static_cast<size_t>(sourceHeight) * 4 > m_softZoomBuffer.size()) {
      return 0;
    }
    unsigned char* zoomed = m_softZoomBuffer.data();
    if (bytes == 1) {
      CopyTrimmedBGRA32(zoomed, sourceWidth, 0, 0, transfer, pixelWidth, x, y, sourceWidth, sourceHeight, kPixelOpStore,
                        0);
    } else if (bytes == 2) {
      CopyTrimmedBytes(zoomed, sourceWidth * 2, 0, 0, transfer, pixelWidth * 2, x * 2, y, sourceWidth * 2, sourceHeight,
                       kPixelOpStore, 0);
    }
    source = zoomed;
  }

  if (!wholeFrame) orientation = LVOrientationCode();

  if (transfers == 1) {
    if (part != 1) return 0;
    if (bytes == 1) {
      ResizeOrient32(destination, destWidth, destHeight, source, sourceWidth, sourceHeight, orientation);
    } else if (bytes == 2) {
      ResizeOrient16(destination, destWidth, destHeight, source, sourceWidth, sourceHeight, orientation);
    }
    return 1;
  }
  if (transfers < 2 || part > transfers || part < 1) return 0;
  // Parts fill the destination from the top down, then the next column of parts to the right.
  const int64_t rows = static_cast<int64_t>(part - 1) * sourceHeight;
  const int64_t column = rows / destHeight;
  const int64_t row = rows % destHeight;
  if ((column + 1) * sourceWidth > destWidth || row + sourceHeight > destHeight) return 0;
  CopyLVPart32(destination, static_cast<int32_t>(column * sourceWidth), static_cast<int32_t>(row), destWidth, source,
               sourceWidth, sourceHeight);
  if (part == transfers) Orient32InPlace(destination, destWidth, destHeight, orientation);
  return 1;
}

int CCameraZQ::ModifyLVImageData() {
  if (m_lvCcdType != 0 || (m_lvZoomValue >= 1 && m_lvZoomValue <= 3) || m_siaCcdType != 0) return 1;
  const int32_t lines = GetLvMaskLineCount(m_lvBinning, m_siaBinning) * m_lvDestHeight / kMaskReferenceHeight;
  if (lines != 0 && m_lvBuffer != nullptr)
    MaskTopAndBottomOfLVImageData(m_lvBuffer, m_lvDestWidth, m_lvDestHeight, lines);
  return 1;
}

// --- Frame completion (task thread) ------------------------------------------------------------

int64_t CCameraZQ::ExecLVFrameParts(int64_t reportError) {
  if (m_pFocusIndicator != nullptr && m_pFocusIndicator->CalculateIndicatorValue() == 0) {
    CopyPartError(*this, m_pFocusIndicator.get());
    reportError = ErrorCode();
  }
  const int32_t bytes = m_lvBytesAChannel;
  if (m_pExposureController != nullptr) {
    int changed = 0;
    tagCAM_EXP_MODE expValue{};
    int done = 0;
    if (bytes == 1 || bytes == 2) {
      done = m_pExposureController->ExecAeControl(this, m_lvBuffer, m_lvDestWidth, m_lvDestHeight, bytes == 1 ? 32 : 16,
                                                  &changed, &expValue);
    }
    if (done == 0) {
      CopyPartError(*this, m_pExposureController.get());
      reportError = ErrorCode();
    }
    // The value is what the step gave out: for a one-time run, the mode it ended from.
    if (changed == 1)
      ReserveReport(kCAM_CALLBACK_AE_ONE_TIME_DONE, static_cast<uint64_t>(expValue),
                    ErrorCodeOf(m_pExposureController.get()));
  }
  // A balancer that finished its calibration with this frame: its error, its waiter woken,
  // its report (4 white, 5 black).
  auto finishCalibration = [this](auto* balancer, int32_t reportId) {
    if (balancer == nullptr) return false;
    int done = 0;
    const int ok = balancer->ExecCalibrationProcess(&done);
    if (done == 0) return false;
    if (ok == 0) CopyPartError(*this, balancer);
    zq::platform::Event* event = balancer->GetCalibrationEvent();
    if (event != nullptr) {
      event->Set();
    } else {
      SetError(kCAM_WINAPI_ERROR);
    }
    if (reportId == kCAM_CALLBACK_BB_CALIBRATED) ExecOBCorection();
    ReserveReport(reportId, 0, ok != 0 ? kCAM_NO_ERROR : ErrorCodeOf(balancer));
    return true;
  };
  finishCalibration(m_pWhiteBalancer.get(), kCAM_CALLBACK_WB_CALIBRATED);
  finishCalibration(m_pBlackBalancer.get(), kCAM_CALLBACK_BB_CALIBRATED);
  if (m_pImageProcessor != nullptr && (bytes == 1 || bytes == 2) && m_lvBuffer != nullptr) {
    m_pImageProcessor->ExecLUTProcess(m_lvBuffer, bytes == 1 ? 0 : 2, m_lvDestWidth, m_lvDestHeight);
  }
  return reportError;
}

tagVRELNCODE CCameraZQ::meExecLV1FrameComplete(int32_t, int64_t, void*) {
  int64_t reportError = kCAM_NO_ERROR;
  PLUGIN_IMAGE image{};
  uint32_t timer = 0;
  const void* information = nullptr;
  {
    CameraLock lock = LockLVMutexForFrame();
    if (!lock.owns_lock() || m_lvState.load() != E_CAMSTATE_LV_FRAME_COMPLETE) return kKeepTaskState;
    if (m_lvPendingWarning != 0) {
      SetErrors(m_lvPendingWarning, kCAM_NO_DETAIL_ERROR);
      reportError = m_lvPendingWarning;
      m_lvPendingWarning = 0;
    }
    UpdateLVImageSize();
    reportError = ExecLVFrameParts(reportError);
    ModifyLVImageData();
    // Marked before the frame is handed over, so that whoever sees sub-state 3 also sees the
    // hand-over still running until the report is queued.
    m_lvHookThread.store(zq::platform::CurrentThreadId());
    int32_t complete = E_CAMSTATE_LV_FRAME_COMPLETE;
    // A pause or the time-out meanwhile takes the frame back: nothing is delivered.
    if (!m_lvState.compare_exchange_strong(complete, E_CAMSTATE_LV_DELIVERED)) {
      m_lvHookThread.store(0);
      m_lvHookThread.notify_all();
      return kKeepTaskState;
    }
    SetLvInformation();
    PluginGetLVImageInfo(image);
    timer = m_lvTimerId.load();
    information = m_lvFrameInformation;
  }
  // The time-out is stopped without the mutex (its procedure runs without it; stopping waits for
  // a procedure in progress, which now finds the frame delivered and does nothing).
  StopTimeOutDetection(timer, m_timeoutMs);
  // The application owns its buffer only once callback 2 is queued, after the plug-in's look.
  PluginLiveCall(image);
  ReserveReport(kCAM_CALLBACK_LV_FRAME, reinterpret_cast<uintptr_t>(information), reportError);
  // Once a stop has waited for this, the frame's report is queued (and dropped for the stop).
  m_lvHookThread.store(0);
  m_lvHookThread.notify_all();
  return kKeepTaskState;
}

void CCameraZQ::PluginGetLVImageInfo(PLUGIN_IMAGE& image) {
  image = PLUGIN_IMAGE{};
  image.data = m_lvBuffer;
  image.width = static_cast<uint32_t>(m_lvDestWidth);
  image.height = static_cast<uint32_t>(m_lvDestHeight);
  if (m_lvBytesAChannel == 2) {
    image.channels = 1;
    image.bytesPerChannel = 2;
    image.stride = image.width * 2;
    image.bits = 10;
  } else {
    image.channels = 4;
    image.bytesPerChannel = 1;
    image.stride = image.width * 4;
    image.bits = 8;
  }
}

void CCameraZQ::PluginLiveCall(PLUGIN_IMAGE& image) {
  if (m_plugin == nullptr) return;
  m_plugin->Hook(CPlugin::kHookLiveFrame, &image, 0, 0);
}

// --- Time-out (timer thread, without the live-view mutex) ---------------------------------------

void CCameraZQ::PreMmTimerProcForLVMovieTimeOut(uint32_t timerId, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  if (user != 0) reinterpret_cast<CCameraZQ*>(user)->ExecLVMovieMmTimeOutProc(timerId);
}

void CCameraZQ::ExecLVMovieMmTimeOutProc(uint32_t timerId) {
  StopTimeOutDetection(timerId, m_timeoutMs);
  // Only a running, paused-while-running or frame-complete live view times out; taking the
  // sub-state first keeps a frame completing meanwhile from being delivered as well.
  int32_t state = m_lvState.load();
  do {
    if (state != E_CAMSTATE_LV_RUNNING && state != E_CAMSTATE_LV_PAUSED_RUNNING &&
        state != E_CAMSTATE_LV_FRAME_COMPLETE) {
      return;
    }
  } while (!m_lvState.compare_exchange_weak(state, E_CAMSTATE_LV_STOPPED));
  const bool recording = State() == kCamStateRecording;
  if (m_pVideoRecorder != nullptr) {
    for (int32_t n = m_pVideoRecorder->AllChannel() - 1; n >= 0; --n)
      StopRECRecord(0, m_pVideoRecorder->ForChannel(n), 0);
  }
  SetState(kCamStateIdle);
  LiveStopFirmAndDMA();
  if (m_pWhiteBalancer != nullptr) m_pWhiteBalancer->StopCalibration();
  if (m_pBlackBalancer != nullptr) m_pBlackBalancer->StopCalibration();
  ExecLVPatchProcessInMovieStop();
  SetError(kCAM_LV_MOVIE_TIMEOUT);
  ReserveReport(recording ? 7 : 2, 0, kCAM_LV_MOVIE_TIMEOUT);
}
