// Still capture: start, continue and stop on the application's thread; the exposure and
// transfer completions on the board threads; the end of a shift image on the task thread; the
// time-out on the timer thread. The models choose the transfer types, copy each part and keep
// the progress times (their own files).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "CameraTaskCore.h"
#include "PartErrors.h"
#include "board/VirtualCamera.h"
#include "driver/CameraZQ.h"
#include "driver/StillImageLock.h"
#include "driver/FrameFormat.h"
#include "driver/TimeOut.h"
#include "parts/BlackBalancer.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ExposureController.h"
#include "parts/ImageProcessor.h"
#include "platform/Clock.h"
#include "services/Plugin.h"

namespace {

// Phases of a capture.
constexpr int32_t kPhaseIdle = 1;
// m_siaPhase moves as follows. CaptureSIA sets 2. An exposure completion moves 2 to 3 (single) or
// 2 to 4 (shift). The last part of a pre-capture image moves 3 to 5, and StartSIACaptureShiftImage
// moves 5 to 4. Accumulation rounds go from 3 or 4 back to 2. The end, StopSIA and the time-out
// set 1. Most moves use compare_exchange, so when a completion and the time-out race, only one of
// them acts.
constexpr int32_t kPhaseExposing = 2;
constexpr int32_t kPhaseTransSingle = 3;
constexpr int32_t kPhaseTransShift = 4;
constexpr int32_t kPhaseWaitContinue = 5;

// Task event of the last shift part, and the reports.
constexpr int32_t kEventAllShifted = 3;
constexpr int32_t kReportStill = kCAM_CALLBACK_SIA_IMAGE;
constexpr int32_t kReportExternalTrigger = kCAM_CALLBACK_EXTERNAL_TRIGGER;
constexpr int32_t kReportExposureDone = kCAM_CALLBACK_SIA_EXPOSURE_DONE;
// Detail values passed with kReportStill: 0 for a finished image, 1 for a pre-captured image, 2
// for the start of a dark capture.
constexpr uint64_t kStillImage = 0;
constexpr uint64_t kStillPreCaptureImage = 1;
constexpr uint64_t kStillDarkStart = 2;

// Copy operations by [pre-capture image][accumulate mode]: store, add, running average; for
// the pre-captured frame store, multiply by the count (it stands for that many exposures),
// store.
constexpr int32_t kSiaCopyOperations[2][3] = {{1, 3, 7}, {1, 9, 1}};
// kOpRunningAverageShift never appears in the table. DetermineMMXOperationForSIACopy substitutes
// it for a running average when there are 2 bytes a channel.
constexpr int32_t kOpStore = 1;
constexpr int32_t kOpAdd = 3;
constexpr int32_t kOpRunningAverage = 7;
constexpr int32_t kOpRunningAverageShift = 8;
constexpr int32_t kOpMultiply = 9;

// Lines masked at the top and at the bottom by (image type, still binning).
struct MaskLines {
  int32_t type;
  int32_t binning;
  int32_t lines;
};
// Looked up by GetSIAMaskLineCount. A pair missing from the table, such as type 2 with binning 2,
// gives 0 lines, and ModifySIAImageData then masks nothing.
constexpr MaskLines kSiaMaskLines[] = {
    {1, 1, 1},  {1, 2, 3},  {1, 3, 3},  {2, 1, 1},  {0, 1, 1},  {0, 2, 2},  {0, 3, 4},
    {12, 1, 1}, {11, 1, 1}, {11, 2, 3}, {11, 3, 3}, {10, 1, 1}, {10, 2, 2}, {10, 3, 4},
};

// Lets board callbacks already in flight finish after the head was stopped. A real-time wait:
// it drains threads, it is not a time-out.
void DrainWait(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The trimmed parts' placement cursor (one capture runs at a time).
std::mutex g_trimCursorMutex;
// The row and column where the next trimmed part goes. DetermineCopyPositionForTrimming resets
// them at part 1 and advances them under g_trimCursorMutex.
int32_t g_trimRow = 0;
int32_t g_trimColumn = 0;

// Turns a board result into a number so runs of calls can be added up. Callers treat a total of 0
// as every call having succeeded.
int32_t Sum(tagVRELRESULT a) { return static_cast<int32_t>(a); }

}  // namespace

// --- Model steps of the base ----------------------------------------------------------------

int CCameraZQ::CheckSIANoiseReductionAndAccumulateMode() { return 1; }
// As written here, the checks pass, no dark-only capture exists and neither selector reports an
// image type. With these defaults, CaptureSIA programs no line sizes.
int CCameraZQ::CheckSIAColor() { return 1; }
int CCameraZQ::IsCaptureDarkImageOnly() { return 0; }
int CCameraZQ::CaptureDarkImageOnly() { return 0; }
int CCameraZQ::StopDarkImageOnly() { return 0; }
int CCameraZQ::SelectSIASingleImageTypeID(tagE_IMAGETYPE*) { return 0; }
// Clears the pre-capture flag as well. With this default, the copy and time-out paths never see a
// pending pre-capture image.
int CCameraZQ::SelectSIAShiftImageTypeID(tagE_IMAGETYPE*) {
  m_siaPreCapturePending.store(0);
  return 0;
}
int CCameraZQ::IsSIAShiftImage(tagCAM_SIA_IMAGE_SIZE, tagCAM_SIA_CCD_IMAGE_TYPE) { return 0; }
int CCameraZQ::ExecSIAPatchProcessInCaptureStart() { return 1; }
int CCameraZQ::StartSIACaptureProgressTime() { return 1; }
// Millisecond tick. The progress code subtracts these as uint32_t, so an elapsed time stays
// correct across one wrap of the counter.
uint32_t CCameraZQ::SIAProgressClockMs() { return zq::platform::GetTickCount(); }

// GetSIACaptureProgress measures against this end stamp once the state has left still capture.
int CCameraZQ::EndSIACaptureProgressTime() {
  zq::platform::MutexLock lock(m_siaProgressMutex);
  m_siaProgress.end = SIAProgressClockMs();
  return 1;
}

// Extrapolates the expected total from the average time per shot. Example: 3000 ms after 2 of 5
// shots leaves 3000/2 × 3 = 4500 ms, so expected becomes 7500. Returns 0 with no change when no
// shot is done, to avoid dividing by zero.
int CCameraZQ::CorrectSIACaptureCompleteTime(int32_t shotsDone) {
  if (shotsDone == 0) return 0;
  zq::platform::MutexLock lock(m_siaProgressMutex);
  const uint32_t elapsed = SIAProgressClockMs() - m_siaProgress.start;
  const double remaining = static_cast<double>(elapsed) / shotsDone * (m_siaProgress.shots - shotsDone);
  m_siaProgress.expected = static_cast<int64_t>(elapsed) + std::llround(remaining);
  return 1;
}

// While capturing, the percentage is elapsed time over the expected total, rounded: 1500 of 6000
// ms gives 25. Otherwise it is 100 once an end stamp differs from the start, or 0 if not. Taking
// the maximum with m_siaProgress.highest keeps successive readings from falling below the highest
// one stored.
int CCameraZQ::GetSIACaptureProgress(int mode, int32_t* percent, int32_t* done, int32_t* total) {
  if (!CheckFuncEnable(kFuncGetSIACaptureProgress) || !CheckSyncMode(mode)) return 0;
  if (percent == nullptr || done == nullptr || total == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  // The state is read before the progress mutex is taken. Whether the capture is live is decided
  // once per call.
  const bool capturing = State() == kCamStateStillCapture;
  zq::platform::MutexLock lock(m_siaProgressMutex);
  const uint32_t now = capturing ? SIAProgressClockMs() : m_siaProgress.end;
  const uint32_t elapsed = now - m_siaProgress.start;
  int64_t value = 0;
  if (capturing) {
    // An estimate of 0 (or one the capture runs past) holds at 99 until the capture ends.
    value = m_siaProgress.expected > 0
                ? static_cast<int64_t>(static_cast<double>(elapsed) / m_siaProgress.expected * 100.0 + 0.5)
                : 99;
    value = std::min<int64_t>(value, 99);
  } else {
    value = m_siaProgress.end == m_siaProgress.start ? 0 : 100;
  }
  value = std::max<int64_t>(value, m_siaProgress.highest);
  // Stored back so the next reading starts from at least this value.
  m_siaProgress.highest = static_cast<int32_t>(value);
  *percent = m_siaProgress.highest;
  *done = m_siaShotCounter.load();
  *total = m_siaProgress.shots;
  return 1;
}
tagE_IMAGETYPE CCameraZQ::ResizeSIAImage(tagE_IMAGETYPE type) { return type; }
int CCameraZQ::CopySIAImageData(tagE_IMAGETYPE) { return 1; }
int CCameraZQ::RotateSIAImage(tagE_IMAGETYPE) { return 1; }
int CCameraZQ::MaskTopAndBottomOfSIAImageData(void*, int32_t, int32_t, int32_t) { return 1; }
void CCameraZQ::SIAStopWait() {}
// The current error code and detail are saved before the size query and restored when it fails. A
// failing query so leaves the caller-visible error untouched, and the function returns false with
// width and height still 0.
bool CCameraZQ::FillPluginSIAImageSize(PLUGIN_IMAGE& image) {
  image = PLUGIN_IMAGE{};
  image.data = m_siaCaptureBuffer.load();
  int32_t width = 0;
  int32_t height = 0;
  int32_t fullWidth = 0;
  int32_t fullHeight = 0;
  const tagCAM_ERROR error = ErrorCode();
  const int32_t detail = DetailCode();
  if (GetSIACaptureImageSize(1, &width, &height, &fullWidth, &fullHeight) == 0) {
    SetErrors(error, detail);
    return false;
  }
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  return true;
}

// Fills only the data pointer. Width and height stay 0 from the value-initialised PLUGIN_IMAGE.
int CCameraZQ::PluginGetSIAImageInfo(PLUGIN_IMAGE& image) {
  image = PLUGIN_IMAGE{};
  image.data = m_siaCaptureBuffer.load();
  return 1;
}
tagE_IP_LUT_MODE CCameraZQ::GetIPLUTModeForSIA(int32_t, int32_t) { return static_cast<tagE_IP_LUT_MODE>(0); }
int32_t CCameraZQ::GetSIACorrectTime(int32_t, int32_t, int32_t) { return 0; }
void CCameraZQ::CompleteAsynchronous() {}
CAM_IMAGE_INFO* CCameraZQ::SIAImageInformationRecord() { return nullptr; }

// --- Exclusion, buffers, transfers ------------------------------------------------------------

// The lock taken here is released by ExclusiveSIAEnd, on another call: the analysis cannot follow
// a lock that outlives its function.
int CCameraZQ::ExclusiveSIAStart() ZQ_NO_THREAD_SAFETY_ANALYSIS {
  // Without a mutex, both Start and End return 0 and nothing is locked, so a Start/End pair stays
  // balanced.
  if (!m_siaMutex) return 0;
  m_siaMutex->lock();
  return 1;
}

int CCameraZQ::ExclusiveSIAEnd() ZQ_NO_THREAD_SAFETY_ANALYSIS {
  if (!m_siaMutex) return 0;
  m_siaMutex->unlock();
  return 1;
}

// The first frame buffer is the DMA target. This returns null when it is empty, and each caller
// checks for that.
unsigned char* CCameraZQ::SIADMABuffer() { return m_frameBuffers[0].empty() ? nullptr : m_frameBuffers[0].data(); }

bool CCameraZQ::SIADMABufferHolds(size_t offset, size_t bytes) const {
  // The board may fill the frame-buffer size; the 4 bytes beyond it are slack.
  const size_t size = std::min(m_frameBuffers[0].size(), static_cast<size_t>(m_frameBufferBytes));
  // Written as a subtraction so offset + bytes cannot overflow. Example: with size 1000 and offset
  // 900, 100 bytes fit and 101 are refused.
  return offset <= size && bytes <= size - offset;
}

// The order is horizontal and vertical extents, then the packet size, then registering the DMA
// buffer, then starting the scan and instructing the head. The return value is the sum of the
// board results, with 0 meaning success. An early refusal returns VREL_FAILED without touching the
// board or setting the armed flag.
int32_t CCameraZQ::ArmSIATransfer(int32_t imageType, tagE_INSID instruction) {
  const uint32_t packet = GetSIAPacketSize(imageType);
  unsigned char* dma = SIADMABuffer();
  if (m_pBoard == nullptr || dma == nullptr || packet == 0 || !SIADMABufferHolds(0, packet)) {
    return Sum(VREL_FAILED);  // a transfer that does not fit the DMA buffer is never armed
  }
  int32_t sum = 0;
  sum += Sum(m_pBoard->SetActiveExtent(VREL_AXIS_HORIZONTAL, GetSIATransSizeX(imageType), 0));
  sum += Sum(m_pBoard->SetActiveExtent(VREL_AXIS_VERTICAL, GetSIATransSizeY(imageType), 0));
  sum += Sum(m_pBoard->PrepareToScan(static_cast<tagVREL_MESSAGE>(0), packet, 1, 1, 0, 1, 0));
  sum += Sum(m_pBoard->ReadData(dma, nullptr, 0));
  // Set before StartScan. A stop or time-out that runs once the scan may be live then sees the
  // flag and issues StopScan.
  m_siaTransferArmed.store(1);
  sum += Sum(m_pBoard->StartScan(static_cast<tagVREL_STARTSTOPMODES>(0)));
  AdvanceExpectedFrame();  // still transfers count too
  sum += Sum(m_pBoard->InstructCamera(instruction));
  return sum;
}

// Does not check m_pBoard. Both callers return early when it is null.
int32_t CCameraZQ::CopySIAPartAndRearm(int32_t imageType, tagE_INSID instruction) {
  const auto stop = static_cast<tagVREL_STARTSTOPMODES>(0);
  int32_t sum = Sum(m_pBoard->StopScan(stop));
  // The part is copied out while the scan is stopped and before the same buffer is handed back to
  // the board. The next part therefore cannot overwrite it first.
  CopySIAImageData(static_cast<tagE_IMAGETYPE>(imageType));
  sum += Sum(m_pBoard->ReadData(SIADMABuffer(), nullptr, 0));
  sum += Sum(m_pBoard->StartScan(stop));
  AdvanceExpectedFrame();  // still transfers count too
  m_siaTransferArmed.store(1);
  sum += Sum(m_pBoard->InstructCamera(instruction));
  return sum;
}

// --- Start, continue, stop (application's thread) --------------------------------------------

int CCameraZQ::CaptureSIA(int mode, void* buffer) {
  // Requires the async mode, a registered callback and a non-null buffer. Without a board, it only
  // clears the two flags and returns 1; the state and phase stay as they were.
  if (!CheckAsyncMode(mode) || !CheckCallbackRegistered() || !CheckFuncEnable(kFuncCaptureSIA)) return 0;
  if (buffer == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (CheckSIANoiseReductionAndAccumulateMode() == 0 || CheckSIAColor() == 0) return 0;
  // A dark-only capture records its single type and hands over to CaptureDarkImageOnly. None of
  // the counters, the timer or the phase below is set up.
  if (IsCaptureDarkImageOnly() == 1) {
    tagE_IMAGETYPE single = E_IMAGETYPE_NONE;
    m_siaSingleType.store(SelectSIASingleImageTypeID(&single) != 0 ? single : 0);
    return CaptureDarkImageOnly();
  }
  if (m_pBoard != nullptr) {
    m_siaCaptureBuffer.store(buffer);
    int32_t width = 0;
    int32_t height = 0;
    DetermineSIADestinationSizeForCopy(&width, &height);
    m_siaDestWidth.store(width);
    m_siaDestHeight.store(height);
    m_siaShotCounter.store(0);
    m_siaPartCounter.store(0);
    m_siaAccumulateHead.store(0);
    m_siaContinue.store(0);
    m_siaMainExposureDone.store(0);

    tagE_IMAGETYPE single = E_IMAGETYPE_NONE;
    const bool hasSingle = SelectSIASingleImageTypeID(&single) != 0;
    m_siaSingleType.store(hasSingle ? single : 0);
    if (hasSingle) {
      uint16_t lines = static_cast<uint16_t>(GetSIADMALineSize(single));
      const tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_SIA_SINGLE_LINE_SIZE, &lines, 2);
      if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    }
    tagE_IMAGETYPE shift = E_IMAGETYPE_NONE;
    const bool hasShift = SelectSIAShiftImageTypeID(&shift) != 0;
    m_siaShiftType.store(hasShift ? shift : 0);
    if (hasShift) {
      uint16_t lines = static_cast<uint16_t>(GetSIADMALineSize(shift));
      const tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_SIA_SHIFT_LINE_SIZE, &lines, 2);
      if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    }
    // A failing patch step returns 0 before the timer starts, so there is nothing to undo yet.
    if (ExecSIAPatchProcessInCaptureStart() == 0) return 0;

    const uint32_t timeoutMs = m_timeoutMs;
    uint32_t timerId = 0;
    if (StartTimeOutDetection(timeoutMs, &PreMmTimerProcForSIACaptureTimeOut, this, &timerId) == 0) {
      // Nothing runs: the capture's LUT, exposure and black-level settings are put back.
      ExecSIAPatchProcessInCaptureStop();
      SetError(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER);
      return 0;
    }
    m_siaTimeoutMs.store(timeoutMs);
    m_siaTimerId.store(timerId);

    StartSIACaptureProgressTime();
    const tagE_INTERNAL_VIRTUAL_LEVEL level = m_pBoard->GetVirtualLevel();
    // On the emulator and simulator levels, the DMA buffer is registered with the board before the
    // head starts. Other levels wait for ArmSIATransfer in the exposure completion.
    if (level == E_VIRTUAL_LEVEL_EMULATOR || level == E_VIRTUAL_LEVEL_SIMULATOR) {
      m_pBoard->ReadData(SIADMABuffer(), nullptr, 0);
    }
    // Cleared before the head starts, so that neither a fast exposure's armed transfer nor its
    // report can meet the flags of the previous capture.
    m_siaTransferArmed.store(0);
    m_siaStopped.store(0);
    SetState(kCamStateStillCapture);
    // Phase 2 is set before the head is instructed. The exposure completion triggered by the
    // instruction then finds phase 2; otherwise ExecCaptureCompleteSingle would return having done
    // nothing.
    m_siaPhase.store(kPhaseExposing);
    m_pBoard->InstructCamera(E_INSID_SIA_SINGLE_CAPTURE);
    return 1;
  }
  m_siaTransferArmed.store(0);
  m_siaStopped.store(0);
  return 1;
}

// Accepted only in phase 5. The shift transfer needs both this call and the main exposure's
// completion, and whichever comes second starts it.
int CCameraZQ::ContinueSIACapture(int mode, void* buffer) {
  if (!CheckAsyncMode(mode) || !CheckFuncEnable(kFuncContinueSIACapture)) return 0;
  if (m_siaPhase.load() != kPhaseWaitContinue) return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  if (buffer == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  m_siaCaptureBuffer.store(buffer);
  m_siaContinue.store(1);
  StartSIACaptureShiftImage();  // sets phase 4 when it starts the transfer
  return 1;
}

int CCameraZQ::StartSIACaptureShiftImage() {
  if (!m_shiftSection) return 0;
  std::lock_guard lock(*m_shiftSection);
  // Called from both ContinueSIACapture and ExecCaptureCompleteShift. Under m_shiftSection, the
  // first of the two finds one flag still 0 and returns, so exactly the second one arms the
  // transfer.
  if (m_siaContinue.load() == 0 || m_siaMainExposureDone.load() == 0) return 0;
  // Phase 4 before the transfer is armed, so that its first part finds it.
  int32_t waiting = kPhaseWaitContinue;
  if (!m_siaPhase.compare_exchange_strong(waiting, kPhaseTransShift)) return 0;  // timed out meanwhile
  // The shift image is copied at m_siaWidth × m_siaHeight, not at the size CaptureSIA worked out.
  m_siaDestWidth.store(m_siaWidth);
  m_siaDestHeight.store(m_siaHeight);
  m_siaPartCounter.store(0);
  m_siaPreCapturePending.store(0);
  ArmSIATransfer(m_siaShiftType.load(), E_INSID_SIA_SHIFT_TRANSFER);
  // Both flags are cleared after arming, so a later accumulation round has to collect both again.
  m_siaContinue.store(0);
  m_siaMainExposureDone.store(0);
  return 1;
}

// Writes head parameter 86 (the accumulation flag).
static tagVRELRESULT WriteAccumulationFlag(CVirtualCamera* board, uint16_t value) {
  // Value 0 is written when an accumulation loop starts in pre-capture mode, and 1 is written to
  // put it back. Without a board, the result is VREL_FAILED and nothing is written.
  if (board == nullptr) return VREL_FAILED;
  return board->SetCameraParam(E_PRMID_PRECAPTURE_MODE_OR_ACCUMULATION, &value, 2);
}

int CCameraZQ::StopSIA(int mode) {
  StillImageLock lock(*this);
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncStopSIA)) return 0;
  if (IsCaptureDarkImageOnly() == 1) return StopDarkImageOnly();
  if (m_pBoard != nullptr) {
    // exchange clears the flag as it reads it. A completion or time-out that runs afterwards then
    // finds it 0 and does not stop the scan a second time.
    if (m_siaTransferArmed.exchange(0) != 0) m_pBoard->StopScan(static_cast<tagVREL_STARTSTOPMODES>(0));
    SIAStopWait();
    const int32_t phase = m_siaPhase.load();
    // Phase 2 ends the exposure and phase 4 aborts the shift transfer. Phases 1, 3 and 5 take the
    // else branch and also send a transfer abort.
    if (phase == kPhaseExposing || phase == kPhaseTransShift) {
      m_pBoard->InstructCamera(phase == kPhaseExposing ? E_INSID_SIA_SINGLE_END : E_INSID_SIA_TRANSFER_ABORT);
      DrainWait(50);
      if (m_siaAccumulateHead.load() != 0) {
        const tagVRELRESULT result = WriteAccumulationFlag(m_pBoard.get(), 1);
        // If restoring the accumulation flag fails, this returns 0 before the patch undo, the
        // timer stop and the phase reset.
        if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
        m_siaAccumulateHead.store(0);
      }
    } else {
      m_pBoard->InstructCamera(E_INSID_SIA_TRANSFER_ABORT);
      DrainWait(50);
    }
    ExecSIAPatchProcessInCaptureStop();
    StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load());
    EndSIACaptureProgressTime();
  }
  m_siaStopped.store(1);
  SetState(kCamStateIdle);
  // Phase 1 is set while the still-image lock is held. Completion handlers, which read the phase
  // under the same lock, then return doing nothing.
  m_siaPhase.store(kPhaseIdle);
  lock.Release();
  DrainWait(50);
  return 1;
}

