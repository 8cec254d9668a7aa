// CBrambelCameraObj: live view, still capture and recording. The operations run on the
// application's thread (live-view stops also on the timer thread and the bus-reset thread); the
// frame work runs on the transfer thread; the recorder's notifications arrive on its threads and
// on the transfer thread. The state is written under the state lock; conversions and the record
// work buffer's replacement under the transfer lock. No lock is held while calling the
// application or the recorder.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "FloatBits.h"
#include "board/FilePath.h"
#include "driver/PixelRoutines.h"
#include "firewire/BrambelCameraObj.h"
#include "services/VideoCoder.h"
#include "services/VideoRecorder.h"

using fwfloat::BitsFloat;
using fwfloat::FloatBits;

namespace {

// Live view and still capture accept exactly these two sizes; the helpers below compare width and
// height against them.
constexpr int32_t kLargeWidth = 1600, kLargeHeight = 1200;
constexpr int32_t kSmallWidth = 800, kSmallHeight = 600;
// StartRECRecord accepts any limit up to 7199000 inclusive, and this check runs before the state
// check.
constexpr uint32_t kMaxRecordLimit = 7199000;
// A rate of 0 skips this check. Any other value must lie within 15..1000 inclusive, so 14 and 1001
// are refused.
constexpr uint32_t kMinRecordInterval = 15, kMaxRecordInterval = 1000;
// The full path must be shorter than this, so a length of 255 is refused.
constexpr int32_t kMaxRecordPath = 255;
// RecordRateValue picks 27 when live view is 800 wide and 15 otherwise; the value is passed as
// StartRecord's last argument.
constexpr uint32_t kRateValueSmall = 27, kRateValueLarge = 15;
// These are the colour coding ids that OnFrameEvent compares against m_geometry.colourCodingId.
constexpr uint32_t kCodingYuv422 = 2, kCodingRgb8 = 4;
// StopLVMovie writes the AE shutter back only when it lies within this range in seconds.
constexpr float kMinAeSeconds = 5e-5f, kMaxAeSeconds = 2.0f;
// Each white balance gain is a 12-bit field: red in bits 0..11 and blue in bits 12..23.
constexpr uint32_t kWbGainBits = 0xFFF;

bool IsLargeSize(int32_t width, int32_t height) { return width == kLargeWidth && height == kLargeHeight; }
bool IsSmallSize(int32_t width, int32_t height) { return width == kSmallWidth && height == kSmallHeight; }

}  // namespace

