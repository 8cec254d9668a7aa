// CCameraZQCIF3: still capture. CaptureSIA programs the head for a single shot (instruction 16)
// or a pixel-shift cycle (instruction 60 with the capture word and head parameter 93); the head
// reports each exposure as board message 2, which arms one transfer into the receive buffer;
// the completed transfer is copied (camera-developed shots), developed on the host (raw shots)
// or stored in the raw-processing manager (pixel-shift shots, developed once after the last);
// the end of a pixel-shift series runs on the task thread (task event 3). Stop, the time-out
// and every failure end the capture through EndSIACapture, and exactly one callback 3 reports
// the end of a capture.
//
// Threads: CaptureSIA, StopSIA and the progress query on the application's thread; message 2
// and the completions on the board event thread under the still-image mutex; task event 3 on the
// task thread under that mutex; the time-out on the timer thread without it. The phase
// (m_siaPhase) moves by exchange and compare-and-swap, so that only one of them ends a capture.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "Cif3Internal.h"
#include "board/VeltraneIni.h"
#include "board/VirtualCamera.h"
#include "driver/ImageInfo2.h"
#include "driver/StillImageLock.h"
#include "driver/TimeOut.h"
#include "ipcommon/QelIPBuffer.h"
#include "parts/ExposureController.h"
#include "parts/ImageProcessor.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "services/DumpFile.h"
#include "services/RawProcMgr.h"

namespace {

// A capture moves Idle → Waiting (head instructed, waiting for message 2) → TransSingle or
// TransShift (transfer armed). From a transfer phase it returns to Waiting for a further shot, or
// to Idle at the end.
constexpr int32_t kPhaseIdle = 1;
constexpr int32_t kPhaseWaiting = 2;
constexpr int32_t kPhaseTransSingle = 3;
constexpr int32_t kPhaseTransShift = 4;

// Every StartScan and StopScan in this file uses scan mode 0.
constexpr tagVREL_STARTSTOPMODES kScan = static_cast<tagVREL_STARTSTOPMODES>(0);

constexpr uint32_t kCaptureWordAddress = 8200;
constexpr int32_t kEventAllShifted = 3;
constexpr int32_t kReportStill = kCAM_CALLBACK_SIA_IMAGE;
constexpr uint64_t kValueStill = 0;
// The report value separates an ordinary capture (0) from a random-trigger shot (3); both use
// callback kReportStill.
constexpr uint64_t kValueTrigger = 3;
constexpr int32_t kErrorSWTriggerShutter = 189;  // the software trigger's shutter is too short
// The task-event handler returns this value on every path.
constexpr int32_t kKeepTaskState = 998;

// What each shift mode drives: shots, the capture word of a cycle, and the second capture
// region's parameter index (-1: none).
struct ShiftRow {
  int32_t mode;
  int32_t shots;
  uint8_t captureWord;
  int32_t secondRegion;
};
// Example rows: mode 3 takes 36 shots with capture word 9, which is four cycles of nine. Mode 0
// takes one shot and has no second region.
constexpr ShiftRow kShiftRows[] = {
    {0, 1, 0, -1}, {1, 9, 9, 12}, {2, 4, 4, 16}, {3, 36, 9, 20}, {4, 4, 4, 16},
};
// Linear search over the table. Returns nullptr for an unlisted mode, and callers treat that as
// "no row".
const ShiftRow* ShiftRowOf(int32_t mode) {
  for (const ShiftRow& row : kShiftRows) {
    if (row.mode == mode) return &row;
  }
  return nullptr;
}
constexpr int32_t kShotsOfACycle = 9;  // shift mode 3 runs four cycles of nine

// Capture-region index of a single shot by still binning.
constexpr uint16_t kRegionSingle = 0;
// Region index read for a single shot when m_siaBinning is 1.
constexpr uint16_t kRegionSingleBinned = 4;

// Lets board callbacks already in flight finish after the head was stopped (a drain, not a
// time-out).
void DrainWait() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// The user value is the camera pointer given to StartTimeOutDetection in BeginSIACapture.
void StillTimeOutProc(uint32_t timerId, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  reinterpret_cast<CCameraZQCIF3*>(user)->ExecSIACIF3TimeOut(timerId);
}

}  // namespace

// --- Head programming -----------------------------------------------------------------------------

int CCameraZQCIF3::SetSIACaptureWord(uint8_t shots) {
  // Writes the shot count of a cycle to head memory address 8200. The end paths write 0 here.
  uint32_t value = shots;
  return SetMemoryData(1, kCaptureWordAddress, 1, &value);
}

// Pattern value: modes 2 and 4 give 1. Mode 3 with cycle c from 0 to 3 gives 2 + c, so cycle 2
// gives 4. Every other case gives 0.
int CCameraZQCIF3::SetSIACaptureModeToFW(int32_t shiftMode, int32_t cycle) {
  if (m_pBoard == nullptr) return 0;
  uint16_t value = 0;
  if (shiftMode == 2 || shiftMode == 4) value = 1;
  if (shiftMode == 3 && cycle >= 0 && cycle <= 3) value = static_cast<uint16_t>(2 + cycle);
  const tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_SHIFT_PATTERN, &value, 2);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// Returns 1 without writing the outputs when the mode has no row or there is no board, so callers