// --- Exposure completions (board event thread) ------------------------------------------------

tagVRELRESULT CCameraZQ::ExecCaptureCompleteSingle(uint64_t, int64_t, void*, void*, void*) {
  StillImageLock lock(*this);
  // Only phase 2 acts. A late completion after a stop, an end or a time-out is ignored.
  if (m_siaPhase.load() != kPhaseExposing) return VREL_OK;
  m_siaPartCounter.store(0);
  if (IsCaptureDarkImageOnly() == 1) {
    int32_t exposing = kPhaseExposing;
    // The compare-exchange fails if the time-out already moved the phase. In that case the
    // time-out has reported, and this returns without a second report.
    if (!m_siaPhase.compare_exchange_strong(exposing, kPhaseIdle)) return VREL_OK;
    StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load());
    EndSIACaptureProgressTime();
    SetState(kCamStateIdle);
    ReserveReport(kReportExposureDone, 0, kCAM_NO_ERROR);
    return VREL_OK;
  }
  const int32_t sum = ArmSIATransfer(m_siaSingleType.load(), E_INSID_SIA_SINGLE_TRANSFER);
  // On failure, the phase stays 2 and the timer keeps running, so the time-out can still find the
  // capture.
  if (sum == 0) {
    int32_t exposing = kPhaseExposing;
    m_siaPhase.compare_exchange_strong(exposing, kPhaseTransSingle);
    return VREL_OK;
  }
  ReserveReport(kReportStill, kStillImage, kCAM_SIA_CAPTURE_ERROR);
  return VREL_FAILED;
}

