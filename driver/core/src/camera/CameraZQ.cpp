/*
 * Gives the ZQ camera class its error pair, its checks and its default operation bodies. Every
 * error shown here goes into two atomics through SetError or SetErrors, and the CAM_ error
 * functions and ReadPair read it back through GetLastError and GetDetailError. The error
 * operations check first the mode argument through CheckSyncMode, then the current State() through
 * CheckFuncEnable; each check records its code and returns false, so the caller can return 0.
 * Unimplemented operations record kCAM_NOT_SUPPORTED through NotSupported and return 0. The camera
 * type and board number come from the class name that GetTypeID reports.
 */
#include "driver/CameraZQ.h"

#include <cstring>
#include <utility>

#include "CameraTaskCore.h"
#include "board/VirtualCamera.h"
#include "driver/ErrorConverterZQ.h"
#include "parts/BlackBalancer.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ExposureController.h"
#include "parts/FocusIndicator.h"
#include "parts/ImageProcessor.h"
#include "parts/PartsTypes.h"
#include "parts/WhiteBalancer.h"
#include "services/Plugin.h"
#include "services/VideoRecorder.h"

namespace {

// Size of each record cache buffer.
constexpr uint32_t kRecCacheBytes = 0x550000;
// Initialisation bits of the head status word.
constexpr uint16_t kInitStatusMask = 0x000C;

}  // namespace

// The constructor does no device work; it only records the size it is given.
CCameraZQ::CCameraZQ(uint32_t frameBufferBytes) : m_frameBufferBytes(frameBufferBytes) {}

// A camera deleted without DeleteCamera still stops its threads and releases what it holds.
CCameraZQ::~CCameraZQ() { Exit(); }

// --- Error storage and checks -------------------------------------------------------------------

void CCameraZQ::SetError(int32_t code) { SetErrors(code, kCAM_NO_DETAIL_ERROR); }

// The detail is written after the code, as two separate stores; SetError always resets the detail
// to kCAM_NO_DETAIL_ERROR.
void CCameraZQ::SetErrors(int32_t code, int32_t detail) {
  m_error.store(code);
  m_detail.store(detail);
}

// Without a converter, only VREL_OK counts as success (1); any other result records the
// internal-error code and gives 0. With a converter, the current pair is handed in as the starting
// value and the converter may rewrite either half. The pair is stored back whatever the converter
// returns, and its return value becomes this method's result.
int CCameraZQ::ConvertCameraBoardFuncError(tagVRELRESULT result) {
  if (!m_errorConverter) {
    if (result == VREL_OK) return 1;
    SetError(kCAM_API_INTERNAL_ERROR);
    return 0;
  }
  tagCAM_ERROR error = ErrorCode();
  tagCAM_ERROR detail = static_cast<tagCAM_ERROR>(DetailCode());
  const int known = m_errorConverter->ConvertCameraBoardFuncError(result, &error, &detail);
  SetErrors(error, detail);
  return known;
}

void CCameraZQ::SetErrorConverter(std::unique_ptr<CErrorConverterZQ> converter) {
  m_errorConverter = std::move(converter);
}

// Asks the function-enable table about this function in the camera's current State(); it records
// nothing.
bool CCameraZQ::IsFuncEnabled(int32_t function) { return GetFuncEnable(function, State()) != 0; }

bool CCameraZQ::CheckFuncEnable(int32_t function) {
  if (IsFuncEnabled(function)) return true;
  SetError(kCAM_API_CALLED_IN_INVALID_STATE);
  return false;
}

// A zero mode is refused with kCAM_WRONG_SYNCHRONIZED_MODE; CheckAsyncMode below is the mirror
// image and accepts only zero.
bool CCameraZQ::CheckSyncMode(int mode) {
  if (mode != 0) return true;
  SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
  return false;
}

bool CCameraZQ::CheckAsyncMode(int mode) {
  if (mode == 0) return true;
  SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
  return false;
}

bool CCameraZQ::CheckCallbackRegistered() {
  {
    // The lock covers only the read of m_userCallback; the error is stored after the lock is
    // released.
    zq::platform::MutexLock lock(m_callbackMutex);
    if (m_userCallback != nullptr) return true;
  }
  SetError(kCAM_NO_CALLBACK_FUNC);
  return false;
}