// pass zeroed arrays. A single shot reads one region chosen by binning; a shift mode reads region
// 0 and then the row's second region.
int CCameraZQCIF3::GetSIACaptureRegion(uint32_t first[4], uint32_t second[4]) {
  const ShiftRow* row = ShiftRowOf(m_siaShiftMode);
  if (row == nullptr || m_pBoard == nullptr) return 1;
  const auto read = [this](uint16_t index, uint32_t out[4]) {
    uint16_t words[4] = {};
    int32_t bytes = sizeof(words);
    const tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_DISPLAY_AREA, words, &bytes, index);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), false;
    for (int i = 0; i < 4; ++i) out[i] = words[i];
    return true;
  };
  if (row->secondRegion < 0) return read(m_siaBinning == 1 ? kRegionSingleBinned : kRegionSingle, first) ? 1 : 0;
  if (!read(kRegionSingle, first)) return 0;
  return read(static_cast<uint16_t>(row->secondRegion), second) ? 1 : 0;
}

// --- Start, stop, continue (application's thread) ------------------------------------------------

int CCameraZQCIF3::BeginSIACapture(void* buffer) {
  // Zeroed because the region query may leave them unwritten; its result is ignored.
  uint32_t regions[2][4] = {};
  GetSIACaptureRegion(regions[0], regions[1]);
  std::memcpy(m_captureRegions, regions, sizeof(regions));
  m_siaCaptureBuffer.store(buffer);
  int32_t width = 0;
  int32_t height = 0;
  GetSIAStillDestinationSize(&width, &height);
  m_siaDestWidth.store(width);
  m_siaDestHeight.store(height);
  m_siaShotCounter.store(0);
  m_siaPartCounter.store(0);
  m_siaDelivered.store(0);
  tagE_IMAGETYPE single = E_IMAGETYPE_NONE;
  // Stores 0 when no image type could be selected.
  m_siaSingleType.store(SelectSIASingleImageTypeID(&single) != 0 ? single : 0);
  tagE_IMAGETYPE shift = E_IMAGETYPE_NONE;
  m_siaShiftType.store(SelectSIAShiftImageTypeID(&shift) != 0 ? shift : 0);
  // Runs before the timer starts, so a failure here leaves no timer to stop.
  if (ExecSIAPatchProcessInCaptureStart() == 0) return 0;

  const uint32_t timeoutMs = m_timeoutMs;
  uint32_t timerId = 0;
  if (StartTimeOutDetection(timeoutMs, &StillTimeOutProc, this, &timerId) == 0) {
    return SetError(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER), 0;
  }
  m_siaTimeoutMs.store(timeoutMs);
  m_siaTimerId.store(timerId);
  StartSIACaptureProgressTime();
  const tagE_INTERNAL_VIRTUAL_LEVEL level = m_pBoard->GetVirtualLevel();
  // On the emulator and simulator the first read is armed at once.
  if (level == E_VIRTUAL_LEVEL_EMULATOR || level == E_VIRTUAL_LEVEL_SIMULATOR) {
    m_pBoard->ReadData(ReceiveBuffer(0), nullptr, 0);
  }
  return 1;
}

int CCameraZQCIF3::CaptureSIA(int mode, void* buffer) {
  if (!CheckAsyncMode(mode) || !CheckCallbackRegistered() || !CheckFuncEnable(kFuncCaptureSIA)) return 0;
  if (buffer == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  SetUSERoToLow();
  if (m_pBoard != nullptr) {
    if (BeginSIACapture(buffer) == 0) return 0;
    const ShiftRow* row = ShiftRowOf(m_siaShiftMode);
    SetSIACaptureWord(row != nullptr ? row->captureWord : 0);
    PrepareSIADevelopment();
    // Cleared before the head starts, so that a fast exposure's message finds the capture.
    m_siaTransferArmed.store(0);
    SetState(kCamStateStillCapture);
    m_siaPhase.store(kPhaseWaiting);
    if (m_siaShiftMode != 0) {
      // Images of an earlier series are dropped before a new shift series starts.
      if (m_rawProcMgr != nullptr) m_rawProcMgr->ClearImages();
      if (SetSIACaptureModeToFW(m_siaShiftMode, 0) == 0) {
        // Nothing was started: the capture ends here, reported by this call's answer.
        m_siaPhase.store(kPhaseIdle);
        SetState(kCamStateIdle);
        StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load());
        EndSIACaptureProgressTime();
        ExecSIAPatchProcessInCaptureStop();
        SetUSERoToHigh();
        return 0;
      }
      m_pBoard->InstructCamera(E_INSID_SIA_SHIFT_CAPTURE);
    } else {
      m_pBoard->InstructCamera(E_INSID_SIA_SINGLE_CAPTURE);
    }
  } else {
    // Without a board only the buffer is stored; the phase stays unchanged and the call succeeds.
    m_siaCaptureBuffer.store(buffer);
  }
  // The work buffer is activated unless the caller supplied an outside one; ReleaseStillInputs
  // deactivates it again.
  if (m_outsideWorkBuffer == nullptr && m_workBuffer != nullptr) m_workBuffer->Activate();
  return 1;
}