BOOL CBrambelCameraObj::ReportSize(int32_t command, int32_t* width, int32_t* height, int32_t widthValue,
                                   int32_t heightValue) {
  // Shared by every size getter. The state check runs first, so a null pointer in a disallowed
  // state reports the state error.
  if (!CheckCommand(command)) return FALSE;
  if (width == nullptr || height == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *width = widthValue;
  *height = heightValue;
  return TRUE;
}

BOOL CBrambelCameraObj::ReportBinning(int32_t command, int32_t* binning, int32_t value) {
  if (!CheckCommand(command)) return FALSE;
  if (binning == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *binning = value;
  return TRUE;
}

// --- Live-view sizes and binning ----------------------------------------------------------------

BOOL CBrambelCameraObj::SetLVImageSize(int32_t width, int32_t height) {
  if (!CheckCommand(SET_LV_IMAGESIZE)) return FALSE;
  // Only 1600 x 1200 and 800 x 600 pass, and the large size is refused while binning is on.
  if (!IsLargeSize(width, height) && !IsSmallSize(width, height)) return Fail(kCAM_LV_INVALID_IMAGE_SIZE);
  if (IsLargeSize(width, height) && m_lvBinning == 1) return Fail(kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE);
  // The two accepted sizes differ in width, so an unchanged width means nothing changes and live
  // view is not restarted.
  if (width == m_lvWidth) return TRUE;
  m_lvWidth = width;
  m_lvHeight = height;
  // The AE region is reset to the whole new image with inclusive corners; for 800 x 600 that is
  // {0, 0, 799, 599}.
  m_aeRegion = {0, 0, width - 1, height - 1};
  return RestartLiveView();
}

BOOL CBrambelCameraObj::SetLVBinningMode(int32_t binning) {
  if (!CheckCommand(SET_LV_BINNINGMODE)) return FALSE;
  if (binning != 0 && binning != 1) return Fail(kCAM_LV_INVALID_BINNING_MODE);
  if (binning == 1 && IsLargeSize(m_lvWidth, m_lvHeight)) return Fail(kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE);
  if (binning == m_lvBinning) return TRUE;
  // For example, with the AE shutter at 0.01 s, turning binning on asks for 0.005 s, raised to the
  // lower limit if that is longer. Turning it off asks for 0.02 s, capped by the upper limit.
  if (m_exposureState != kFwExposureManual) {
    // Binning doubles the light a pixel gets: the AE shutter moves with it, inside its limits.
    uint32_t current = 0, limit = 0;
    if (!ReadAdvanced(fwreg::kAeShutter, &current)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
    float seconds = 0;
    if (binning == 1) {
      if (!ReadAdvanced(fwreg::kAeShutterLower, &limit)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
      seconds = std::max(BitsFloat(limit), BitsFloat(current) * 0.5f);
    } else {
      if (!ReadAdvanced(fwreg::kAeShutterUpper, &limit)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
      seconds = std::min(BitsFloat(limit), BitsFloat(current) * 2.0f);
    }
    if (!WriteAdvanced(fwreg::kAeShutter, FloatBits(seconds))) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  m_lvBinning = binning;
  return RestartLiveView();
}

BOOL CBrambelCameraObj::RestartLiveView() {
  // Outside live view, the new size or binning only takes effect at the next StartLVMovie.
  if (m_state.load() != kFwStateMovie) return TRUE;
  // The destination is kept locally, and StartLVMovie stores it again. The restart passes no
  // region, so the live view comes back without one.
  uint8_t* destination = m_lvDestination;
  StopLVMovie();
  if (!StartLVMovie(destination, nullptr)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  return TRUE;
}

BOOL CBrambelCameraObj::GetLVImageSize(int32_t* width, int32_t* height) {
  return ReportSize(GET_LV_IMAGESIZE, width, height, m_lvWidth, m_lvHeight);
}

BOOL CBrambelCameraObj::GetLVBinningMode(int32_t* binning) {
  return ReportBinning(GET_LV_BINNINGMODE, binning, m_lvBinning);
}

// --- Live view ------------------------------------------------------------------------------------

BOOL CBrambelCameraObj::StartLVMovie(uint8_t* destination, const FwRect* region) {
  if (!CheckCommand(START_LV)) return FALSE;
  if (destination == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  // The format is set from the live-view fields, with transfer mode 1 and the optional region; any
  // failure here returns before any state changes.
  if (!SetVideoFormat(m_lvWidth, m_lvHeight, m_lvBinning, 1, region) || !SetCaptureMode(0)) {
    return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  m_lvDestination = destination;
  // The destination is armed before the state becomes movie, so a frame arriving right after the
  // switch already has somewhere to go.
  ArmDestination(destination);
  if (!GetVideoGeometry()) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  int32_t saved = 0;
  {
    std::lock_guard lock(m_stateLock);
    // The previous state is kept both locally and in m_savedState; the local copy is what the
    // failure paths below restore.
    saved = m_savedState = m_state;
    m_state = kFwStateMovie;
  }
  // The time-out is armed before the transfer starts, so a first frame that never arrives is
  // reported through TransferTimeoutProc.
  if (!StartTimer(&m_transferTimerId, &CBrambelCameraObj::TransferTimeoutProc)) {
    SetState(saved);
    return Fail(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER);
  }
  if (!StartTransfer()) {
    StopTransferTimer();
    SetState(saved);
    return FALSE;
  }
  if (!ReadFocusRegion(&m_focusRegion)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  m_stressor.SetStress();
  return TRUE;
}

BOOL CBrambelCameraObj::ContinueLVMovie(uint8_t* destination) {
  // ContinueLVMovie changes no format. It re-enters movie state, rearms the time-out and arms the
  // next destination, which is how each following frame is asked for.
  if (!CheckCommand(CONTINUE_LV)) return FALSE;
  if (destination == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  int32_t saved = 0;
  {
    std::lock_guard lock(m_stateLock);
    saved = m_savedState = m_state;
    m_state = kFwStateMovie;
  }
  if (!StartTimer(&m_transferTimerId, &CBrambelCameraObj::TransferTimeoutProc)) {
    SetState(saved);
    return Fail(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER);
  }
  m_lvDestination = destination;
  ArmDestination(destination);
  return TRUE;
}

BOOL CBrambelCameraObj::GetLVMovieState(int32_t* state) {
  if (!CheckCommand(GET_LV_MOVIESTATE)) return FALSE;
  if (state == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  std::lock_guard lock(m_stateLock);
  *state = m_state == kFwStateMovie ? 0 : 1;
  return TRUE;
}

void CBrambelCameraObj::StopLiveAndSave() {
  // Settings are saved first, while the camera still runs its automatic exposure and white
  // balance; the timer is killed next, so it cannot report a time-out for a stop that is already
  // under way.
  SaveStillSettings();
  StopTransferTimer();
  SetState(kFwStateIdle);
  {
    // A live frame's callback under way ends before the stop goes on; later ones see idle.
    std::lock_guard delivery(m_deliveryLock);
  }
  // StopRecording ignores its channel argument and stops m_recordChannel, so this ends any
  // recording that rode on the live view.
  StopRecording(m_recordChannel, 0);
  StopTransfer();
  m_stressor.ClearStress();
}

BOOL CBrambelCameraObj::StopLVMovie() {
  if (!CheckCommand(STOP_LV)) return FALSE;
  StopLiveAndSave();
  if (m_exposureMode == 1) {
    // The AE shutter the live view ended with stays the AE's starting point.
    const float seconds = BitsFloat(m_still.rawAeShutter);
    // A NaN fails as well, since both comparisons are false, and so does a value that was never
    // saved and reads as 0.0.
    if (!(seconds >= kMinAeSeconds && seconds <= kMaxAeSeconds) ||
        !WriteAdvanced(fwreg::kAeShutter, m_still.rawAeShutter)) {
      return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
    }
  }
  return TRUE;
}

// --- Still settings -------------------------------------------------------------------------------

void CBrambelCameraObj::SaveStillSettings() {
  // The settings are built in a copy, so a failed read leaves m_still as it was; valid becomes
  // true only once everything has been read.
  StillSettings saved = m_still;
  saved.exposureMode = m_exposureMode;
  saved.exposureState = m_exposureState;
  const auto failed = [this]() { m_lastError = kCAM_API_CALLED_IN_INVALID_STATE; };
  if (saved.exposureMode == 1) {
    // When AE is not running, its lock is released for the read and set again at 731; the read
    // shutter stays what the AE reached.
    if (saved.exposureState != kFwExposureAeRunning && !SetEXPAeLock(0)) return failed();
    uint32_t raw = 0;
    if (!ReadAdvanced(fwreg::kAeShutter, &raw)) return failed();
    saved.rawAeShutter = raw;
    // A raw value of 0.0 skips the lookup, so aeShutter keeps whatever it held before.
    if (BitsFloat(raw) != 0.0f) LookupShutterSpeed(BitsFloat(raw), &saved.aeShutter);
    if (saved.exposureState != kFwExposureAeRunning && !SetEXPAeLock(1)) return failed();
  } else {
    saved.manualShutter = m_manualShutter;
  }
  saved.wbMode = m_wbMode;
  uint32_t gains = 0;
  if (saved.wbMode != 0) {
    if (!ReadWhiteBalance(&gains)) return failed();
  } else {
    // The automatic white balance's gains are readable only while its report bits are set.
    uint32_t control = 0;
    if (!ReadAdvanced(fwreg::kAutoWbControl, &control)) return failed();
    const bool reportOff = (control & kWbGainBits) == 0;
    if (reportOff && !WriteAdvanced(fwreg::kAutoWbControl, control | 1u)) return failed();
    if (!ReadAdvanced(fwreg::kAutoWbGains, &gains)) return failed();
    if (reportOff && !WriteAdvanced(fwreg::kAutoWbControl, gains & ~kWbGainBits)) return failed();
  }
  // For example, gains of 0x0A0140 give red = 0x140 = 320 and blue = 0x0A0 = 160.
  saved.red = static_cast<double>(gains & kWbGainBits);
  saved.blue = static_cast<double>((gains >> 12) & kWbGainBits);
  saved.valid = true;
  m_still = saved;
}

BOOL CBrambelCameraObj::WriteManualShutterSeconds(float seconds) {
  uint32_t shutter = 0;
  if (!ReadCommand(fwreg::kShutter, &shutter) || (shutter & fwreg::kPresence) == 0) return FALSE;
  // The absolute control bit is set only if it is off, so the float written next is the one the
  // camera uses.
  if ((shutter & fwreg::kAbsoluteControl) == 0 && !WriteCommand(fwreg::kShutter, shutter | fwreg::kAbsoluteControl)) {
    return FALSE;
  }
  return WriteCommand(fwreg::kShutterAbsolute, FloatBits(seconds));
}

BOOL CBrambelCameraObj::ApplyStillSettings() {
  // With nothing saved, the still runs with whatever the live settings are, and the call succeeds.
  if (!m_still.valid) return TRUE;
  uint32_t shutter = 0;
  if (!ReadCommand(fwreg::kShutter, &shutter)) return FALSE;
  // Automatic shutter is switched off, and the exposure fields are forced to manual.
  // shutterChanged tells RestoreStillSettings that AE must come back.
  if ((shutter & fwreg::kAutomatic) != 0 && !WriteCommand(fwreg::kShutter, shutter & ~fwreg::kAutomatic)) return FALSE;
  m_exposureMode = 0;
  m_exposureState = kFwExposureManual;
  m_still.shutterChanged = true;
  // A manual shutter is numerator divided by denominator, with a zero denominator treated as 1;
  // for example, {1, 400} gives 0.0025 s.
  const float seconds = m_still.exposureMode == 1
                            ? BitsFloat(m_still.rawAeShutter)
                            : static_cast<float>(m_still.manualShutter.numerator) /
                                  static_cast<float>(std::max(m_still.manualShutter.denominator, 1u));
  if (!WriteManualShutterSeconds(seconds)) return FALSE;
  uint32_t wb = 0;
  if (!ReadWhiteBalance(&wb)) return FALSE;
  // The saved gains are written only when white balance was automatic; a manual white balance
  // already holds its own gains.
  if ((wb & fwreg::kAutomatic) != 0) {
    if (!WriteCommand(fwreg::kWhiteBalance, wb & ~fwreg::kAutomatic)) return FALSE;
    if (!WriteWhiteBalanceGains(m_still.red, m_still.blue)) return FALSE;
  }
  return TRUE;
}

BOOL CBrambelCameraObj::RestoreStillSettings() {
  // Capture mode 0 is restored first, even with nothing saved. After that, a failing step only
  // clears ok, and the remaining steps still run.
  BOOL ok = SetCaptureMode(0);
  if (!m_still.valid) return ok;
  if (!WaitIsoStopped()) ok = FALSE;
  uint32_t shutter = 0;
  if (ReadCommand(fwreg::kShutter, &shutter)) {
    // AE comes back only if the still was taken from AE settings, ApplyStillSettings switched the
    // shutter to manual, and the shutter is still manual now.
    if ((shutter & fwreg::kAutomatic) == 0 && m_still.exposureMode == 1 && m_still.shutterChanged) {
      if (!WriteCommand(fwreg::kShutter, shutter | fwreg::kAutomatic)) ok = FALSE;
      m_exposureMode = 1;
      m_exposureState = m_still.exposureState;
      if (!WriteAdvanced(fwreg::kAeShutter, m_still.rawAeShutter)) ok = FALSE;
      // The AE lock is set only for the locked AE state; every other saved state releases it.
      if (!SetEXPAeLock(m_still.exposureState == kFwExposureAeLocked ? 1 : 0)) ok = FALSE;
    }
  } else {
    ok = FALSE;
  }
  m_still.shutterChanged = false;
  uint32_t wb = 0;
  if (ReadWhiteBalance(&wb)) {
    // White balance goes back to automatic only if it was automatic when saved. The saved gains
    // are written before the automatic bit is set.
    if ((wb & fwreg::kAutomatic) == 0 && m_still.wbMode == 0) {
      if (!WriteWhiteBalanceGains(m_still.red, m_still.blue) || !ReadWhiteBalance(&wb) ||
          !WriteCommand(fwreg::kWhiteBalance, wb | fwreg::kAutomatic)) {
        ok = FALSE;
      }
    }
  } else {
    ok = FALSE;
  }
  return ok;
}

// --- Still capture --------------------------------------------------------------------------------

BOOL CBrambelCameraObj::SetSIAImageSize(int32_t width, int32_t height) {
  if (!CheckCommand(SET_SIA_IMAGESIZE)) return FALSE;
  // The large size is refused while binning is on; any size other than the two accepted ones is
  // refused outright.
  if (IsLargeSize(width, height)) {
    if (m_siaBinning == 1) return Fail(kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE);
  } else if (!IsSmallSize(width, height)) {
    return Fail(kCAM_SIA_INVALID_IMAGE_SIZE);
  }
  m_siaWidth = width;
  m_siaHeight = height;
  return TRUE;
}

BOOL CBrambelCameraObj::SetSIABinningMode(int32_t binning) {
  if (!CheckCommand(SET_SIA_BINNINGMODE)) return FALSE;
  if (binning != 0 && binning != 1) return Fail(kCAM_SIA_INVALID_BINNING_MODE);
  if (binning == 1 && IsLargeSize(m_siaWidth, m_siaHeight)) return Fail(kCAM_SIA_CANNOT_SET_SPECIFIED_BINNING_MODE);
  m_siaBinning = binning;
  return TRUE;
}

BOOL CBrambelCameraObj::GetSIAImageSize(int32_t* width, int32_t* height) {
  return ReportSize(GET_SIA_IMAGESIZE, width, height, m_siaWidth, m_siaHeight);
}

BOOL CBrambelCameraObj::GetSIABinningMode(int32_t* binning) {
  return ReportBinning(GET_SIA_BINNINGMODE, binning, m_siaBinning);
}

BOOL CBrambelCameraObj::CaptureSIA(uint8_t* destination) {
  if (!CheckCommand(CAPTURE_SIA)) return FALSE;
  if (destination == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  // No settings have changed yet at this point, so a failure here needs no undo.
  if (!SetVideoFormat(m_siaWidth, m_siaHeight, m_siaBinning, m_transferMode, nullptr)) {
    return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  // From here a failure puts the live settings back, so the still's manual shutter and white
  // balance never outlive it.
  const auto undo = [this](tagCAM_ERROR error) {
    RestoreStillSettings();
    return Fail(error);
  };
  // Capture mode 1 is set only after the still settings are applied; if either step fails, undo
  // restores the live settings.
  if (!ApplyStillSettings() || !SetCaptureMode(1)) return undo(kCAM_API_CALLED_IN_INVALID_STATE);
  ArmDestination(destination);
  if (!GetVideoGeometry()) return undo(kCAM_API_CALLED_IN_INVALID_STATE);
  int32_t saved = 0;
  {
    std::lock_guard lock(m_stateLock);
    saved = m_savedState = m_state;
    m_state = kFwStateStill;
  }
  if (!StartTimer(&m_transferTimerId, &CBrambelCameraObj::TransferTimeoutProc)) {
    SetState(saved);
    return undo(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER);
  }
  m_stressor.SetStress();
  if (!StartTransfer()) {
    // The error is read now because the undo's restore runs before Fail records it and might
    // otherwise overwrite it.
    const int32_t error = m_lastError;
    StopTransferTimer();
    SetState(saved);
    m_stressor.ClearStress();
    return undo(static_cast<tagCAM_ERROR>(error));
  }
  return TRUE;
}

// --- Recording ------------------------------------------------------------------------------------

BOOL CBrambelCameraObj::Initialize() {
  // The recorder is created once, with this object as its callback context; RecorderCallback casts
  // it back.
  if (!m_recorder) {
    m_recorder = new (std::nothrow) CVideoRecoder();
    if (m_recorder == nullptr) return FALSE;
    m_recorder->SetCallback(&CBrambelCameraObj::RecorderCallback, reinterpret_cast<int64_t>(this));
  }
  // Both record buffers are allocated at m_recordBufferBytes. Buffers already present are kept, so
  // a second call only fills in what is missing.
  for (auto& buffer : m_recordBuffers) {
    if (!buffer) buffer.reset(new (std::nothrow) uint8_t[m_recordBufferBytes]);
    if (!buffer) return FALSE;
  }
  return TRUE;
}

BOOL CBrambelCameraObj::SetRECImageSize(int32_t width, int32_t height) {
  if (!CheckCommand(SET_REC_IMAGESIZE)) return FALSE;
  // Nothing is set here. Only the fixed record frame size is accepted, and it is also what
  // GetRECImageSize reports.
  if (width != m_recordFrameWidth || height != m_recordFrameHeight) return Fail(kCAM_REC_INVALID_IMAGE_SIZE);
  return TRUE;
}

BOOL CBrambelCameraObj::SetRECBinningMode(int32_t binning) {
  if (!CheckCommand(SET_REC_BINNINGMODE)) return FALSE;
  if (binning != 0 && binning != 1) return Fail(kCAM_REC_INVALID_BINNING_MODE);
  m_recBinning = binning;
  return TRUE;
}

BOOL CBrambelCameraObj::GetRECImageSize(int32_t* width, int32_t* height) {
  return ReportSize(GET_REC_IMAGESIZE, width, height, m_recordFrameWidth, m_recordFrameHeight);
}

BOOL CBrambelCameraObj::GetRECBinningMode(int32_t* binning) {
  return ReportBinning(GET_REC_BINNINGMODE, binning, m_recBinning);
}

uint32_t CBrambelCameraObj::RecordRateValue() const {
  return m_lvWidth == kSmallWidth ? kRateValueSmall : kRateValueLarge;
}

BOOL CBrambelCameraObj::StartRECRecord(uint32_t channel, uint32_t limit, uint32_t rate, tagCAM_REC_RECORD_MODE mode,
                                       uint8_t* data, uint32_t value, const char* path, tagCAM_REC_FORMAT format,
                                       tagCAM_DISK_SIZE_EX* disk) {
  // The argument checks run before the state check, so bad arguments report their own error in any
  // state.
  if (limit > kMaxRecordLimit) return Fail(kCAM_REC_INVALID_TIME);
  if (rate != 0 && (rate < kMinRecordInterval || rate > kMaxRecordInterval)) return Fail(kCAM_REC_INVALID_FRAMETIME);
  if (mode != 0 && mode != 1) return Fail(kCAM_REC_INVALID_MODE);
  uint32_t writer = 0;
  // Only formats 0 and 4 are recognised, each mapped to its writer code.
  if (format == 0) {
    writer = kWriterCodeAVIR;
  } else if (format == 4) {
    writer = kWriterCodeAVIC;
  } else {
    return Fail(kCAM_REC_INVALID_FORMAT);
  }
  if (path == nullptr) return Fail(kCAM_REC_INVALID_FILENAME);
  CFilePath file(path);
  if (!file.IsExtension("avi")) return Fail(kCAM_REC_INVALID_FILENAME);
  if (!CheckCommand(START_REC)) return FALSE;
  const char* fullPath = file.GetFullPath();
  if (fullPath == nullptr || file.GetFullPathLength() >= kMaxRecordPath) return Fail(kCAM_REC_INVALID_FILENAME);
  if (!SetCaptureMode(0)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  // Initialize must have succeeded; without the recorder and both buffers, recording cannot start.
  if (!m_recorder || !m_recordBuffers[0] || !m_recordBuffers[1]) return Fail(kCAM_REC_START_ERROR);
  m_recorder->SetColorDepth(24);
  if (!m_recorder->SetImageSize(m_recordFrameWidth, m_recordFrameHeight)) return Fail(kCAM_REC_LACK_OF_MEMORY);
  const RECT none{0, 0, 0, 0};
  // The trimming part is the whole record frame with inclusive corners, and the region passed
  // before it is empty.
  const RECT whole{0, 0, m_recordFrameWidth - 1, m_recordFrameHeight - 1};
  if (!m_recorder->SetTrimmingRegion(channel, &none) || !m_recorder->SetTrimmingPart(channel, &whole)) {
    return Fail(kCAM_REC_START_ERROR);
  }
  // The state at start decides, in StopRECRecord and RecorderCallback, whether ending the
  // recording also ends the live view.
  const int32_t startState = m_state.load();
  // A work buffer is allocated here only when SetRECWorkBuffer has supplied none. It is published
  // under the transfer lock that the conversions use.
  if (m_workBuffer == nullptr) {
    m_ownedWorkBuffer.reset(new (std::nothrow) uint8_t[m_workBufferBytes]);
    if (!m_ownedWorkBuffer) return FALSE;
    std::lock_guard lock(m_transferLock);
    m_workBuffer = m_ownedWorkBuffer.get();
  }
  const uint64_t reserve = disk != nullptr ? disk->bytes : 0;
  if (!m_recorder->StartRecord(channel, limit, rate, mode == 1 ? 1 : 0, data, value, fullPath,
                               static_cast<int32_t>(writer), disk != nullptr ? &reserve : nullptr, 0,
                               RecordRateValue())) {
    return Fail(kCAM_REC_START_ERROR);
  }
  // The live size and binning are kept so that StopRecording can put them back after the
  // recording.
  m_recordStartState = startState;
  m_restoreLvWidth = m_lvWidth;
  m_restoreLvHeight = m_lvHeight;
  m_restoreLvBinning = m_lvBinning;
  m_restorePending = true;
  m_recordChannel = channel;
  m_recorderEnded = false;
  uint8_t* buffer = nullptr;
  {
    std::lock_guard lock(m_transferLock);
    // The current record buffer becomes both the frame's target and the live destination. The
    // frame carries the live size until ResizeFrame sets the record size.
    buffer = m_recordBuffers[m_recordIndex].get();
    m_recordFrame.frame = buffer;
    m_recordFrame.width = m_lvWidth;
    m_recordFrame.height = m_lvHeight;
  }
  ArmDestination(buffer);
  // The flag goes up before the live view starts, so its first frame already feeds the recorder.
  m_recording = true;
  // Live view starts here only from idle. If it is already running, it keeps going and picks up
  // the armed record buffer with its next frame.
  if (startState == kFwStateIdle && !StartLVMovie(buffer, nullptr)) {
    m_recording = false;
    m_restorePending = false;
    // Argument 1 is passed as the discard flag, the same argument StopRecording forwards as
    // discard.
    m_recorder->StopRecord(channel, 1);
    return Fail(kCAM_REC_START_ERROR);
  }
  return TRUE;
}

BOOL CBrambelCameraObj::ResizeFrame(FwRecordFrame* record) {
  if (record == nullptr || record->frame == nullptr || m_workBuffer == nullptr) return FALSE;
  const auto width = static_cast<int32_t>(m_geometry.width);
  const auto height = static_cast<int32_t>(m_geometry.height);
  // The source is the work buffer at the current geometry with 4 bytes per pixel.
  // Nearest-neighbour scaling fills the record buffer at the record size.
  const ImagePlaneRecord source{m_workBuffer, width, height, 4, 1, width * 4};
  const ImagePlaneRecord target{record->frame, m_recordFrameWidth, m_recordFrameHeight, 4, 1, m_recordFrameWidth * 4};
  if (ResizeImageNearest(&target, &source) == 0) return FALSE;
  record->width = m_recordFrameWidth;
  record->height = m_recordFrameHeight;
  return TRUE;
}

BOOL CBrambelCameraObj::SetRECWorkBuffer(uint8_t* buffer, uint32_t length) {
  // A buffer that is too short returns FALSE before the null check and records no error.
  if (length < m_workBufferBytes) return FALSE;
  if (buffer == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  std::unique_ptr<uint8_t[]> previous;
  {
    // The transfer thread converts into the work buffer under this lock.
    std::lock_guard lock(m_transferLock);
    // The owned buffer is moved out under the lock but freed when previous leaves scope, after the
    // lock is released.
    previous = std::move(m_ownedWorkBuffer);
    m_workBuffer = buffer;
  }
  return TRUE;
}

// From any thread: inside callback 7 (the transfer thread) or from the application's own. The
// next frame fills the other record buffer; the frame in hand is handed over as it was filled.
BOOL CBrambelCameraObj::ContinueRECRecord() {
  if (!CheckCommand(CONTINUE_REC)) return FALSE;
  uint8_t* buffer = nullptr;
  {
    std::lock_guard lock(m_transferLock);
    // The index flips between 0 and 1, so consecutive frames alternate buffers while the one in
    // hand goes to the recorder.
    m_recordIndex = 1 - m_recordIndex;
    buffer = m_recordBuffers[m_recordIndex].get();
  }
  return ContinueLVMovie(buffer);
}

// The caller holds m_transferLock. The result is whichever record buffer the frame was delivered
// into, or the current index's buffer if the destination is neither.
uint8_t* CBrambelCameraObj::RecordBufferOfLocked(const uint8_t* destination) const {
  for (const auto& buffer : m_recordBuffers) {
    if (destination != nullptr && buffer.get() == destination) return buffer.get();
  }
  return m_recordBuffers[m_recordIndex].get();  // live view armed with another buffer meanwhile
}

BOOL CBrambelCameraObj::GetRECRecordProgress(uint32_t channel, uint32_t* reserved, uint32_t* elapsed,
                                             uint32_t* recordingTime, uint32_t* queuedBytes,
                                             uint32_t* userBufferBytes) {
  if (!CheckCommand(GET_REC_PROGRESS)) return FALSE;
  if (!m_recorder) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  return m_recorder->GetRecordProgress(channel, reserved, elapsed, recordingTime, queuedBytes, userBufferBytes);
}

BOOL CBrambelCameraObj::StopRecording(uint32_t channel, int32_t discard) {
  (void)channel;  // the channel that was started is the one stopped
  BOOL result = TRUE;
  // Whoever lowers the flag stops the recorder, once; a stop already under way is not repeated.
  if (m_recording.exchange(false) && m_recorder && !m_recorderEnded.load()) {
    if (!m_recorder->StopRecord(m_recordChannel, discard)) {
      m_lastError = kCAM_REC_STOP_ERROR;
      result = FALSE;
    }
  }
  // The live settings are restored even if stopping the recorder failed. The setters may refuse or
  // restart live view, so the fields are then forced to the saved values directly.
  if (m_restorePending) {
    m_restorePending = false;
    if (m_restoreLvWidth != m_lvWidth || m_restoreLvHeight != m_lvHeight) {
      SetLVImageSize(m_restoreLvWidth, m_restoreLvHeight);
    }
    if (m_restoreLvBinning != m_lvBinning) SetLVBinningMode(m_restoreLvBinning);
    m_lvWidth = m_restoreLvWidth;
    m_lvHeight = m_restoreLvHeight;
    m_lvBinning = m_restoreLvBinning;
  }
  return result;
}

BOOL CBrambelCameraObj::StopRECRecord(uint32_t channel, int32_t discard) {
  if (!CheckCommand(STOP_REC)) return FALSE;
  if (channel != m_recordChannel) return Fail(kCAM_REC_STOP_ERROR);
  // This is read before StopRecording, whose restore step may restart live view.
  const bool fromIdle = m_recordStartState == kFwStateIdle;
  const BOOL result = StopRecording(channel, discard);
  // A recording started from idle had its own live view, so that live view is ended here as well.
  if (fromIdle) {
    StopTransferTimer();
    SetState(kFwStateIdle);
    StopTransfer();
    m_stressor.ClearStress();
  }
  return result;
}

int64_t CBrambelCameraObj::RecorderCallback(int code, uint64_t value, int64_t context) {
  auto* camera = reinterpret_cast<CBrambelCameraObj*>(context);
  if (camera == nullptr) return 0;
  // Once a stopped channel is reported, a discarded file is deleted and a kept one's path goes out
  // as value2. The path stays null if the channel is not found.
  if (code == CVideoRecoder::kNotifyStopped) {
    const char* name = nullptr;
    CVideoRecoder::tagRECORD* record =
        camera->m_recorder ? camera->m_recorder->FitChannel(static_cast<uint32_t>(value)) : nullptr;
    if (record != nullptr) {
      if (record->discard.load() != 0) {
        std::remove(record->filePath);
      } else {
        name = record->filePath;
      }
    }
    camera->RaiseCallback(kCAM_CALLBACK_REC_EVENT_10, 0, reinterpret_cast<int64_t>(name), kCAM_NO_ERROR);
    return 0;
  }
  // A positive code means the recorder ended by itself. The camera marks it ended, drops its own
  // live view if it started from idle, and reports code - 1, so code 3 is reported as 2.
  if (code > 0) {
    camera->m_recorderEnded = true;
    if (camera->m_recordStartState == kFwStateIdle) camera->StopLiveAndSave();
    camera->RaiseCallback(kCAM_CALLBACK_REC_EVENT_8, 0, code - 1, kCAM_NO_ERROR);
    // FINISHED follows only while the recording flag is still up and AskRunning(-1) returns 0.
    // Codes of zero or below, other than stopped, report FINISHED directly.
    if (!camera->m_recording.load() || camera->m_recorder->AskRunning(-1) != 0) return 0;
  }
  camera->RaiseCallback(kCAM_CALLBACK_REC_FINISHED, 0, 0, kCAM_NO_ERROR);
  return 0;
}

// --- The transfer thread's frame work and its time-out ---------------------------------------------

void CBrambelCameraObj::StopTransferAndIdle() {
  StopTransfer();
  SetState(kFwStateIdle);
}

// The transfer stops and the state goes idle before the live settings are restored, so no new
// frame arrives while the registers change.
void CBrambelCameraObj::EndStill() {
  StopTransferAndIdle();
  RestoreStillSettings();
  m_stressor.ClearStress();
}

void CBrambelCameraObj::StopTransferTimer() { StopTimer(&m_transferTimerId); }

void CBrambelCameraObj::TransferTimeoutProc(CBrambelCameraObj* camera) {
  // The stop waits for the queue's abort: it runs on the transfer thread, so the timer service
  // is never held by it and the stop never meets a frame in progress.
  camera->StopTransferTimer();
  // The flag and the event hand the time-out to the transfer thread. OnFrameEvent sees the flag
  // first and calls OnTransferTimeout there.
  camera->m_transferTimedOut = true;
  if (camera->m_frameEvent) camera->m_frameEvent->Set();
}

void CBrambelCameraObj::OnTransferTimeout() {
  const int32_t state = m_state.load();
  uint32_t id = 0;
  tagCAM_ERROR error = kCAM_NO_ERROR;
  // Only live view and still capture can time out; in any other state, a late time-out is dropped
  // silently.
  if (state == kFwStateMovie) {
    id = kCAM_CALLBACK_LV_FRAME;
    error = kCAM_LV_MOVIE_TIMEOUT;
  } else if (state == kFwStateStill) {
    id = kCAM_CALLBACK_SIA_IMAGE;
    error = kCAM_SIA_CAPTURE_TIMEOUT;
  } else {
    return;
  }
  m_lastError = error;
  if (state == kFwStateStill) {
    EndStill();
  } else {
    StopLiveAndSave();
  }
  RaiseCallback(id, 0, 0, error);
}

void CBrambelCameraObj::OnFrameEvent() {
  // A pending time-out takes precedence over any frame waiting in the same wake-up.
  if (m_transferTimedOut.exchange(false)) {
    OnTransferTimeout();
    return;
  }
  if (m_state.load() == kFwStateIdle) return;
  BOOL frame = FALSE;
  {
    std::lock_guard lock(m_transferLock);
    // The frame is collected under the transfer lock, the same lock that SetRECWorkBuffer and
    // ContinueRECRecord take.
    frame = CollectFrame();
  }
  if (!frame) {
    // A wake-up without a frame and without a failure flag does nothing. A failure is reported
    // like a time-out of the current mode.
    if (!m_frameFailed.exchange(false)) return;
    const int32_t state = m_state.load();
    if (state != kFwStateMovie && state != kFwStateStill) return;
    StopTransferTimer();
    const bool live = state == kFwStateMovie;
    if (!live) EndStill();
    const tagCAM_ERROR error = live ? kCAM_LV_MOVIE_TIMEOUT : kCAM_SIA_CAPTURE_TIMEOUT;
    m_lastError = error;
    RaiseCallback(live ? kCAM_CALLBACK_LV_FRAME : kCAM_CALLBACK_SIA_IMAGE, 0, 0, error);
    return;
  }
  int32_t state = m_state.load();
  if (state == kFwStateIdle) return;
  // YUV 4:2:2 is converted to 32-bit RGB for live view and 24-bit RGB for a still. RGB8 frames are
  // copied in either state.
  if (m_geometry.colourCodingId == kCodingYuv422) {
    if (state == kFwStateMovie) ConvertFrameToRGB32();
    if (state == kFwStateStill) ConvertFrameToRGB24();
  } else if (m_geometry.colourCodingId == kCodingRgb8) {
    CopyFrameRGB24();
  }
  // The state is read again because a stop may have landed during the conversion.
  state = m_state.load();
  uint32_t id = kCAM_CALLBACK_LV_FRAME;
  int64_t value2 = 0;
  uint8_t* recordBuffer = nullptr;  // the record buffer this frame fills, while recording
  if (state == kFwStateMovie) {
    StopTransferTimer();
    UpdateFocusIndicator();
    if (m_recording.load()) {
      {
        std::lock_guard lock(m_transferLock);
        // The record buffer is matched to the destination the frame was delivered into, so the
        // frame is resized into the buffer it actually filled.
        recordBuffer = RecordBufferOfLocked(m_deliveredDestination);
        m_recordFrame.frame = recordBuffer;
      }
      ResizeFrame(&m_recordFrame);
      id = kCAM_CALLBACK_REC_FRAME;
      value2 = reinterpret_cast<int64_t>(&m_recordFrame);
    }
  } else if (state == kFwStateStill) {
    StopTransferTimer();
    // For a still, the shutter is read back and the live settings restored before the application
    // sees the image.
    ReadBackShutter();
    EndStill();
    id = kCAM_CALLBACK_SIA_IMAGE;
  } else {
    // Any other state reached meanwhile is reported to the application as a camera error.
    id = kCAM_CALLBACK_CAMERA_ERROR;
  }
  // A live view stopped meanwhile gets no callback; a still image does.
  const bool liveFrame = id == kCAM_CALLBACK_LV_FRAME || id == kCAM_CALLBACK_REC_FRAME;
  {
    // This lock pairs with the one in StopLiveAndSave, so a stop waits for a callback in progress,
    // and frames after the stop find the state idle.
    std::lock_guard delivery(m_deliveryLock);
    if (!liveFrame || m_state.load() != kFwStateIdle) RaiseCallback(id, 0, value2, kCAM_NO_ERROR);
  }
  if (recordBuffer != nullptr && m_recording.load() && m_recorder) {
    // The buffer just filled goes to the recorder, whether the application asked for the next
    // frame inside callback 7, from its own thread meanwhile, or not yet.
    m_recordFrame.width = m_lvWidth;
    m_recordFrame.height = m_lvHeight;
    m_recorder->SetFrameTime();
    m_recorder->ContinueRecord(recordBuffer);
  }
}