int CCameraZQ::NotSupported() {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

// --- Error operations -----------------------------------------------------------------------

int CCameraZQ::SetLastError(int mode, tagCAM_ERROR error, void* /*reserved*/) {
  // The mode check runs first, so a zero mode records the wrong-mode code even when the state
  // would also refuse the call.
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncSetLastError)) return 0;
  // Codes that IsStorableCamError rejects are not stored; kCAM_INVALID_ERROR is recorded in their
  // place.
  if (!IsStorableCamError(error)) {
    SetError(kCAM_INVALID_ERROR);
    return 0;
  }
  SetError(error);
  return 1;
}

// The base version goes through SetLastError, whose mode and state checks can refuse it. This one
// writes the pair directly and always reports success, so the guard never falls back to the global
// pair for this class.
bool CCameraZQ::StoreInternalError() noexcept {
  SetErrors(kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR);
  return true;
}

int CCameraZQ::GetLastError(int mode, tagCAM_ERROR* error) {
  // On refusal the output still receives the code just recorded. Example: mode 0 writes
  // kCAM_WRONG_SYNCHRONIZED_MODE into *error and returns 0.
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncGetLastError)) {
    if (error != nullptr) *error = ErrorCode();
    return 0;
  }
  if (error == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *error = ErrorCode();
  return 1;
}

// Writes the outputs even when the mode or state check fails, so ReadPair always sees the current
// pair; only an allowed call insists on both pointers. Example: mode 0 with two valid pointers
// records the wrong-mode code, so error gets kCAM_WRONG_SYNCHRONIZED_MODE, detail gets
// kCAM_NO_DETAIL_ERROR, and the result is 0.
int CCameraZQ::GetDetailError(int mode, tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  const bool allowed = CheckSyncMode(mode) && CheckFuncEnable(kFuncGetDetailError);
  if (allowed && (error == nullptr || detail == nullptr)) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (error != nullptr) *error = ErrorCode();
  if (detail != nullptr) *detail = static_cast<tagCAM_ERROR>(DetailCode());
  return allowed ? 1 : 0;
}

// --- Internal operations --------------------------------------------------------------------

int CCameraZQ::EstEventFunc(int32_t /*index*/, int64_t /*value*/, void* /*data*/) { return 1; }

// Records kCAM_NOT_SUPPORTED and returns 0 without checking mode or state, as every NotSupported
// body below does.
int CCameraZQ::GetSIAActualImageInfo(int, int32_t*, int32_t*, int32_t*, int32_t*) { return NotSupported(); }

// Fixed at kRecCacheBytes for each buffer, whatever the model.
uint32_t CCameraZQ::GetRecCacheSize() { return kRecCacheBytes; }

// Keeps only bits 2 and 3. Example: 0x000F gives 0x000C and 0x0003 gives 0.
uint16_t CCameraZQ::CheckCamInitStatus(uint16_t status) { return status & kInitStatusMask; }

// The text from GetTypeID is compared exactly with each listed class name; anything else, a ZQ40
// object included, is reported as kCamTypeZQ40.
tagCAMTYPRE CCameraZQ::GetCameraType() {
  struct TypeName {
    const char* className;
    tagCAMTYPRE type;
  };
  static constexpr TypeName kTypes[] = {
      {"CCameraZQ10", kCamTypeZQ10}, {"CCameraZQ11", kCamTypeZQ11}, {"CCameraZQ12", kCamTypeZQ12},
      {"CCameraZQ31", kCamTypeZQ31}, {"CCameraZQ13", kCamTypeZQ13}, {"CCameraZQ20", kCamTypeZQ20},
  };
  char text[64] = {};
  // One byte less than the buffer is offered, so the zeroed last byte keeps the text terminated.
  GetTypeID(text, static_cast<int32_t>(sizeof(text) - 1));
  for (const TypeName& entry : kTypes) {
    if (std::strcmp(text, entry.className) == 0) return entry.type;
  }
  return kCamTypeZQ40;
}

// Maps the type to a board number; kCamTypeZQ12 and kCamTypeZQ31 both give 3, and a type outside
// the switch gives 1, the same as kCamTypeZQ40.
int32_t CCameraZQ::GetBoard() {
  switch (GetCameraType()) {
    case kCamTypeZQ10:
      return 0;
    case kCamTypeZQ40:
      return 1;
    case kCamTypeZQ11:
      return 2;
    case kCamTypeZQ12:
      return 3;
    case kCamTypeZQ31:
      return 3;
    case kCamTypeZQ13:
      return 4;
    case kCamTypeZQ20:
      return 5;
  }
  return 1;
}