int CCameraZQCIF3::ContinueSIACapture(int mode, void*) {
  if (!CheckAsyncMode(mode)) return 0;
  // Only a capture waiting after a pre-capture image continues; a CIF3 capture never waits.
  return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
}

int CCameraZQCIF3::StopSIA(int mode) {
  // The cancel is set before the mutex is taken, so a development holding the mutex can stop early
  // and release it.
  if (m_rawProcMgr != nullptr) m_rawProcMgr->SetCancel(1);
  StillImageLock lock(*this);
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncStopSIA)) return 0;
  // Set under the mutex before the head is stopped, so handlers that run later return without
  // acting.
  m_siaPhase.store(kPhaseIdle);  // a completion or time-out arriving now ends nothing
  if (m_pBoard != nullptr) {
    // The scan is stopped only if a transfer was still armed; the exchange clears the flag in the
    // same step.
    if (m_siaTransferArmed.exchange(0) != 0) m_pBoard->StopScan(kScan);
    SIAStopWait();
    SetSIACaptureWord(0);
    m_pBoard->InstructCamera(m_siaShiftMode != 0 ? E_INSID_SIA_SHIFT_END : E_INSID_SIA_SINGLE_END);
    DrainWait();
    ExecSIAPatchProcessInCaptureStop();
    StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load());
    EndSIACaptureProgressTime();
  }
  SetState(kCamStateIdle);
  ReleaseStillInputs();
  SetUSERoToHigh();
  lock.Release();
  // The second drain after releasing the mutex lets callbacks blocked on it run; they find the
  // phase Idle.
  DrainWait();
  return 1;
}

int CCameraZQCIF3::EndSIACapture() {
  // The exchange lets exactly one caller end a running capture. Later callers get 0 and must not
  // report.
  const bool running = m_siaPhase.exchange(kPhaseIdle) != kPhaseIdle;
  if (!running) return 0;
  SetState(kCamStateIdle);
  if (m_pBoard != nullptr) {
    if (m_siaTransferArmed.exchange(0) != 0) m_pBoard->StopScan(kScan);
    m_pBoard->InstructCamera(m_siaShiftMode != 0 ? E_INSID_SIA_SHIFT_END : E_INSID_SIA_SINGLE_END);
    SetSIACaptureWord(0);
  }
  if (m_rawProcMgr != nullptr) m_rawProcMgr->SetCancel(1);
  StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load());
  ExecSIAPatchProcessInCaptureStop();
  EndSIACaptureProgressTime();
  SetUSERoToHigh();
  return 1;
}

void CCameraZQCIF3::ReleaseStillInputs() {
  // Only with the still-image mutex: a development on the board thread still uses them. The
  // path that holds the mutex releases them when it ends.
  // The image information of the last shot stays for GetSIAImageInformation (it holds no
  // work-buffer memory); the next shot replaces it.
  if (!m_siaMutex || !m_siaMutex->try_lock()) return;
  if (m_rawProcMgr != nullptr) m_rawProcMgr->ClearInputs();
  if (m_outsideWorkBuffer == nullptr && m_workBuffer != nullptr) m_workBuffer->Deactivate();
  m_siaMutex->unlock();
}

// The error is set and callback 3 reserved only if this call ended the capture. The inputs are
// released in either case.
void CCameraZQCIF3::FailSIACapture(int64_t error) { ReportSIAEnd(EndSIACaptureWithError(error), error); }

bool CCameraZQCIF3::EndSIACaptureWithError(int64_t error) {
  const bool ended = EndSIACapture() != 0;
  if (ended) SetError(static_cast<tagCAM_ERROR>(error));
  return ended;
}

void CCameraZQCIF3::ReportSIAEnd(bool ended, int64_t error) {
  if (ended) ReserveReport(kReportStill, kValueStill, error);
  ReleaseStillInputs();
}

void CCameraZQCIF3::ExecSIACIF3TimeOut(uint32_t timerId) {
  // The timer is stopped first. FailSIACapture then decides through the phase exchange, so a
  // completion racing this time-out still ends the capture only once.
  StopTimeOutDetection(timerId, m_siaTimeoutMs.load());
  const int32_t phase = m_siaPhase.load();
  if (phase != kPhaseWaiting && phase != kPhaseTransSingle && phase != kPhaseTransShift) return;
  FailSIACapture(kCAM_SIA_CAPTURE_TIMEOUT);
}

// --- Board event thread ---------------------------------------------------------------------------