tagVRELRESULT CCameraZQ::ExecCaptureCompleteShift(uint64_t, int64_t, void*, void*, void*) {
  StillImageLock lock(*this);
  switch (m_siaPhase.load()) {
    // Without a pre-capture image, the shift transfer is armed straight away and the phase moves
    // from 2 to 4.
    case kPhaseExposing: {
      m_siaPartCounter.store(0);
      if (ArmSIATransfer(m_siaShiftType.load(), E_INSID_SIA_SHIFT_TRANSFER) != 0) {
        ReserveReport(kReportStill, kStillImage, kCAM_SIA_CAPTURE_ERROR);
        return VREL_FAILED;
      }
      int32_t exposing = kPhaseExposing;
      m_siaPhase.compare_exchange_strong(exposing, kPhaseTransShift);
      return VREL_OK;
    }
    case kPhaseWaitContinue:
      // The pre-capture image has already been reported. This records the main exposure and starts
      // the transfer if ContinueSIACapture has already been called.
      m_siaMainExposureDone.store(1);
      StartSIACaptureShiftImage();  // sets phase 4 when ContinueSIACapture came first
      return VREL_OK;
    case kPhaseTransSingle:
      // The pre-capture image is still being transferred; the main transfer waits for both.
      m_siaMainExposureDone.store(1);
      return VREL_OK;
    default:
      return VREL_OK;
  }
}

