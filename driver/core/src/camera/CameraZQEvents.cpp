// The camera's board callback, its task events and the initialisation time-out.
#include <atomic>

#include "CameraTaskCore.h"
#include "board/VirtualCamera.h"
#include "driver/CameraZQ.h"
#include "driver/ErrorConverterZQ.h"
#include "driver/TimeOut.h"
#include "platform/MessageQueue.h"

namespace {

// Task event indices of the board messages.
constexpr int32_t kEventInitComplete = 0;
// Index 15 collects several board messages. The message number goes along as the event value so
// that its handler can tell them apart.
constexpr int32_t kEventModel = 15;
constexpr int32_t kEventLinkOpen = 11;
constexpr int32_t kEventLinkClose = 12;
constexpr int32_t kEventLinkReceive = 14;

// Time stamps of finished data blocks, written alternately.
std::atomic<double> g_blockTimes[2]{0.0, 0.0};
// Selects the slot of g_blockTimes for the next data-ready stamp. Starting at 0, the first stamp
// lands in slot 0 and flips the toggle to 1; the second lands in slot 1 and flips it back.
std::atomic<unsigned char> g_blockToggle{0};

// The user word is the camera pointer that StartInitTimeOut registers along with this function.
void PreMmTimerProcForInitCameraTimeOut(uint32_t timerId, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  reinterpret_cast<CCameraZQ*>(user)->ExecInitCameraMmTimeOutProc(timerId);
}

}  // namespace

// Entry i holds i+1 in its first field, which matches the handler numbers ExecEventFunc dispatches
// on. With that offset, event index 0 pairs with handler 1 (meExecInitComplete) and kEventLinkOpen
// (11) pairs with handler 12 (meExecLnkOpenComplete).
const tagEVENT_TABLE CCameraZQ::m_SCAMStateTable[16] = {{1, 0, 0, 0},  {2, 0, 0, 0},  {3, 0, 0, 0},  {4, 0, 0, 0},
                                                        {5, 0, 0, 0},  {6, 0, 0, 0},  {7, 0, 0, 0},  {8, 0, 0, 0},
                                                        {9, 0, 0, 0},  {10, 0, 0, 0}, {11, 0, 0, 0}, {12, 0, 0, 0},
                                                        {13, 0, 0, 0}, {14, 0, 0, 0}, {15, 0, 0, 0}, {16, 0, 0, 0}};

tagVRELRESULT CCameraZQ::PreCameraBoardCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1,
                                                void* p2, void* user) {
  // This is the board's static entry: user must be the CCameraZQ itself, and a null user fails
  // without dispatch.
  if (user == nullptr) return VREL_FAILED;
  return static_cast<CCameraZQ*>(user)->CameraBoardCallback(message, wParam, lParam, p1, p2, user);
}

tagVRELRESULT CCameraZQ::SendTaskEvent(int32_t index, int64_t value, void* data) {
  // Without a task core nothing is queued and the caller gets VREL_FAILED; several board cases
  // below ignore that result.
  if (m_pTaskCore == nullptr) return VREL_FAILED;
  return m_pTaskCore->SendEvent(index, value, data);
}

tagVRELRESULT CCameraZQ::ReserveReport(int32_t id, uint64_t value, int64_t error) {
  if (m_pTaskCore == nullptr) return VREL_FAILED;
  // Queues a report with no data pointer, so the value2 delivered to the application is 0.
  return m_pTaskCore->ReserveReportAbove(static_cast<tagVREL_MESSAGE>(id), value, error, nullptr, this, 1);
}