tagVRELRESULT CCameraZQCIF3::CameraBoardCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1,
                                                 void* p2, void* user) {
  // Every other message goes to the base class; message 2 re-arms a transfer.
  if (message != VRELMSG_SINGLE_EXPOSURE_DONE)
    return CCameraZQ::CameraBoardCallback(message, wParam, lParam, p1, p2, user);
  CompleteAsynchronous();
  int32_t width = 0;
  int32_t height = 0;
  tagCAM_SIA_SHIFT_MODE shift{};
  // Only the shift mode is used; the size outputs are discarded.
  GetSIAImageSizeAndMode(1, &width, &height, &shift);
  return static_cast<tagVRELRESULT>(RestartSIATransfer(shift));
}

// Acts only in Waiting. It picks the shift or single image type, then checks that the packet lies
// between kBlockBytes and the receive buffer size. Board results are summed, and a non-zero sum is
// a failure. Returns 1 when it failed the capture and 0 otherwise.
int CCameraZQCIF3::RestartSIATransfer(int32_t shift) {
  StillImageLock lock(*this);
  if (m_siaPhase.load() != kPhaseWaiting || m_pBoard == nullptr) return 0;
  const int32_t type = shift != 0 ? m_siaShiftType.load() : m_siaSingleType.load();
  const uint32_t packet = GetSIAPacketSize(type);
  int32_t sum = 0;
  // A transfer that does not fit the receive buffer is never armed.
  if (packet < kBlockBytes || packet > m_frameBufferBytes) sum = static_cast<int32_t>(VREL_FAILED);
  if (sum == 0) {
    sum += m_pBoard->SetActiveExtent(VREL_AXIS_HORIZONTAL, GetSIATransSizeX(type), 0);
    sum += m_pBoard->SetActiveExtent(VREL_AXIS_VERTICAL, GetSIATransSizeY(type), 0);
    sum += m_pBoard->PrepareToScan(static_cast<tagVREL_MESSAGE>(0), packet, 1, 1, 0, 1, 0);
    sum += m_pBoard->ReadData(ReceiveBuffer(0), nullptr, 0);
    // Set before StartScan, so a stop from this point on stops the scan.
    m_siaTransferArmed.store(1);
    sum += m_pBoard->StartScan(kScan);
    AdvanceExpectedFrame();
  }
  if (sum != 0) {
    lock.Release();
    FailSIACapture(kCAM_SIA_CAPTURE_ERROR);
    return 1;
  }
  int32_t waiting = kPhaseWaiting;
  // Compare-and-swap so that a stop or time-out that set Idle during arming is not overwritten.
  m_siaPhase.compare_exchange_strong(waiting, shift != 0 ? kPhaseTransShift : kPhaseTransSingle);
  return 0;
}

// Requires a transfer phase. It stamps the frame header, loads the image parameters and dumps a
// single shot if enabled. It then dispatches in order: shift shot, software-trigger shot, trigger
// capture state, ordinary single shot.
tagVRELRESULT CCameraZQCIF3::ExecSIAReadDataComplete(uint64_t, int64_t, void*, void*, void*) {
  StillImageLock lock(*this);
  const int32_t phase = m_siaPhase.load();
  if (phase != kPhaseTransSingle && phase != kPhaseTransShift) return VREL_OK;
  const bool single = phase == kPhaseTransSingle;
  if (single) SetUSERoToHigh();
  uint8_t* block = ReceiveBuffer(0);
  const uint32_t packet = GetSIAPacketSize(single ? m_siaSingleType.load() : m_siaShiftType.load());
  SetupFrameHeader(block, single ? kFrameStillSingle : kFrameStillShift);
  if (m_imageInfo2 == nullptr || packet > m_frameBufferBytes || m_imageInfo2->LoadImageParam(block, packet) == 0) {
    // An unreadable shot ends the capture at once rather than by its time-out.
    lock.Release();
    FailSIACapture(kCAM_CANNOT_HEAD_AND_FOOT_INFO);
    return VREL_OK;
  }
  if (single) OutputSIARawFile(block, packet);
  // The handlers take the mutex again and check the phase; none is held while they report.
  lock.Release();
  int result = 0;
  if (!single) {
    result = ExecSIACIF3ShiftReadDataComplete();
  } else if (m_swTriggerShot.load()) {
    result = ExecSIATriggerComplete();
  } else if (State() == kCamStateTriggerCapture) {
    result = ExecSIASingleComplete();
  } else {
    result = ExecSIACIF3SingleReadDataComplete();
  }
  return static_cast<tagVRELRESULT>(result);
}

