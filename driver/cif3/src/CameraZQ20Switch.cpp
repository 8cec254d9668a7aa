// CCameraZQ20: the sensor switch and its initialisation-complete variant, the software trigger
// of the monochrome sensor and the armed still capture.
//
// Threads: the application's thread; the switch polls the camera state under the live-view
// mutex while meExecInitComplete (task thread) sets it; the switch flag and the state are
// atomics. StopSWTrigger holds the still-image mutex; StartSWTrigger does not.

#include "Cif3Internal.h"
#include "board/HeadProtocol.h"
#include "board/VirtualCamera.h"
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"
#include "core/TaskCoreTypes.h"
#include "driver/ErrorConverterZQ.h"
#include "driver/StillImageLock.h"
#include "driver/TimeOut.h"
#include "ipcommon/QelIPBuffer.h"
#include "parts/ExposureControllerZQ20.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "services/RawProcMgr.h"

namespace {

// The still phase values stored in m_siaPhase: idle after a stop or a failed shot, waiting once a
// shot has been sent.
constexpr int32_t kPhaseIdle = 1;
constexpr int32_t kPhaseWaiting = 2;
// The switch waits at most this many polls, so with the default interval it gives up after about
// three seconds.
constexpr int32_t kSwitchPolls = 3;
constexpr uint32_t kDefaultSwitchPollMs = 1000;
// A key in the DEBUG section of the ini file that replaces the poll interval in milliseconds.
constexpr const char* kKeySwitchPoll = "WaitTimeForCCDChange";
// Used as the error when the shutter check refuses to start a software trigger.
constexpr int32_t kErrorSWTriggerShutter = 189;
// The trigger source written to the firmware when the monochrome sensor is armed.
constexpr int32_t kRandomTriggerSoftware = 2;

}  // namespace

// --- Sensor switch ----------------------------------------------------------------------------------

int CCameraZQ20::SetIPColor(int mode, tagCAM_IP_COLOR_MODE color) {
  if (!CheckFuncEnable(kFuncSetIPColor) || !CheckSyncMode(mode)) return 0;
  // Only the two sensor values are accepted; anything else records the invalid-colour-mode error
  // before the lock is taken.
  if (color != kColorSensor && color != kMonoSensor) return SetError(kCAM_IP_INVALID_COLOR_MODE), 0;
  // The live-view mutex is held for the whole switch, including every poll in SwitchSensor.
  zq::cif3::CameraLock lock = zq::cif3::LockMutex(m_lvMutex.get());
  // Asking for the sensor that is already active returns 1 with no pause and no switch.
  if (color == m_colorMode) return 1;
  PauseLVMovie();
  // A pause keeps the trigger request, so a later switch back to the monochrome sensor can re-arm
  // it.
  if (color == kColorSensor && State() == kCamStateSWTriggerArmed) PauseSWTrigger();
  if (SwitchSensor(color) == 0) {
    // On failure m_colorMode stays the old sensor, and live view restarts on it.
    RestartLVMovie();
    return 0;
  }
  // This is set before RestartSWTrigger because StartSWTrigger arms the head only when m_colorMode
  // is the monochrome sensor.
  m_colorMode = color;
  if (color == kMonoSensor && State() != kCamStateSWTriggerArmed) RestartSWTrigger();
  RestartLVMovie();
  return 1;
}