// --- Transfer completions (board thread of message 1224) ---------------------------------------

tagVRELRESULT CCameraZQ::ExecSIAReadDataComplete(uint64_t value, int64_t frameNumber, void* p1, void* data, void* p2) {
  // When the model supplies an image-information record, the frame is logged and its header and
  // footer are parsed into the record, which also gets the delivered size.
  if (CAM_IMAGE_INFO* record = SIAImageInformationRecord(); record != nullptr && SIADMABuffer() != nullptr) {
    const void* frame = SIADMABuffer();
    const size_t bytes = std::min(m_frameBuffers[0].size(), static_cast<size_t>(m_frameBufferBytes));
    CImageInfo::WriteFrameDumpLog(frame, bytes);
    CImageInfo::WriteFrameCsvLog(frame, bytes);
    int errorBits = 0;
    CImageInfo::ParseFrameHeaderFooter(frame, bytes, record, &errorBits);  // a bad frame is still copied
    record->deliveredWidth = static_cast<uint16_t>(m_siaDestWidth.load());
    record->deliveredHeight = static_cast<uint16_t>(m_siaDestHeight.load());
  }
  // An exposure completion that is arming this transfer on the other board thread sets the
  // phase under the still-image mutex: wait for it before reading the phase.
  int32_t phase = kPhaseIdle;
  {
    StillImageLock lock(*this);
    phase = m_siaPhase.load();
  }
  switch (phase) {
    case kPhaseTransSingle:
      return ExecSIASingleReadDataComplete(value, frameNumber, p1, data, p2);
    case kPhaseTransShift:
      return ExecSIAShiftReadDataComplete(value, frameNumber, p1, data, p2);
    default:
      return VREL_OK;
  }
}