// Re-checks the phase after taking the mutex again. It stops the scan and ends the head's single
// capture, then picks one of three branches. A non-zero CCD type copies raw pixels. A
// camera-developed image (not 2 bytes per channel) gets a LUT pass and a copy. 2 bytes per channel
// are developed on the host.
int CCameraZQCIF3::ExecSIACIF3SingleReadDataComplete() {
  StillImageLock lock(*this);
  if (m_siaPhase.load() != kPhaseTransSingle) return 0;
  m_siaTransferArmed.store(0);
  int32_t sum = m_pBoard->StopScan(kScan);
  sum += m_pBoard->InstructCamera(E_INSID_SIA_TRANSFER_READ);
  sum += m_pBoard->InstructCamera(E_INSID_SIA_SINGLE_END);
  SetSIACaptureWord(0);
  if (sum != 0) {
    lock.Release();
    FailSIACapture(kCAM_SIA_CAPTURE_ERROR);
    return 1;
  }
  const auto singleType = static_cast<tagE_IMAGETYPE>(m_siaSingleType.load());
  if (m_siaCcdType != 0) {
    if (!CopyRawShot(singleType)) {
      lock.Release();
      FailSIACapture(kCAM_SIA_CAPTURE_ERROR);
      return 1;
    }
  } else if (m_siaBytesAChannel != 2) {
    const tagE_IMAGETYPE type = ResizeSIAImage(singleType);
    const int32_t width = GetSIATransSizeXPixel(type);
    const int32_t height = GetSIATransSizeYPixel(type);
    // The LUT pass runs only if width × height × 4 bytes fit the DMA buffer after the header.
    if (m_pImageProcessor != nullptr && width > 0 && height > 0 &&
        SIADMABufferHolds(kHeaderBytes, static_cast<size_t>(width) * static_cast<size_t>(height) * 4)) {
      m_pImageProcessor->ExecLUTProcess(ReceiveBuffer(0), 0, width, height);
    }
    ModifySIAImageData(type);
    if (CopySIAImageData(type) == 0) {
      lock.Release();
      FailSIACapture(kCAM_SIA_CAPTURE_ERROR);
      return 1;
    }
  } else if (DevelopSIASingleImage() == 0) {
    // Ended before the mutex goes: a stop waiting for it (its cancel may be why the development
    // failed) then finds the capture over instead of ending it without a report.
    const bool ended = EndSIACaptureWithError(kCAM_SIA_RAW_DEVELOP_ERROR);
    lock.Release();
    ReportSIAEnd(ended, kCAM_SIA_RAW_DEVELOP_ERROR);
    return 1;
  }
  const int32_t captured = m_siaShotCounter.fetch_add(1) + 1;
  // Accumulation example: with m_siaAccumulateTimes 3, shots 1 and 2 instruct another capture and
  // return to Waiting. Shot 3 finishes. This applies only to CCD type 0.
  if (m_siaAccumulateMode != 0 && captured < m_siaAccumulateTimes && m_siaCcdType == 0) {
    PrepareSIADevelopment();
    CorrectSIACaptureCompleteTime(captured);
    if (m_pBoard->InstructCamera(E_INSID_SIA_SINGLE_CAPTURE) == VREL_OK) {
      int32_t transferring = kPhaseTransSingle;
      m_siaPhase.compare_exchange_strong(transferring, kPhaseWaiting);
      return 0;
    }
    lock.Release();
    FailSIACapture(kCAM_SIA_CAPTURE_ERROR);
    return 1;
  }
  int32_t transferring = kPhaseTransSingle;
  // Only the path that moves TransSingle to Idle delivers; any other path already ended the
  // capture.
  if (!m_siaPhase.compare_exchange_strong(transferring, kPhaseIdle)) return 0;  // ended meanwhile
  ExecSIAPatchProcessInCaptureStop();
  StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load());
  EndSIACaptureProgressTime();
  SetState(kCamStateIdle);
  RotateSIAImage(singleType);
  m_siaDelivered.store(1);
  ReleaseStillInputs();
  lock.Release();
  // The plugin call and the report come after the mutex is released, so handlers retaking it
  // cannot deadlock.
  PluginStillCall();
  ReserveReport(kReportStill, kValueStill, kCAM_NO_ERROR);
  return 0;
}

// Copies width × height × 2 bytes from behind the header; for example 4000 × 3000 gives 24,000,000
// bytes. Fails when the destination is missing, the size is 0, it exceeds the destination size
// (negative sizes count as 0) or it overruns the DMA buffer.
bool CCameraZQCIF3::CopyRawShot(tagE_IMAGETYPE type) {
  auto* destination = static_cast<uint8_t*>(m_siaCaptureBuffer.load());
  const size_t bytes =
      static_cast<size_t>(GetSIATransSizeXPixel(type)) * static_cast<size_t>(GetSIATransSizeYPixel(type)) * 2;
  // The raw pixels of the shot, never more than the transfer brought or the destination holds.
  const size_t held = static_cast<size_t>(std::max(m_siaDestWidth.load(), 0)) *
                      static_cast<size_t>(std::max(m_siaDestHeight.load(), 0)) * 2;
  if (destination == nullptr || bytes == 0 || bytes > held || !SIADMABufferHolds(kHeaderBytes, bytes)) return false;
  std::memcpy(destination, ReceiveBuffer(0) + kHeaderBytes, bytes);
  return true;
}