// --- Shared bodies ------------------------------------------------------------------------------

int CCameraZQ::SetIPSharpnessEffect(int, double) { return NotSupported(); }
int CCameraZQ::GetIPSharpnessEffect(int, double*) { return NotSupported(); }
int CCameraZQ::SetAeMode(int, tagCAM_AE_MODE) { return NotSupported(); }
int CCameraZQ::GetAeMode(int, tagCAM_AE_MODE*) { return NotSupported(); }
int CCameraZQ::SetWBColorTemperature(int, tagCAM_WB_COLOR_TEMPERATURE) { return NotSupported(); }
int CCameraZQ::GetWBColorTemperature(int, tagCAM_WB_COLOR_TEMPERATURE*) { return NotSupported(); }
int CCameraZQ::SetIPImageTransferMode(int, tagCAM_IP_TRANSFER_MODE) { return NotSupported(); }
int CCameraZQ::GetIPImageTransferMode(int, tagCAM_IP_TRANSFER_MODE*) { return NotSupported(); }
int CCameraZQ::GetImagerPixelSize(int, int32_t, int32_t, double*, double*) { return NotSupported(); }
int CCameraZQ::SetWBGainOtwb(int) { return NotSupported(); }
int CCameraZQ::SetCameraRegister(int, tagCAM_REGISTER_EX, uint16_t, uint32_t) { return NotSupported(); }
int CCameraZQ::GetCameraRegister(int, tagCAM_REGISTER_EX, uint16_t, uint32_t*) { return NotSupported(); }
int CCameraZQ::SetLVROI(int, const tagCAM_RECTANGLE_EX*) { return NotSupported(); }
int CCameraZQ::GetLVROI(int, tagCAM_RECTANGLE_EX*) { return NotSupported(); }
int CCameraZQ::SetRECROI(int, const tagCAM_RECTANGLE_EX*) { return NotSupported(); }
int CCameraZQ::GetRECROI(int, tagCAM_RECTANGLE_EX*) { return NotSupported(); }
int CCameraZQ::SetSIAROI(int, const tagCAM_RECTANGLE_EX*) { return NotSupported(); }
int CCameraZQ::GetSIAROI(int, tagCAM_RECTANGLE_EX*) { return NotSupported(); }
int CCameraZQ::SetWBYUVGain(int, double, double, double) { return NotSupported(); }
int CCameraZQ::GetWBYUVGain(int, double*, double*, double*) { return NotSupported(); }
int CCameraZQ::SetRECWorkBuffer(int, void*, uint32_t) { return NotSupported(); }
int CCameraZQ::SetRandomTriggerCondition(int, int, int) { return NotSupported(); }
int CCameraZQ::GetRandomTriggerCondition(int, int*, int*) { return NotSupported(); }
int CCameraZQ::SetEXPAeHistRegion(int, const tagCAM_RECTANGLE_EX*) { return NotSupported(); }
int CCameraZQ::GetEXPAeHistRegion(int, tagCAM_RECTANGLE_EX*) { return NotSupported(); }
int CCameraZQ::SetEXPAeHistCoef(int, double, double, double) { return NotSupported(); }
int CCameraZQ::GetEXPAeHistCoef(int, double*, double*, double*) { return NotSupported(); }
int CCameraZQ::SetEXPSFL2Param(int, tagCAM_AE_SFL2_MODE, double, double) { return NotSupported(); }
int CCameraZQ::SetExposureRotation(int, uint32_t, tagCAM_ROTATE_RATIONALS*) { return NotSupported(); }
int CCameraZQ::GetExposureRotation(int, uint32_t*, tagCAM_ROTATE_RATIONALS*) { return NotSupported(); }
int CCameraZQ::SetAntiHalationMode(int, tagCAM_IP_ANTI_HALATION_MODE, int32_t, int32_t, int32_t) {
  return NotSupported();
}
int CCameraZQ::GetAntiHalationMode(int, tagCAM_IP_ANTI_HALATION_MODE*, int32_t*, int32_t*, int32_t*,
                                   CAM_IP_NOISE_SUPPRESSION_INFO*) {
  return NotSupported();
}
int CCameraZQ::SetDevNoiseReductionMode(int, tagCAM_IP_DEV_NR_MODE) { return NotSupported(); }
int CCameraZQ::GetDevNoiseReductionMode(int, tagCAM_IP_DEV_NR_MODE*) { return NotSupported(); }
int CCameraZQ::SetBleachCorrectionMode(int, tagCAM_IP_BLEACH_CORRECTION_MODE) { return NotSupported(); }
int CCameraZQ::GetBleachCorrectionMode(int, tagCAM_IP_BLEACH_CORRECTION_MODE*) { return NotSupported(); }
int CCameraZQ::IsAntiHalationAvailable(int, int*) { return NotSupported(); }
int CCameraZQ::IsDevNoiseReductionAvailable(int, int*) { return NotSupported(); }
int CCameraZQ::Set8ColorAdjustmentMode(int, tagCAM_IP_8COLOR_ADJUSTMENT_MODE, uint16_t, uint16_t, uint16_t, uint32_t) {
  return NotSupported();
}
int CCameraZQ::StartRandomTriggerCapture(int, void*) { return NotSupported(); }
int CCameraZQ::ContinueRandomTriggerCapture(int, void*) { return NotSupported(); }
int CCameraZQ::StopRandomTriggerCapture(int) { return NotSupported(); }
int CCameraZQ::SetSIAImageSizeAndMode(int, int32_t, int32_t, tagCAM_SIA_SHIFT_MODE) { return NotSupported(); }
int CCameraZQ::GetSIAImageSizeAndMode(int, int32_t*, int32_t*, tagCAM_SIA_SHIFT_MODE*) { return NotSupported(); }
int CCameraZQ::AttachSIAWorkBuffer(int, uint64_t, uint64_t*, void**) { return NotSupported(); }
int CCameraZQ::DetachSIAWorkBuffer(int) { return NotSupported(); }
int CCameraZQ::GetActualImageInfo(int, int32_t*, int32_t*, int32_t*, int32_t*) { return NotSupported(); }
int CCameraZQ::GetWDRState(int, int*) { return NotSupported(); }
int CCameraZQ::GetShadingImageSize(int, int32_t*) { return NotSupported(); }
int CCameraZQ::CreateBlackShadingCorrectionData(int, tagCAM_RATIONAL*, void*) { return NotSupported(); }
int CCameraZQ::CreateWhiteShadingCorrectionData(int, tagCAM_RATIONAL*, void*, void*) { return NotSupported(); }
int CCameraZQ::ApplyShadingCorrectionData(int, void*, void*) { return NotSupported(); }
int CCameraZQ::SetAFEData(int, uint16_t, uint32_t) { return NotSupported(); }
int CCameraZQ::SetAFEData2(int, uint16_t, uint32_t) { return NotSupported(); }
int CCameraZQ::GetFlsData(int, uint32_t, uint16_t*) { return NotSupported(); }
int CCameraZQ::GetImageInformation2(int, void*, void*) { return NotSupported(); }
int CCameraZQ::SetAutoAETargetValueMode(int, int) { return NotSupported(); }
int CCameraZQ::GetAutoAETargetValueMode(int, int*) { return NotSupported(); }
int CCameraZQ::SetDetectAndSetPixelDefectsDone(int) { return NotSupported(); }
int CCameraZQ::StartSWTrigger(int) { return NotSupported(); }
int CCameraZQ::StopSWTrigger(int, int) { return NotSupported(); }
int CCameraZQ::SetIPPixelDefectsMode(int, tagCAM_IP_PIXEC_DEFECTS_MODE) { return NotSupported(); }
int CCameraZQ::GetIPPixelDefectsMode(int, tagCAM_IP_PIXEC_DEFECTS_MODE*) { return NotSupported(); }

// These return 0 and record no error, so the stored pair keeps whatever an earlier call left in
// it.
int CCameraZQ::InitializeBoard(int32_t, int32_t*) { return 0; }
int CCameraZQ::RestartSWTrigger() { return 0; }
int CCameraZQ::PauseSWTrigger() { return 0; }
int CCameraZQ::PauseOrRestartSWTrigger(int) { return 0; }