// Board threads: only dispatching and time stamping here; head reads run on the task thread.
tagVRELRESULT CCameraZQ::CameraBoardCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1,
                                             void* p2, void* user) {
  const int32_t number = static_cast<int32_t>(message);
  switch (number) {
    case VRELMSG_INIT_COMPLETE:
    case VRELMSG_HEAD_INITIALISED:
    case VRELMSG_INIT_CAMERA_DONE:
    case VRELMSG_INIT_CAMERA_MONO_DONE:
      return ExecCameraInitComplete(wParam, lParam, p1, p2, user);
    case VRELMSG_UPDATE_MODE_ENTERED:
    case VRELMSG_UPDATE_MODE_LEFT: {
      // Update-mode changes pass through the same state filter as init completion. They then also
      // go to EstEventFunc with the message number as value, whether or not the filter forwarded
      // them.
      const tagVRELRESULT result = ExecCameraInitComplete(wParam, lParam, p1, p2, user);
      EstEventFunc(0, number, p2);
      return result;
    }
    case VRELMSG_HEAD_UPDATE_STARTED: {
      // Unlike the init-complete family, this bypasses ExecCameraInitComplete's state filter and
      // always queues event 0.
      const tagVRELRESULT result = SendTaskEvent(kEventInitComplete, static_cast<int64_t>(wParam), p2);
      EstEventFunc(0, VRELMSG_HEAD_UPDATE_STARTED, p2);
      return result;
    }
    case VRELMSG_HEAD_ERROR:
    case VRELMSG_EXT_TRIGGER:
    case VRELMSG_DARK_CAPTURE_START:
    case VRELMSG_LIGHT_PATH_SHUTTER_DONE:
    case VRELMSG_UPDATE_AREA_PREPARED:
    case VRELMSG_UPDATE_PACKET_WRITTEN:
    case VRELMSG_UPDATE_PACKET_RESENT:
    case VRELMSG_UPDATE_WRITE_FAILED:
      // These messages use their own message number as the event index, so each number must remain
      // a valid position among m_SCAMStateTable's 16 entries.
      return SendTaskEvent(number, static_cast<int64_t>(wParam), p2);
    case VRELMSG_SINGLE_EXPOSURE_DONE:
    case VRELMSG_SHIFT_EXPOSURE_DONE:
      // A still exposure is complete: the model acknowledges the board's asynchronous request,
      // then the still pipeline arms the transfer.
      CompleteAsynchronous();
      return number == VRELMSG_SINGLE_EXPOSURE_DONE ? ExecCaptureCompleteSingle(wParam, lParam, p1, p2, user)
                                                    : ExecCaptureCompleteShift(wParam, lParam, p1, p2, user);
    case VRELMSG_POWER_ON_DONE:
    case VRELMSG_POWER_OFF_DONE:
    case VRELMSG_LINK_FRAME_WAITING:
    case VRELMSG_MODEL_EVENT_22:
    case VRELMSG_MODEL_EVENT_24:
      return SendTaskEvent(kEventModel, number, p2);
    case VRELMSG_LINK_OPEN_DONE:
      // The results of the link events' queueing are dropped, and the board always receives
      // VREL_OK.
      SendTaskEvent(kEventLinkOpen, static_cast<int64_t>(wParam), p2);
      return VREL_OK;
    case VRELMSG_LINK_CLOSE_DONE:
      SendTaskEvent(kEventLinkClose, static_cast<int64_t>(wParam), p2);
      return VREL_OK;
    case VRELMSG_LINK_FRAME_READY:
      SendTaskEvent(kEventLinkReceive, static_cast<int64_t>(wParam), p2);
      return VREL_OK;
    case VRELMSG_LINK_FRAME_SENT: {
      // A frame waits at the head: the uplink thread asks for it.
      const uint32_t uplink = UplinkThreadId();
      // With an id of 0, no message is posted.
      if (uplink != 0) zq::platform::PostThreadMessage(uplink, VRELMSG_ASYNC_COMPLETE, 0, 0);
      return VREL_OK;
    }
    case VRELMSG_AD_DATA_READY: {
      const unsigned char slot = g_blockToggle.load() & 1u;
      g_blockTimes[slot].store(GetPerformanceCounterTime());
      g_blockToggle.store(static_cast<unsigned char>(slot ^ 1u));
      return ExecReadDataComplete(wParam, lParam, p1, p2, user);
    }
    default:
      // Unknown messages are refused with VREL_FAILED.
      return VREL_FAILED;
  }
}