// The part counter is the index of this shot, and shot 0 clears earlier images in the manager. CCD
// type 8 stores pixels directly; other types are added to the raw-processing manager. The counter
// and progress advance even when storing failed.
int CCameraZQCIF3::ExecSIACIF3ShiftReadDataComplete() {
  StillImageLock lock(*this);
  if (m_siaPhase.load() != kPhaseTransShift) return 0;
  m_siaTransferArmed.store(0);
  int32_t sum = m_pBoard->StopScan(kScan);
  sum += m_pBoard->InstructCamera(E_INSID_SIA_TRANSFER_READ);
  if (sum != 0) {
    lock.Release();
    FailSIACapture(kCAM_SIA_CAPTURE_ERROR);
    return 1;
  }
  const int32_t mode = m_siaShiftMode;
  const ShiftRow* row = ShiftRowOf(mode);
  const int32_t shot = m_siaPartCounter.load();
  if (shot == 0 && m_rawProcMgr != nullptr) m_rawProcMgr->ClearImages();
  const uint32_t packet = GetSIAPacketSize(m_siaShiftType.load());
  bool stored = false;
  if (m_siaCcdType == 8) {
    // Each shot's pixels behind the previous ones, never beyond the shots of the mode.
    const size_t pixels = packet > kBlockBytes ? packet - kBlockBytes : 0;
    const size_t held = static_cast<size_t>(std::max(m_siaDestWidth.load(), 0)) *
                        static_cast<size_t>(std::max(m_siaDestHeight.load(), 0)) * 2;
    auto* destination = static_cast<uint8_t*>(m_siaCaptureBuffer.load());
    // Shots are placed back to back: with P bytes of pixels, shot 2 lands at offset 2P.
    const size_t at = static_cast<size_t>(shot) * pixels;
    stored = destination != nullptr && pixels > 0 && row != nullptr && shot < row->shots && at + pixels <= held &&
             SIADMABufferHolds(kHeaderBytes, pixels);
    if (stored) std::memcpy(destination + at, ReceiveBuffer(0) + kHeaderBytes, pixels);
  } else {
    stored = m_rawProcMgr != nullptr && packet <= m_frameBufferBytes &&
             m_rawProcMgr->AddRawImage(ReceiveBuffer(0), packet) != 0;
  }
  const int32_t shots = shot + 1;
  m_siaPartCounter.store(shots);
  if (m_rawProcMgr != nullptr) m_rawProcMgr->UpdateProgress(1, 1, 1);
  if (!stored) {
    lock.Release();
    FailSIACapture(kCAM_SIA_CAPTURE_ERROR);
    return 1;
  }
  const int32_t total = row != nullptr ? row->shots : 0;
  if (shots < total) {
    // Mode 3 starts a new cycle after every nine shots. At 18 shots it programs cycle 2 (pattern
    // value 4), resets the capture word and instructs the head again.
    if (mode == 3 && shots % kShotsOfACycle == 0) {
      SetSIACaptureWord(0);
      SetSIACaptureModeToFW(3, shots / kShotsOfACycle);
      SetSIACaptureWord(kShotsOfACycle);
      m_siaPhase.store(kPhaseWaiting);
      m_pBoard->InstructCamera(E_INSID_SIA_SHIFT_CAPTURE);
      return 0;
    }
    // Within a cycle the head is not instructed again; the phase only returns to Waiting for the
    // next message 2.
    m_siaPhase.store(kPhaseWaiting);
    return 0;
  }
  if (row == nullptr) return 0;
  SetUSERoToHigh();
  // Host development runs only for CCD types 0, 1 and 7; other types deliver the stored pixels.
  if ((m_siaCcdType == 0 || m_siaCcdType == 1 || m_siaCcdType == 7) && DevelopSIAShiftImage() == 0) {
    const bool ended = EndSIACaptureWithError(kCAM_SIA_RAW_DEVELOP_ERROR);  // as for a single shot
    lock.Release();
    ReportSIAEnd(ended, kCAM_SIA_RAW_DEVELOP_ERROR);
    return 1;
  }
  m_pBoard->InstructCamera(E_INSID_SIA_SHIFT_END);
  SetSIACaptureWord(0);
  // The phase stays TransShift, so the task handler can still tell a running capture from one
  // stopped meanwhile.
  SendTaskEvent(kEventAllShifted, 0, nullptr);
  return 0;
}