int CCameraZQ20::SwitchSensor(int32_t color) {
  if (m_pBoard == nullptr) return SetError(kCAM_INVALID_ERROR), 0;
  // While this is 1, meExecInitComplete takes the switch branch instead of the base handling.
  m_sensorSwitching.store(1);
  // The state before the switch, restored on success or when the instruction cannot be sent.
  const int32_t remembered = State();
  SetState(kCamStateInitializing);
  const tagVRELRESULT sent =
      m_pBoard->InstructCamera(color == kMonoSensor ? E_INSID_INIT_CAMERA_MONO : E_INSID_INIT_CAMERA);
  if (sent != VREL_OK) {
    // The head never started the switch: the camera stays as it was.
    m_sensorSwitching.store(0);
    SetState(remembered);
    ConvertCameraBoardFuncError(sent);
    return 0;
  }
  char path[1024] = {};
  GetIniFilePath(path, sizeof(path));
  const auto pollMs =
      static_cast<uint32_t>(zq::platform::GetPrivateProfileInt("DEBUG", kKeySwitchPoll, kDefaultSwitchPollMs, path));
  // The first check comes after a full interval, and the loop stops early once meExecInitComplete
  // has set the state to idle.
  for (int32_t poll = 0; poll < kSwitchPolls; ++poll) {
    zq::platform::Sleep(pollMs);
    if (State() == kCamStateIdle) break;
  }
  m_sensorSwitching.store(0);
  // On success the remembered state returns, for example the trigger-armed state.
  if (State() == kCamStateIdle) {
    SetState(remembered);
    return 1;
  }
  int32_t headError = 0;
  const tagVRELRESULT read = m_pBoard->GetCameraError(&headError);
  if (read != VREL_OK) {
    ConvertCameraBoardFuncError(read);
  } else if (m_errorConverter != nullptr) {
    tagCAM_ERROR error = kCAM_NO_ERROR;
    tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
    m_errorConverter->ConvertCameraError(headError, &error, &detail);
    // No head error at all (0, which the converter's table does not hold) is the time-out too.
    if (headError == 0 || error == kCAM_NO_ERROR) {
      SetError(kCAM_INITIALIZE_TIMEOUT);
    } else {
      SetErrors(error, detail);
    }
  } else {
    SetError(kCAM_INITIALIZE_TIMEOUT);
  }
  // On any failure after the instruction was sent, the camera drops to powered-on instead of the
  // remembered state.
  SetState(kCamStatePoweredOn);
  return 0;
}

tagVRELNCODE CCameraZQ20::meExecInitComplete(int32_t index, int64_t value, void* data) {
  if (m_sensorSwitching.load() == 0) return CCameraZQCIF3::meExecInitComplete(index, value, data);
  uint16_t status = 0;
  // The size of the 16-bit status word, in bytes.
  int32_t bytes = 2;
  const tagVRELRESULT read =
      m_pBoard != nullptr ? m_pBoard->GetCameraParam(E_PRMID_STATUS, &status, &bytes) : VREL_FAILED;
  if (read != VREL_OK) {
    ConvertCameraBoardFuncError(read);
    SetState(kCamStatePoweredOn);
  } else if ((status & kHEAD_STATUS_ERROR_PENDING) != 0) {
    SetState(kCamStatePoweredOn);
  } else {
    // The target is the sensor that is not yet the colour mode.
    const uint16_t mask = m_colorMode == kColorSensor ? kMonoReadyMask : kColorReadyMask;
    // Every bit of the mask must be set; if even one ready bit is missing, the state goes to
    // powered-on.
    SetState((status & mask) == mask ? kCamStateIdle : kCamStatePoweredOn);
  }
  return VRELN_KEEP_STATE;
}

// --- Software trigger ---------------------------------------------------------------------------------

int CCameraZQ20::CheckSWTriggerShutterSpeed() {
  // The active sensor's exposure controller: the automatic shutter time unless the exposure
  // mode is manual (0).
  CCameraZQ20Sub* channel = ActiveChannel();
  CExposureControllerZQ20* exposure = channel != nullptr ? channel->ExposureController() : nullptr;
  if (exposure == nullptr) return 0;
  tagCAM_EXP_MODE expMode{};
  if (exposure->GetMode(1, &expMode) == 0) return 0;
  tagCAM_RATIONAL speed{0, 1};
  // A nonzero mode reads the automatic shutter time; mode 0 reads the manual one.
  const int read = expMode != 0 ? exposure->GetAeShutterSpeed(1, &speed) : exposure->GetManualShutterSpeed(1, &speed);
  if (read == 0 || speed.denominator == 0) return 0;
  // For example, 1/30 gives about 0.033 and passes only if that is strictly greater than
  // kSWTriggerShortestShutter; an equal value fails.
  return static_cast<double>(speed.numerator) / static_cast<double>(speed.denominator) > kSWTriggerShortestShutter ? 1
                                                                                                                   : 0;
}