tagVRELRESULT CCameraZQ::ExecCameraInitComplete(uint64_t wParam, int64_t, void*, void* p2, void*) {
  const int32_t state = State();
  const int32_t step = m_updateStep.load();
  // A running update is also accepted, but only in its prepare or wait-end step, only while it has
  // not failed, and only with the camera powered off or on.
  const bool updating = (step == E_UPDATE_STEP_PREPARE || step == E_UPDATE_STEP_WAIT_END) && !m_updateFailed.load() &&
                        (state == kCamStatePoweredOff || state == kCamStatePoweredOn);
  // In every other state the notification is dropped, while the board still receives VREL_OK.
  if (state != kCamStateInitializing && !updating) return VREL_OK;
  return SendTaskEvent(kEventInitComplete, static_cast<int64_t>(wParam), p2);
}

tagVRELNCODE CCameraZQ::ExecEventFunc(int32_t handler, int32_t index, int64_t value, void* data) {
  switch (handler) {
    // Handler numbers come from m_SCAMStateTable's entries. Numbers 8 through 11 share the
    // update-step handler, and unmatched numbers leave the state unchanged.
    case 1:
      return meExecInitComplete(index, value, data);
    case 2:
      return meErrorHappen(index, value, data);
    case 3:
      return meExecLV1FrameComplete(index, value, data);
    case 4:
      return meExecSIAAllShiftedImageComplete(index, value, data);
    case 5:
      return meExecEXTTrigger(index, value, data);
    case 6:
      return meExecSIACaptureDarkStart(index, value, data);
    case 7:
      return meExecLighgtPathShutter(index, value, data);
    case 8:
    case 9:
    case 10:
    case 11:
      return meExecESTUpdateStep(index, value, data);
    case 12:
      return meExecLnkOpenComplete(index, value, data);
    case 13:
      return meExecLnkCloseComplete(index, value, data);
    case 14:
      return meExecLnkSendFrameComplete(index, value, data);
    case 15:
      return meExecLnkReceiveFrame(index, value, data);
    case 16:
      EstEventFunc(index, value, data);
      return VRELN_KEEP_STATE;
    default:
      return VRELN_KEEP_STATE;
  }
}

// Task thread. The decision between completion and time-out is taken under one lock, so that
// exactly one of them reports callback 0 (a completion after the time-out is dropped).
tagVRELNCODE CCameraZQ::meExecInitComplete(int32_t, int64_t, void*) {
  // While an update runs, the head's init-complete notifications are its answers. A failed
  // update is over: an initialisation started afterwards completes here as usual.
  if (m_updateStep.load() != E_UPDATE_STEP_NONE && !m_updateFailed.load()) {
    // ExecUpdateStep consumes the notification as the update's next answer, so the status read and
    // the timer stop below are skipped.
    ExecUpdateStep();
    return VRELN_KEEP_STATE;
  }
  int64_t result = kCAM_NO_ERROR;
  {
    // ExecInitCameraMmTimeOutProc also takes m_initDecision. Whichever side gets it first while
    // the state is still initialising moves the state on; the other side then finds the state
    // changed and returns.
    zq::platform::MutexLock lock(m_initDecision);
    if (State() != kCamStateInitializing) return VRELN_KEEP_STATE;
    uint16_t status = 0;
    // bytes gives the board read the size of status, which is a 16-bit value.
    int32_t bytes = 2;
    const tagVRELRESULT read =
        m_pBoard != nullptr ? m_pBoard->GetCameraParam(E_PRMID_STATUS, &status, &bytes) : VREL_FAILED;
    // The timer is stopped inside the lock, before the outcome is chosen, so a time-out firing now
    // waits and then finds the state already changed.
    StopTimeOutDetection(m_initTimerId, m_timeoutMs);
    if (read != VREL_OK) {
      // A failed status read is turned into a camera error, and the camera falls back to powered
      // on, not idle.
      ConvertCameraBoardFuncError(read);
      result = ErrorCode();
      SetState(kCamStatePoweredOn);
    } else {
      // Only the 0x0008 result leads to idle. A 0x000C result reads the head's own error, and any
      // other result is reported as an interface card error.
      switch (CheckCamInitStatus(status)) {
        case 0x0008:
          result = SetDefaultParameters() != 0 ? kCAM_NO_ERROR : ErrorCode();
          // A failed hardware version check overrides the result of setting the defaults, yet the
          // camera still becomes idle.
          if (CheckHWVersion() == 0) result = ErrorCode();
          SetState(kCamStateIdle);
          break;
        case 0x000C: {
          int32_t headError = 0;
          // m_pBoard is non-null here, because with no board the status read would have failed and
          // taken the branch above.
          const tagVRELRESULT errorRead = m_pBoard->GetCameraError(&headError);
          if (errorRead != VREL_OK || m_errorConverter == nullptr) {
            // A missing converter is treated like a failed board call and is converted as
            // VREL_FAILED.
            ConvertCameraBoardFuncError(errorRead != VREL_OK ? errorRead : VREL_FAILED);
          } else {
            tagCAM_ERROR error = kCAM_NO_ERROR;
            tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
            m_errorConverter->ConvertCameraError(headError, &error, &detail);
            SetErrors(error, detail);
          }
          result = ErrorCode();
          SetState(kCamStatePoweredOn);
          break;
        }
        default:
          SetError(kCAM_IFCARD_ERROR);
          result = kCAM_IFCARD_ERROR;
          SetState(kCamStatePoweredOn);
          break;
      }
    }
  }
  // The report is queued after the lock is released and carries the chosen result as its error
  // code.
  ReserveReport(kCAM_CALLBACK_INIT_COMPLETE, 0, result);
  return VRELN_KEEP_STATE;
}