tagVRELRESULT CCameraZQ::ExecSIASingleReadDataComplete(uint64_t, int64_t, void*, void*, void*) {
  StillImageLock lock(*this);
  // Re-checked under the lock, because the phase can change between the dispatcher's read and this
  // point.
  if (m_siaPhase.load() != kPhaseTransSingle || m_pBoard == nullptr) return VREL_OK;
  // Counts parts from 1. With GetSIATotalTransNum returning 3, parts 1 and 2 are copied and
  // re-armed, and part 3 finishes the shot.
  const int32_t part = m_siaPartCounter.fetch_add(1) + 1;
  const auto single = static_cast<tagE_IMAGETYPE>(m_siaSingleType.load());
  const auto stop = static_cast<tagVREL_STARTSTOPMODES>(0);

  // More parts to come: copy this one and re-arm for the next.
  if (part < GetSIATotalTransNum(single)) {
    m_siaTransferArmed.store(0);
    if (CopySIAPartAndRearm(single, E_INSID_SIA_TRANSFER_READ) == 0) return VREL_OK;
    ReserveReport(kReportStill, kStillImage, kCAM_SIA_CAPTURE_ERROR);
    return VREL_FAILED;
  }

  // The last part of a pre-capture image: report it and wait for ContinueSIACapture.
  if (GetSIAPreCaptureModeValue() == 1 && m_siaPreCapturePending.load() != 0) {
    m_siaTransferArmed.store(0);
    int32_t sum = Sum(m_pBoard->StopScan(stop));
    sum += Sum(m_pBoard->InstructCamera(E_INSID_SIA_TRANSFER_READ));
    CopySIAImageData(single);
    int64_t error = kCAM_SIA_CAPTURE_ERROR;
    if (sum == 0) {
      int32_t transferring = kPhaseTransSingle;
      // A failed compare-exchange means the time-out took the phase and has reported already, so
      // nothing more is sent.
      if (!m_siaPhase.compare_exchange_strong(transferring, kPhaseWaitContinue)) return VREL_OK;
      error = kCAM_NO_ERROR;
    }
    RotateSIAImage(single);
    lock.Release();
    ReserveReport(kReportStill, kStillPreCaptureImage, error);
    return VREL_OK;
  }

  // The last part of a shot.
  m_siaTransferArmed.store(0);
  int32_t sum = Sum(m_pBoard->StopScan(stop));
  sum += Sum(m_pBoard->InstructCamera(E_INSID_SIA_TRANSFER_READ));
  tagE_IMAGETYPE type = single;
  // Only CCD type 0 is resized, LUT-processed and masked, and only it can loop for accumulation.
  const bool plain = m_siaCcdType == 0;
  if (plain) {
    type = ResizeSIAImage(single);
    const int32_t width = GetSIATransSizeXPixel(type);
    const int32_t height = GetSIATransSizeYPixel(type);
    if (m_pImageProcessor != nullptr && width > 0 && height > 0 &&
        SIADMABufferHolds(0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4)) {
      m_pImageProcessor->ExecLUTProcess(SIADMABuffer(), m_siaBytesAChannel == 1 ? 0 : 1, width, height);
    }
    ModifySIAImageData(type);
  }
  CopySIAImageData(type);
  const int32_t shots = m_siaShotCounter.fetch_add(1) + 1;

  // With m_siaAccumulateTimes 4, shots 1 to 3 each ask the head for another capture and send the
  // phase from 3 back to 2. Shot 4 ends the capture.
  if (m_siaAccumulateMode != 0 && shots < m_siaAccumulateTimes && plain) {
    CorrectSIACaptureCompleteTime(shots);
    sum += Sum(m_pBoard->InstructCamera(E_INSID_SIA_SINGLE_CAPTURE));
    if (sum == 0) {
      int32_t transferring = kPhaseTransSingle;
      m_siaPhase.compare_exchange_strong(transferring, kPhaseExposing);
      return VREL_OK;
    }
    ReserveReport(kReportStill, kStillImage, kCAM_SIA_CAPTURE_ERROR);
    return VREL_FAILED;
  }

  // Cleanup runs before the phase compare-exchange. It happens whether or not the time-out has
  // already won.
  ExecSIAPatchProcessInCaptureStop();
  StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load());
  EndSIACaptureProgressTime();
  int64_t error = kCAM_SIA_CAPTURE_ERROR;
  // When a board call failed, an error is reported and the phase stays 3 with the state unchanged.
  if (sum == 0) {
    int32_t transferring = kPhaseTransSingle;
    if (!m_siaPhase.compare_exchange_strong(transferring, kPhaseIdle)) return VREL_OK;  // timed out
    SetState(kCamStateIdle);
    error = kCAM_NO_ERROR;
  }
  RotateSIAImage(type);
  lock.Release();
  PluginStillCall();
  ReserveReport(kReportStill, kStillImage, error);
  return VREL_OK;
}