tagVRELNCODE CCameraZQCIF3::meExecSIAAllShiftedImageComplete(int32_t, int64_t, void*) {
  StillImageLock lock(*this);
  // A capture stopped or timed out meanwhile has been reported already.
  if (m_siaPhase.load() != kPhaseTransShift) return static_cast<tagVRELNCODE>(kKeepTaskState);
  // A repeat of the series resets it completely: capture word, stored images, pattern cycle 0 and
  // part counter 0.
  const int32_t captured = m_siaShotCounter.fetch_add(1) + 1;
  const ShiftRow* row = ShiftRowOf(m_siaShiftMode);
  if (m_siaAccumulateMode != 0 && captured < m_siaAccumulateTimes && m_siaCcdType == 0 && row != nullptr) {
    PrepareSIADevelopment();
    CorrectSIACaptureCompleteTime(captured);
    SetSIACaptureWord(row->captureWord);
    if (m_rawProcMgr != nullptr) m_rawProcMgr->ClearImages();
    SetSIACaptureModeToFW(m_siaShiftMode, 0);
    m_siaPartCounter.store(0);
    if (m_pBoard != nullptr && m_pBoard->InstructCamera(E_INSID_SIA_SHIFT_CAPTURE) == VREL_OK) {
      int32_t transferring = kPhaseTransShift;
      m_siaPhase.compare_exchange_strong(transferring, kPhaseWaiting);
      return static_cast<tagVRELNCODE>(kKeepTaskState);
    }
    lock.Release();
    FailSIACapture(kCAM_SIA_CAPTURE_ERROR);
    return static_cast<tagVRELNCODE>(kKeepTaskState);
  }
  int32_t transferring = kPhaseTransShift;
  // Only the path that moves TransShift to Idle delivers the result.
  if (!m_siaPhase.compare_exchange_strong(transferring, kPhaseIdle)) {
    return static_cast<tagVRELNCODE>(kKeepTaskState);
  }
  ExecSIAPatchProcessInCaptureStop();
  StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load());
  EndSIACaptureProgressTime();
  SetState(kCamStateIdle);
  // Rotation applies only to CCD type 0.
  if (m_siaCcdType == 0) RotateSIAImage(static_cast<tagE_IMAGETYPE>(m_siaShiftType.load()));
  m_siaDelivered.store(1);
  ReleaseStillInputs();
  lock.Release();
  PluginStillCall();
  ReserveReport(kReportStill, kValueStill, kCAM_NO_ERROR);
  return static_cast<tagVRELNCODE>(kKeepTaskState);
}

// --- Progress and dumps -----------------------------------------------------------------------------

int CCameraZQCIF3::IsDevelopedSIACapture() {
  // A capture counts as developed here only for CCD type 0 with either 2 bytes per channel or a
  // shift mode; other captures use the base class's progress.
  return m_siaCcdType == 0 && (m_siaBytesAChannel == 2 || m_siaShiftMode != 0) ? 1 : 0;
}