tagVRELNCODE CCameraZQ::meErrorHappen(int32_t, int64_t, void*) {
  int32_t headError = 0;
  const tagVRELRESULT read = m_pBoard != nullptr ? m_pBoard->GetCameraError(&headError) : VREL_FAILED;
  // Uses the same conversion as the 0x000C init case: a failed board call or a missing converter
  // goes through the board-error conversion, and otherwise the head's error is mapped to a code
  // pair.
  if (read != VREL_OK || m_errorConverter == nullptr) {
    ConvertCameraBoardFuncError(read != VREL_OK ? read : VREL_FAILED);
  } else {
    tagCAM_ERROR error = kCAM_NO_ERROR;
    tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
    m_errorConverter->ConvertCameraError(headError, &error, &detail);
    SetErrors(error, detail);
  }
  const int32_t error = ErrorCode();
  if (error == kCAM_LIGHTPATH_SHUTTER_DEVICE_ERROR) SetErrorLightPathShutter();
  // A UART error sets both the send and the receive status of the link to 4.
  if (error == kCAM_LNK_UART_ERROR) {
    m_linkSendStatus.store(4);
    m_linkReceiveStatus.store(4);
  }
  // Any pending asynchronous request is completed before the error report is queued.
  CompleteAsynchronous();
  ReserveReport(kCAM_CALLBACK_CAMERA_ERROR, 0, error);
  return VRELN_KEEP_STATE;
}

tagVRELNCODE CCameraZQ::meExecLighgtPathShutter(int32_t, int64_t, void*) {
  CompleteLightPathShutterChange();
  ReserveReport(kCAM_CALLBACK_LIGHTPATH_SHUTTER, 0, kCAM_NO_ERROR);
  return VRELN_KEEP_STATE;
}

void CCameraZQ::CompleteLightPathShutterChange() {}
void CCameraZQ::SetErrorLightPathShutter() {}

// Timer thread.
void CCameraZQ::ExecInitCameraMmTimeOutProc(uint32_t timerId) {
  // The timer is stopped first, outside the lock, by the id it fired with.
  StopTimeOutDetection(timerId, m_timeoutMs);
  {
    zq::platform::MutexLock lock(m_initDecision);
    // If a completion has already moved the state on, it wins and this time-out does nothing.
    if (State() != kCamStateInitializing) return;
    SetState(kCamStatePoweredOn);
    SetError(kCAM_INITIALIZE_TIMEOUT);
  }
  ReserveReport(kCAM_CALLBACK_INIT_COMPLETE, 0, kCAM_INITIALIZE_TIMEOUT);
}

int CCameraZQ::StartInitTimeOut() {
  // The new timer's id goes into m_initTimerId, which meExecInitComplete uses to stop it. This
  // camera becomes the user word that PreMmTimerProcForInitCameraTimeOut casts back.
  return StartTimeOutDetection(m_timeoutMs, &PreMmTimerProcForInitCameraTimeOut, this, &m_initTimerId);
}