tagVRELRESULT CCameraZQ::ExecSIAShiftReadDataComplete(uint64_t value, int64_t, void*, void* data, void*) {
  StillImageLock lock(*this);
  if (m_siaPhase.load() != kPhaseTransShift || m_pBoard == nullptr) return VREL_OK;
  const auto shift = static_cast<tagE_IMAGETYPE>(m_siaShiftType.load());
  const int32_t parts = GetSIATotalTransNum(shift);
  // The counter is advanced with a load and a store rather than fetch_add. This is safe from lost
  // updates only because both happen under the still-image lock.
  const int32_t part = m_siaPartCounter.load() + 1;
  // A transfer beyond the image's parts (the last one is being finished on the task thread) is
  // not copied.
  if (part > parts) return VREL_OK;
  m_siaPartCounter.store(part);
  m_siaTransferArmed.store(0);
  const auto stop = static_cast<tagVREL_STARTSTOPMODES>(0);
  if (part < parts) {
    if (CopySIAPartAndRearm(shift, E_INSID_SIA_SHIFT_PART_TAKEN) == 0) return VREL_OK;
    ReserveReport(kReportStill, kStillImage, kCAM_SIA_CAPTURE_ERROR);
    return VREL_FAILED;
  }
  m_pBoard->StopScan(stop);
  m_pBoard->InstructCamera(E_INSID_SIA_SHIFT_LAST_PART_TAKEN);
  CopySIAImageData(shift);
  // The phase stays 4 until the task thread's handler ends or repeats the shot. Further transfers
  // meanwhile are dropped by the part > parts check.
  SendTaskEvent(kEventAllShifted, static_cast<int64_t>(value), data);
  return VREL_OK;
}

// --- Task thread ------------------------------------------------------------------------------

tagVRELNCODE CCameraZQ::meExecSIAAllShiftedImageComplete(int32_t, int64_t, void*) {
  StillImageLock lock(*this);
  // A capture stopped or timed out meanwhile has been reported already.
  if (m_siaPhase.load() != kPhaseTransShift) return VRELN_KEEP_STATE;
  // Each completed shift image counts as one shot.
  const int32_t shots = m_siaShotCounter.fetch_add(1) + 1;
  int64_t error = kCAM_SIA_CAPTURE_ERROR;
  bool delivered = false;
  if (m_siaAccumulateMode != 0 && shots < m_siaAccumulateTimes && m_siaCcdType == 0) {
    int32_t sum = 0;
    // The accumulation flag is set to 0 only on the first round in pre-capture mode.
    // m_siaAccumulateHead records that, so the end, StopSIA or the time-out write 1 back.
    if (GetSIAPreCaptureModeValue() == 1 && m_siaAccumulateHead.load() == 0) {
      sum += Sum(WriteAccumulationFlag(m_pBoard.get(), 0));
      m_siaAccumulateHead.store(1);
    }
    CorrectSIACaptureCompleteTime(shots);
    if (m_pBoard != nullptr) {
      sum += Sum(m_pBoard->InstructCamera(E_INSID_SIA_SINGLE_CAPTURE));
    } else {
      sum += Sum(VREL_FAILED);
    }
    // On a failed board call, the code falls through to an error report with delivered false and
    // the phase still 4.
    if (sum == 0) {
      int32_t transferring = kPhaseTransShift;
      m_siaPhase.compare_exchange_strong(transferring, kPhaseExposing);
      return VRELN_KEEP_STATE;
    }
  } else {
    tagVRELRESULT restore = VREL_OK;
    if (m_siaAccumulateHead.load() != 0) {
      restore = WriteAccumulationFlag(m_pBoard.get(), 1);
      m_siaAccumulateHead.store(0);
    }
    ExecSIAPatchProcessInCaptureStop();
    StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load());
    EndSIACaptureProgressTime();
    // A failed restore of the flag skips the phase change and the idle state, and the result is
    // reported as a capture error.
    if (restore == VREL_OK) {
      int32_t transferring = kPhaseTransShift;
      if (!m_siaPhase.compare_exchange_strong(transferring, kPhaseIdle)) return VRELN_KEEP_STATE;
      SetState(kCamStateIdle);
      error = kCAM_NO_ERROR;
    }
    RotateSIAImage(static_cast<tagE_IMAGETYPE>(m_siaSingleType.load()));
    delivered = true;
  }
  lock.Release();
  if (delivered) PluginStillCall();
  ReserveReport(kReportStill, kStillImage, error);
  return VRELN_KEEP_STATE;
}