int CCameraZQ20::CanStartSWTrigger() { return CheckSWTriggerShutterSpeed(); }

int CCameraZQ20::StartSWTrigger(int mode) {
  if (!CheckFuncEnable(kFuncStartSWTrigger) || !CheckSyncMode(mode)) return 0;
  if (CanStartSWTrigger() == 0) return SetError(static_cast<tagCAM_ERROR>(kErrorSWTriggerShutter)), 0;
  // Without a board this returns 1 before the request is recorded.
  if (m_pBoard == nullptr) return 1;
  if (m_colorMode == kMonoSensor) {
    // Cleared first, so a failed firmware write or arm instruction leaves no request behind.
    m_swTriggerRequest.store(false);
    const int written = SetRandomTriggerConditionToFW(1, kRandomTriggerSoftware, m_randomTriggerEnable);
    // Any result other than 1 from the firmware write is returned unchanged.
    if (written != 1) return written;
    const tagVRELRESULT armed = m_pBoard->InstructCamera(E_INSID_RANDOM_OR_SW_TRIGGER_START);
    if (armed != VREL_OK) return ConvertCameraBoardFuncError(armed), 0;
    SetState(kCamStateSWTriggerArmed);
  }
  // On the colour sensor only the request is recorded; the head is armed later, when SetIPColor
  // switches to the monochrome sensor.
  m_swTriggerRequest.store(true);
  return 1;
}

int CCameraZQ20::StopSWTrigger(int mode, int pause) {
  // With no request there is nothing to stop, and this returns 1 without taking the lock.
  if (!m_swTriggerRequest.load()) return 1;
  StillImageLock lock(*this);
  // A real stop of a trigger that is not armed only drops the request.
  if (pause == 0 && State() != kCamStateSWTriggerArmed) {
    m_swTriggerRequest.store(false);
    return 1;
  }
  // These checks come after the early exits, so dropping an unarmed request needs neither the
  // function nor the sync mode.
  if (!CheckFuncEnable(kFuncStopSWTrigger) || !CheckSyncMode(mode)) return 0;
  if (m_pBoard == nullptr) return 1;
  m_pBoard->StopScan(static_cast<tagVREL_STARTSTOPMODES>(0));
  m_siaStopped.store(1);
  m_swTriggerShot.store(false);
  SetState(kCamStateIdle);
  m_siaPhase.store(kPhaseIdle);
  // Only a real stop drops the request and restores the stored trigger type; a pause keeps both,
  // so RestartSWTrigger can re-arm.
  if (pause == 0) {
    m_swTriggerRequest.store(false);
    const int restored = SetRandomTriggerCondition(1, m_randomTriggerType, m_randomTriggerEnable);
    if (restored != 1) return restored;
  }
  // The disarm instruction is sent on both a stop and a pause.
  const tagVRELRESULT stopped = m_pBoard->InstructCamera(E_INSID_RANDOM_OR_SW_TRIGGER_STOP);
  if (stopped != VREL_OK) return ConvertCameraBoardFuncError(stopped), 0;
  return 1;
}

int CCameraZQ20::RestartSWTrigger() { return m_swTriggerRequest.load() ? StartSWTrigger(1) : 1; }

// Passes pause 1, so the request survives.
int CCameraZQ20::PauseSWTrigger() { return m_swTriggerRequest.load() ? StopSWTrigger(1, 1) : 1; }

// --- Still capture -----------------------------------------------------------------------------------

void CCameraZQ20::MirrorStillSettings() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return;
  // Seeded with the current values; whatever the getter leaves in them is stored back.
  int32_t width = m_siaWidth;
  int32_t height = m_siaHeight;
  int32_t shift = m_siaShiftMode;
  channel->GetSIAImageSizeAndMode(&width, &height, &shift);
  m_siaWidth = width;
  m_siaHeight = height;
  m_siaShiftMode = shift;
  m_siaSizeId = channel->SIASizeId();
  channel->GetSIABinningMode(&m_siaBinning);
  channel->GetSIABytesAChannel(&m_siaBytesAChannel);
  channel->GetSIACCDImageType(&m_siaCcdType);
  channel->GetSIAAccumulateMode(&m_siaAccumulateMode);
  channel->GetSIAAccumulateTimes(&m_siaAccumulateTimes);
  channel->GetSIAShiftBitsFor16(&m_siaShiftBits);
  m_siaTrimming = channel->IsSIATrimmingActive();
}