int CCameraZQCIF3::GetSIACaptureProgress(int mode, int32_t* percent, int32_t* done, int32_t* total) {
  if (!CheckFuncEnable(kFuncGetSIACaptureProgress) || !CheckSyncMode(mode)) return 0;
  if (percent == nullptr || done == nullptr || total == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (IsDevelopedSIACapture() == 0) return CCameraZQ::GetSIACaptureProgress(mode, percent, done, total);
  const bool capturing = State() == kCamStateStillCapture;
  // Without a manager the value starts at 100, and the rules below still apply.
  int32_t value = m_rawProcMgr != nullptr ? static_cast<int32_t>(m_rawProcMgr->GetPercent()) : 100;
  // The manager counts the planned steps; the capture is complete only once delivered.
  if (capturing) value = std::min(value, 99);
  // Example: if the manager reports 100 while the state is still capturing, the result is 99. It
  // becomes 100 only after delivery.
  if (!capturing && m_siaDelivered.load() != 0) value = 100;
  *percent = std::clamp(value, 0, 100);
  *done = m_siaShotCounter.load();
  *total = m_siaAccumulateMode != 0 ? m_siaAccumulateTimes : 1;
  return 1;
}

int CCameraZQCIF3::StartSIACaptureProgressTime() {
  // Resets the progress record under its own mutex; start and end both take the current clock.
  zq::platform::MutexLock lock(m_siaProgressMutex);
  m_siaProgress.expected = 0;
  m_siaProgress.shots = m_siaAccumulateMode != 0 ? m_siaAccumulateTimes : 1;
  m_siaProgress.highest = 0;
  m_siaProgress.start = m_siaProgress.end = SIAProgressClockMs();
  return 1;
}

void CCameraZQCIF3::OutputSIARawFile(const void* block, size_t bytes) {
  static const int anchor = 0;
  if (block == nullptr || bytes == 0) return;
  const std::string path = zq::board::VeltraneIniPath(&anchor);
  // A dump is written only when the DEBUG key OutputRawFile is non-zero in the settings file found
  // from the anchor address.
  if (path.empty() || zq::platform::GetPrivateProfileInt("DEBUG", "OutputRawFile", 0, path.c_str()) == 0) return;
  std::tm now{};
  if (!DumpLocalTime(&now)) return;
  char name[64];
  std::snprintf(name, sizeof name, "CaptureSIA_(%04d%02d%02d %02d%02d%02d).bin", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  // Dumps of the same second get _2, _3 ... instead of overwriting each other.
  std::FILE* file = CreateDumpFile(name);
  if (file == nullptr) return;
  std::fwrite(block, 1, bytes, file);
  std::fclose(file);
}

// --- Random trigger ----------------------------------------------------------------------------------

int CCameraZQCIF3::StartRandomTriggerCapture(int mode, void* buffer) {
  if (!CheckFuncEnable(kFuncStartRandomTriggerCapture) || !CheckAsyncMode(mode) || !CheckCallbackRegistered()) {
    return 0;
  }
  if (buffer == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  // Shift modes cannot run a random trigger, and the shutter speed is checked before any board
  // access.
  if (m_siaShiftMode != 0) return SetError(kCAM_SIA_CANNOT_RANDOM_TRIGGER), 0;
  if (CheckSWTriggerShutterSpeed() == 0) return SetError(static_cast<tagCAM_ERROR>(kErrorSWTriggerShutter)), 0;
  // Without a board this succeeds without changing state or phase.
  if (m_pBoard == nullptr) return 1;
  m_siaCaptureBuffer.store(buffer);
  int32_t width = 0;
  int32_t height = 0;
  GetSIAStillDestinationSize(&width, &height);
  m_siaDestWidth.store(width);
  m_siaDestHeight.store(height);
  tagE_IMAGETYPE single = E_IMAGETYPE_NONE;
  m_siaSingleType.store(SelectSIASingleImageTypeID(&single) != 0 ? single : 0);
  if (ExecSIAPatchProcessInCaptureStart() == 0) return 0;
  uint32_t regions[2][4] = {};
  GetSIACaptureRegion(regions[0], regions[1]);
  // Only the first region is kept for a trigger capture.
  std::memcpy(m_captureRegions[0], regions[0], sizeof(regions[0]));
  const tagE_INTERNAL_VIRTUAL_LEVEL level = m_pBoard->GetVirtualLevel();
  if (level == E_VIRTUAL_LEVEL_EMULATOR || level == E_VIRTUAL_LEVEL_SIMULATOR) {
    m_pBoard->ReadData(ReceiveBuffer(0), nullptr, 0);
  }
  m_siaTransferArmed.store(0);
  SetState(kCamStateTriggerCapture);
  m_siaPhase.store(kPhaseWaiting);
  const tagVRELRESULT result = m_pBoard->InstructCamera(E_INSID_RANDOM_OR_SW_TRIGGER_START);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// Stores the new buffer, returns to Waiting and tells the head to send the next shot.
int CCameraZQCIF3::ContinueRandomTriggerCapture(int mode, void* buffer) {
  if (!CheckFuncEnable(kFuncContinueRandomTriggerCapture) || !CheckAsyncMode(mode)) return 0;
  if (buffer == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  m_siaCaptureBuffer.store(buffer);
  SetState(kCamStateTriggerCapture);
  m_siaPhase.store(kPhaseWaiting);
  const tagVRELRESULT result = m_pBoard->InstructCamera(E_INSID_SIA_TRANSFER_READ);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

int CCameraZQCIF3::StopRandomTriggerCapture(int mode) {
  StillImageLock lock(*this);
  if (!CheckFuncEnable(kFuncStopRandomTriggerCapture) || !CheckSyncMode(mode)) return 0;
  if (m_pBoard != nullptr) {
    m_siaTransferArmed.store(0);
    // The scan is stopped whether or not a transfer was armed.
    m_pBoard->StopScan(kScan);
    const tagVRELRESULT result = m_pBoard->InstructCamera(E_INSID_RANDOM_OR_SW_TRIGGER_STOP);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  }
  SetState(kCamStateIdle);
  m_siaPhase.store(kPhaseIdle);
  ReleaseStillInputs();
  return 1;
}

// Handles a shot in trigger capture state. The compare-and-swap at the start lets only one
// completion report. Every outcome, success or failure, is reported as callback 3 with the trigger
// value and the error code, rather than ending through EndSIACapture.
int CCameraZQCIF3::ExecSIASingleComplete() {
  if (m_pBoard == nullptr) return 0;
  StillImageLock lock(*this);
  int32_t transferring = kPhaseTransSingle;
  if (!m_siaPhase.compare_exchange_strong(transferring, kPhaseIdle)) return 0;
  m_siaTransferArmed.store(0);
  int64_t error = kCAM_NO_ERROR;
  const auto type = static_cast<tagE_IMAGETYPE>(m_siaSingleType.load());
  if (m_pBoard->StopScan(kScan) != VREL_OK) {
    error = kCAM_SIA_CAPTURE_ERROR;
  } else if (m_siaCcdType != 0) {
    if (!CopyRawShot(type)) error = kCAM_SIA_CAPTURE_ERROR;
  } else if (m_siaBytesAChannel != 2) {
    const tagE_IMAGETYPE resized = ResizeSIAImage(type);
    const int32_t width = GetSIATransSizeXPixel(resized);
    const int32_t height = GetSIATransSizeYPixel(resized);
    if (m_pImageProcessor != nullptr && width > 0 && height > 0 &&
        SIADMABufferHolds(kHeaderBytes, static_cast<size_t>(width) * static_cast<size_t>(height) * 4)) {
      m_pImageProcessor->ExecLUTProcess(ReceiveBuffer(0), 0, width, height);
    }
    if (CopySIAImageData(resized) == 0) error = kCAM_SIA_CAPTURE_ERROR;
    RotateSIAImage(resized);
  } else if (DevelopSIASingleImage() == 0) {
    error = kCAM_SIA_RAW_DEVELOP_ERROR;
  }
  ExecSIAPatchProcessInCaptureStop();
  lock.Release();
  ReserveReport(kReportStill, kValueTrigger, error);
  return 0;
}