tagVRELNCODE CCameraZQ::meExecEXTTrigger(int32_t, int64_t, void*) {
  // Completes the pending asynchronous call before the external-trigger report goes out.
  CompleteAsynchronous();
  ReserveReport(kReportExternalTrigger, 0, kCAM_NO_ERROR);
  return VRELN_KEEP_STATE;
}

tagVRELNCODE CCameraZQ::meExecSIACaptureDarkStart(int32_t, int64_t, void*) {
  ReserveReport(kReportStill, kStillDarkStart, kCAM_NO_ERROR);
  return VRELN_KEEP_STATE;
}

// --- Time-out (timer thread) ---------------------------------------------------------------------

void CCameraZQ::PreMmTimerProcForSIACaptureTimeOut(uint32_t timerId, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  // user carries the CCameraZQ pointer that CaptureSIA passed to StartTimeOutDetection.
  reinterpret_cast<CCameraZQ*>(user)->ExecSIACaptureMmTimeOutProc(timerId);
}

void CCameraZQ::ExecSIACaptureMmTimeOutProc(uint32_t timerId) {
  // Stops the timer that fired, using the time-out recorded at the start, before dispatching by
  // phase.
  StopTimeOutDetection(timerId, m_siaTimeoutMs.load());
  // The phase handlers set phase 1 first; a completion that ends the capture at the same time
  // finds it taken and reports nothing.
  switch (m_siaPhase.load()) {
    case kPhaseExposing:
      ExecSIATimeOutProcInCapture();
      break;
    case kPhaseTransSingle:
      ExecSIATimeOutProcInTransSingle();
      break;
    case kPhaseTransShift:
      ExecSIATimeOutProcInTransShift();
      break;
    case kPhaseWaitContinue:
      ExecSIATimeOutProcInIdleTransShift();
      break;
    default:
      break;
  }
}

namespace {

// What a phase's time-out does beyond ending the capture.
struct TimeOutStep {
  int32_t phase;
  tagE_INSID instruction;     // to the head
  bool restoresAccumulation;  // head parameter 86 back to 1 when it was set to 0
};
// There is one step each for phases 2 to 5. Phase 1, or any other value, finds no step, and
// ExecSIATimeOutProcInPhase returns.
constexpr TimeOutStep kTimeOutSteps[] = {
    {kPhaseExposing, E_INSID_SIA_SINGLE_END, true},
    {kPhaseTransSingle, E_INSID_SIA_TRANSFER_ABORT, false},
    {kPhaseTransShift, E_INSID_SIA_TRANSFER_ABORT, true},
    {kPhaseWaitContinue, E_INSID_SIA_TRANSFER_ABORT, false},
};

}  // namespace

void CCameraZQ::ExecSIATimeOutProcInCapture() { ExecSIATimeOutProcInPhase(kPhaseExposing); }
void CCameraZQ::ExecSIATimeOutProcInTransSingle() { ExecSIATimeOutProcInPhase(kPhaseTransSingle); }
void CCameraZQ::ExecSIATimeOutProcInTransShift() { ExecSIATimeOutProcInPhase(kPhaseTransShift); }
void CCameraZQ::ExecSIATimeOutProcInIdleTransShift() { ExecSIATimeOutProcInPhase(kPhaseWaitContinue); }

// Finds the step and claims the phase with compare_exchange. It then stops the scan if armed,
// instructs the head and puts the accumulation flag back for phases 2 and 4. Finally it undoes the
// patch and reports a time-out. The timer has already been stopped by the caller.
void CCameraZQ::ExecSIATimeOutProcInPhase(int32_t phase) {
  const TimeOutStep* step = nullptr;
  for (const TimeOutStep& s : kTimeOutSteps) {
    if (s.phase == phase) step = &s;
  }
  if (step == nullptr) return;
  // Read before the phase moves: a pre-capture image was being transferred.
  const bool preCaptureImage =
      phase == kPhaseTransSingle && GetSIAPreCaptureModeValue() == 1 && m_siaPreCapturePending.load() != 0;
  int32_t expected = phase;
  if (!m_siaPhase.compare_exchange_strong(expected, kPhaseIdle)) return;  // ended meanwhile
  // The state goes idle as soon as the phase is claimed, before any board call.
  SetState(kCamStateIdle);
  if (m_pBoard != nullptr) {
    if (m_siaTransferArmed.exchange(0) != 0) m_pBoard->StopScan(static_cast<tagVREL_STARTSTOPMODES>(0));
    m_pBoard->InstructCamera(step->instruction);
  }
  if (step->restoresAccumulation && m_siaAccumulateHead.exchange(0) != 0) WriteAccumulationFlag(m_pBoard.get(), 1);
  ExecSIAPatchProcessInCaptureStop();
  EndSIACaptureProgressTime();
  SetError(kCAM_SIA_CAPTURE_TIMEOUT);
  ReserveReport(kReportStill, preCaptureImage ? kStillPreCaptureImage : kStillImage, kCAM_SIA_CAPTURE_TIMEOUT);
}

// --- Patch process, masks, copy helpers ----------------------------------------------------------

int CCameraZQ::ExecSIAPatchProcessInCaptureStop() {
  // The steps stop at the first failure: LUT mode back to 0, the exposure adjustment back when its
  // state is 2, then the black-balancer offset. A missing balancer or a failed correction returns
  // CopyPartError's result.
  if (ChangeIPLUTMode(static_cast<tagE_IP_LUT_MODE>(0), 0) == 0) return 0;
  if (m_siaExpAdjustmentState.load() == 2 &&
      ChangeEXPAdjustmentState(static_cast<tagE_EXP_ADJUSTMENT_MODE>(2), 1) == 0) {
    return 0;
  }
  if (m_pBlackBalancer == nullptr ||
      m_pBlackBalancer->CorrectCurrentRGBOffset(1, static_cast<tagE_BB_CORRECTION_MODE>(0)) == 0) {
    return CopyPartError(*this, m_pBlackBalancer.get());
  }
  return 1;
}