int CCameraZQ20::CaptureSIA(int mode, void* buffer) {
  // Without an armed trigger, this is the base still capture with the mirrored settings.
  if (State() != kCamStateSWTriggerArmed) {
    MirrorStillSettings();
    return CCameraZQCIF3::CaptureSIA(mode, buffer);
  }
  // An armed shot is asynchronous only and requires a registered callback.
  if (!CheckAsyncMode(mode) || !CheckCallbackRegistered() || !CheckFuncEnable(kFuncCaptureSIA)) return 0;
  if (buffer == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  MirrorStillSettings();
  if (m_pBoard != nullptr) {
    // The base's destination size is this model's DetermineSIADestinationSizeForCopy.
    if (BeginSIACapture(buffer) == 0) return 0;
    const int32_t shift = m_siaShiftMode;
    // Shift modes 1 and 3 set capture word 9, modes 2 and 4 set word 4, and mode 0 sets neither.
    if (shift == 1 || shift == 3) SetSIACaptureWord(9);
    if (shift == 2 || shift == 4) SetSIACaptureWord(4);
    PrepareSIADevelopment();
    // All of this state is set before any instruction is sent to the head.
    m_siaTransferArmed.store(0);
    SetState(kCamStateStillCapture);
    m_siaPhase.store(kPhaseWaiting);
    m_swTriggerShot.store(true);
    if (shift != 0) {
      if (m_rawProcMgr != nullptr) m_rawProcMgr->ClearImages();
      // A refusal undoes the time-out, the progress time, the shot flag and the phase.
      if (SetSIACaptureModeToFW(shift, 0) == 0) {
        // Nothing was started: the trigger stays armed and waits for the next shot.
        StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load());
        EndSIACaptureProgressTime();
        m_swTriggerShot.store(false);
        m_siaPhase.store(kPhaseIdle);
        SetState(kCamStateSWTriggerArmed);
        return 0;
      }
      // The instruction's result is not checked, and the same holds for the plain shot below.
      m_pBoard->InstructCamera(E_INSID_SIA_SHIFT_CAPTURE);
    } else {
      m_pBoard->InstructCamera(E_INSID_SOFTWARE_TRIGGER_SHOT);
    }
  } else {
    // Without a board the buffer is only stored.
    m_siaCaptureBuffer.store(buffer);
  }
  // The internal work buffer is activated only when no outside buffer is in use.
  if (m_outsideWorkBuffer == nullptr && m_workBuffer != nullptr) m_workBuffer->Activate();
  m_siaStopped.store(0);
  return 1;
}

int CCameraZQ20::StopSIA(int mode) {
  // A quick check without the lock, so calls with no pending shot go straight to the base.
  if (m_swTriggerShot.load()) {
    StillImageLock lock(*this);
    // exchange clears the flag and reads it in one step, so only one caller finishes the stopped
    // shot even if the capture path ended it meanwhile.
    if (m_swTriggerShot.exchange(false)) {
      // The head stays armed; the stopped shot's wait and its time-out end here, so that neither
      // a late delivery nor the time-out reports a shot the application stopped.
      m_siaPhase.store(kPhaseIdle);
      StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load());
      EndSIACaptureProgressTime();
      SetState(kCamStateSWTriggerArmed);
      return 1;
    }
  }
  return CCameraZQCIF3::StopSIA(mode);
}

int CCameraZQ20::DeleteCamera(int mode) {
  // An armed trigger is disarmed (instruction 63) before the head goes off.
  if (State() == kCamStateSWTriggerArmed && m_pBoard != nullptr) StopSWTrigger(1, 0);
  return CCameraZQCIF3::DeleteCamera(mode);
}