// Linear search of kSiaMaskLines. A missing pair gives 0, which callers treat as nothing to mask.
int32_t CCameraZQ::GetSIAMaskLineCount(tagE_IMAGETYPE type, int32_t binning) const {
  for (const MaskLines& row : kSiaMaskLines) {
    if (row.type == type && row.binning == binning) return row.lines;
  }
  return 0;
}

int CCameraZQ::ModifySIAImageData(tagE_IMAGETYPE type) {
  if (m_siaCcdType != 0) return 1;
  // Example: type 11 at binning 2 masks 3 lines at the top and at the bottom.
  const int32_t lines = GetSIAMaskLineCount(type, m_siaBinning);
  if (lines == 0) return 1;
  unsigned char* frame = SIADMABuffer();
  if (frame == nullptr) return 1;
  // Types 10 to 13 carry two samples a pixel position.
  const int32_t width = GetSIATransSizeXPixel(type) * (type >= 10 && type <= 13 ? 2 : 1);
  const int32_t height = GetSIATransSizeYPixel(type);
  auto* pixels = static_cast<unsigned char*>(SkipFrameHeader(static_cast<void*>(frame)));
  const auto offset = static_cast<size_t>(pixels - frame);
  if (width > 0 && height > 0 &&
      SIADMABufferHolds(offset, static_cast<size_t>(width) * static_cast<size_t>(height) * 4)) {
    MaskTopAndBottomOfSIAImageData(pixels, width, height, lines);
  }
  return 1;
}

// Example: accumulate mode 2 on the third shot gives op 7 with count 3, or op 8 with 2 bytes a
// channel. The first shot of add or average is a plain store. In the pre-capture row, mode 1 gives
// multiply with count times. A mode outside 0 to 2 returns 0 and leaves the outputs unwritten.
int CCameraZQ::DetermineMMXOperationForSIACopy(int32_t* operation, int32_t* count, int32_t accumulateMode,
                                               int32_t times, int32_t preCaptureMode, int32_t bytesAChannel) {
  if (operation == nullptr || count == nullptr || accumulateMode < 0 || accumulateMode > 2) return 0;
  const int row = preCaptureMode == 1 && m_siaPreCapturePending.load() != 0 ? 1 : 0;
  int32_t op = kSiaCopyOperations[row][accumulateMode];
  const int32_t shot = m_siaShotCounter.load() + 1;
  int32_t n = 1;
  if (op == kOpRunningAverage) {
    if (shot == 1) {
      op = kOpStore;
    } else {
      n = shot;
    }
  } else if (op == kOpAdd) {
    if (shot == 1) op = kOpStore;
  } else if (op == kOpMultiply) {
    n = times;
  }
  if (bytesAChannel == 2 && op == kOpRunningAverage) op = kOpRunningAverageShift;
  *operation = op;
  *count = n;
  return 1;
}

namespace {

// A rectangle with left <= right and top <= bottom.
tagCAM_RECTANGLE_EX Ordered(const tagCAM_RECTANGLE_EX& r) {
  // Swaps reversed corners so the min/max intersection below works on normalised rectangles.
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

}  // namespace

int CCameraZQ::DetermineCopyRegionForTrimming(const tagCAM_RECTANGLE_EX* trimming, const tagCAM_RECTANGLE_EX* image,
                                              int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  if (x == nullptr || y == nullptr || width == nullptr || height == nullptr) return 0;
  *x = *y = *width = *height = 0;
  if (trimming == nullptr || image == nullptr || m_pCoordinatesConverter == nullptr) return 0;
  tagRECT t{};
  tagRECT i{};
  m_pCoordinatesConverter->ConvertPixelRegionToLineRegion(Ordered(*trimming), &t);
  m_pCoordinatesConverter->ConvertPixelRegionToLineRegion(Ordered(*image), &i);
  const tagRECT both{std::max(t.left, i.left), std::max(t.top, i.top), std::min(t.right, i.right),
                     std::min(t.bottom, i.bottom)};
  // An empty intersection, or one where the edges only touch, is rejected because the comparisons
  // use >=.
  if (both.left >= both.right || both.top >= both.bottom) return 0;
  // Relative to the image's top-left (both lie inside the image, so no overflow).
  const tagRECT moved{both.left - i.left, both.top - i.top, both.right - i.left, both.bottom - i.top};
  tagCAM_RECTANGLE_EX pixels{};
  m_pCoordinatesConverter->ConvertLineRegionToPixelRegion(moved, &pixels);
  *x = pixels.left;
  *y = pixels.top;
  *width = std::abs(pixels.right - pixels.left) + 1;
  *height = std::abs(pixels.bottom - pixels.top) + 1;
  return 1;
}

// Returns where this part goes and then advances the cursor in raster order. Example: with
// totalWidth 200 and partWidth 100, part 1 goes to (0, 0), part 2 to (0, 100) and part 3 to
// (partHeight, 0). The row wraps to 0 once it reaches totalHeight.
int CCameraZQ::DetermineCopyPositionForTrimming(int32_t part, int32_t partHeight, int32_t partWidth,
                                                int32_t totalHeight, int32_t totalWidth, int32_t* y, int32_t* x) {
  if (y == nullptr || x == nullptr) return 0;
  std::lock_guard lock(g_trimCursorMutex);
  if (part == 1) g_trimRow = g_trimColumn = 0;
  *y = g_trimRow;
  *x = g_trimColumn;
  // Widened: sizes near the 32-bit limit must not wrap the cursor.
  const int64_t column = static_cast<int64_t>(g_trimColumn) + std::max(partWidth, 0);
  if (column >= totalWidth) {
    g_trimColumn = 0;
    const int64_t row = static_cast<int64_t>(g_trimRow) + std::max(partHeight, 0);
    g_trimRow = row >= totalHeight ? 0 : static_cast<int32_t>(row);
  } else {
    g_trimColumn = static_cast<int32_t>(column);
  }
  return 1;
}

// --- Plug-in hook ----------------------------------------------------------------------------------

void CCameraZQ::PluginStillCall() {
  // The hook receives only the data pointer, because PluginGetSIAImageInfo leaves width and height
  // at 0.
  if (m_plugin == nullptr) return;
  PLUGIN_IMAGE image{};
  PluginGetSIAImageInfo(image);
  m_plugin->Hook(CPlugin::kHookStillImage, &image, 0, 0);
}
