// CCameraZQCIF3: the generation's camera features beyond lifecycle, power, update, work buffers
// and live view: the random-trigger condition, the external-trigger hooks, the AE histogram,
// SFL2, rotation and automatic-target settings of the exposure controller, the extended image
// processor's modes (halation rejection, development noise reduction, eight-colour emphasis,
// pixel defects), bleach correction, orientation and contrast with live view paused, the live
// bytes a channel, the regions in live-view-ROI coordinates and the small head-data operations.
// Most operations check their function id and call mode and forward to a part; a missing part
// answers TRUE, a refusing part's error pair becomes the camera's.
//
// Threads: the application's thread; the operations that change what live view produces hold
// the live-view mutex around pause, change and restart.
#include <cmath>

#include "Cif3Internal.h"
#include "board/VirtualCamera.h"
#include "driver/ImageInfo2.h"
#include "parts/BlackBalancer.h"
#include "parts/ExposureController.h"
#include "parts/FocusIndicator.h"
#include "parts/ImageProcessor.h"
#include "parts/ROIController.h"
#include "parts/WhiteBalancer.h"
#include "platform/Clock.h"

namespace {

using zq::cif3::CameraLock;
using zq::cif3::LockMutex;

// SetTriggerCondition clears this bit for invert==1, and GetTriggerCondition reports invert 1 when
// the bit is clear.
constexpr uint16_t kTriggerInvert = 0x0004;  // clear: inverted input
constexpr uint16_t kTriggerEdge = 0x0008;
constexpr uint16_t kTriggerEnable = 0x0010;
// GetTriggerCondition reports source 1 when this bit is clear. SetTriggerCondition never changes
// it.
constexpr uint16_t kTriggerSource = 0x0001;  // clear: the first input
constexpr uint16_t kTriggerPolarity = 0x0002;
// GetTriggerState gives 0 when this bit is clear. Within kTriggerStateMask, it gives 1 for this
// bit alone and 2 when 0x0020 is also set. For example, control 0x0040 gives 1, 0x0060 gives 2 and
// 0x0020 gives 0.
constexpr uint16_t kTriggerBusy = 0x0040;
constexpr uint16_t kTriggerStateMask = 0x0060;
// The delay must lie in 0 to 2. It is written as a fraction over the denominator, so 2.0 becomes
// 20000, which still fits a uint16_t.
constexpr double kTriggerDelayMax = 2.0;
constexpr uint16_t kTriggerDelayDenominator = 10000;
// SetExposureRotation accepts counts from 1 to this value inclusive.
constexpr uint32_t kRotationMax = 10;
// Both header and footer buffers passed to GetImageInformation2 must hold this many bytes.
constexpr size_t kImageInformation2Bytes = 4096;
constexpr int32_t kSoftwareTriggerType = 2;  // only the ZQ20's software trigger uses it

}  // namespace

int CCameraZQCIF3::ImageProcessorFailed() { return PartFailed(m_pImageProcessor.get()); }

// --- Random trigger condition -------------------------------------------------------------------

int CCameraZQCIF3::SetRandomTriggerCondition(int mode, int condition, int enable) {
  // The public condition collapses to 0 or 1, so type 2 can only be requested through
  // SetRandomTriggerConditionToFW.
  return SetRandomTriggerConditionToFW(mode, condition != 0 ? 1 : 0, enable);
}

// The function-enable check runs before the mode check. With a board, the words are written first,
// and the cache changes only after the write succeeds. Without a board, only the cache changes.
// Type 2 is sent but not cached, so the cached type keeps its previous 0 or 1.
int CCameraZQCIF3::SetRandomTriggerConditionToFW(int mode, int type, int enable) {
  if (!CheckFuncEnable(zq::cif3::kFuncSetRandomTriggerCondition) || !CheckSyncMode(mode)) return 0;
  if (type < 0 || type > kSoftwareTriggerType) return SetError(kCAM_API_PARAM_OUT_OF_RANGE), 0;
  const uint16_t on = enable != 0 ? 1 : 0;
  if (m_pBoard != nullptr) {
    uint16_t words[2] = {static_cast<uint16_t>(type), on};
    const tagVRELRESULT written = m_pBoard->SetCameraParam(E_PRMID_RANDOM_TRIGGER, words, 4);
    if (written != VREL_OK) return ConvertCameraBoardFuncError(written), 0;
  }
  if (type != kSoftwareTriggerType) m_randomTriggerType = type;
  m_randomTriggerEnable = on;
  return 1;
}

int CCameraZQCIF3::GetRandomTriggerCondition(int mode, int* condition, int* enable) {
  if (!CheckFuncEnable(zq::cif3::kFuncGetRandomTriggerCondition) || !CheckSyncMode(mode)) return 0;
  if (condition == nullptr || enable == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  // Without a board, the cached values are returned, and they can only be 0 or 1.
  if (m_pBoard == nullptr) {
    *condition = m_randomTriggerType;
    *enable = m_randomTriggerEnable;
    return 1;
  }
  uint16_t words[2] = {};
  int32_t bytes = 4;
  const tagVRELRESULT read = m_pBoard->GetCameraParam(E_PRMID_RANDOM_TRIGGER, words, &bytes);
  if (read != VREL_OK) return ConvertCameraBoardFuncError(read), 0;
  *condition = words[0] != 0 ? 1 : 0;
  *enable = words[1] != 0 ? 1 : 0;
  return 1;
}

// --- External trigger ---------------------------------------------------------------------------

int CCameraZQCIF3::SetTriggerCondition(int, int, int, double delay, int invert, int edge, int enable) {
  // Source and polarity are ignored. With no board, this reports success and changes nothing.
  if (m_pBoard == nullptr) return 1;
  uint16_t control = 0;
  int32_t bytes = 2;
  // Control is read first, so bits not handled here, such as source and polarity, are written back
  // unchanged.
  tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_TRIGGER_CONTROL, &control, &bytes);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  // Only exactly 1 counts as true for invert, edge and enable; any other value takes the opposite
  // branch.
  control = static_cast<uint16_t>(invert == 1 ? control & ~kTriggerInvert : control | kTriggerInvert);
  control = static_cast<uint16_t>(edge == 1 ? control | kTriggerEdge : control & ~kTriggerEdge);
  control = static_cast<uint16_t>(enable == 1 ? control | kTriggerEnable : control & ~kTriggerEnable);
  // A NaN is outside the range as well.
  if (!(delay >= 0.0 && delay <= kTriggerDelayMax)) return SetError(kCAM_API_PARAM_OUT_OF_RANGE), 0;
  // The conversion truncates: 0.5 becomes {10000, 5000}, and 0.00015 becomes 1 rather than 1.5.
  // The delay is written before the control word.
  uint16_t words[2] = {kTriggerDelayDenominator, static_cast<uint16_t>(delay * kTriggerDelayDenominator)};
  result = m_pBoard->SetCameraParam(E_PRMID_TRIGGER_DELAY, words, 4);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  result = m_pBoard->SetCameraParam(E_PRMID_TRIGGER_CONTROL, &control, 2);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

int CCameraZQCIF3::GetTriggerCondition(int, int* source, int* polarity, double* delay, int* invert, int* edge,
                                       int* enable) {
  if (m_pBoard == nullptr) return 1;
  uint16_t words[2] = {};
  int32_t bytes = 4;
  tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_TRIGGER_DELAY, words, &bytes);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  // The delay is numerator over denominator, guarded against zero; for example, {10000, 5000}
  // gives 0.5. Null outputs are skipped, while both board reads still happen.
  if (delay != nullptr) *delay = words[0] != 0 && words[1] != 0 ? static_cast<double>(words[1]) / words[0] : 0.0;
  uint16_t control = 0;
  bytes = 2;
  result = m_pBoard->GetCameraParam(E_PRMID_TRIGGER_CONTROL, &control, &bytes);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  if (source != nullptr) *source = (control & kTriggerSource) == 0 ? 1 : 0;
  if (polarity != nullptr) *polarity = (control & kTriggerPolarity) != 0 ? 1 : 0;
  if (invert != nullptr) *invert = (control & kTriggerInvert) == 0 ? 1 : 0;
  if (edge != nullptr) *edge = (control & kTriggerEdge) != 0 ? 1 : 0;
  if (enable != nullptr) *enable = (control & kTriggerEnable) != 0 ? 1 : 0;
  return 1;
}

int CCameraZQCIF3::GetTriggerState(int, tagCAM_EXTERNAL_TRIGGER_STATE_EX* state) {
  // With no board, success is reported and state is left unwritten.
  if (m_pBoard == nullptr) return 1;
  uint16_t control = 0;
  int32_t bytes = 2;
  const tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_TRIGGER_CONTROL, &control, &bytes);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  int32_t value = 0;
  if ((control & kTriggerBusy) != 0) value = (control & kTriggerStateMask) == kTriggerBusy ? 1 : 2;
  if (state != nullptr) *state = static_cast<tagCAM_EXTERNAL_TRIGGER_STATE_EX>(value);
  return 1;
}

// --- Live-view output ---------------------------------------------------------------------------

int CCameraZQCIF3::SetShiftBitsFor16(int32_t bits) {
  // Stored with no range check and no board access.
  m_lvShiftBits16 = bits;
  return 1;
}

int CCameraZQCIF3::GetShiftBitsFor16(int32_t* bits) {
  if (bits == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *bits = m_lvShiftBits16;
  return 1;
}

int CCameraZQCIF3::SetBytesAChannel(int32_t bytes) {
  // Unlike the getter, a missing board fails without setting an error.
  if (m_pBoard == nullptr) return 0;
  if (bytes != 1 && bytes != 2) return SetError(kCAM_LV_INVALID_BYTES_A_CHANNEL), 0;
  // WithLVPaused wraps the board write and the cache update. The board word is 1 for two bytes and
  // 0 for one. The black balancer's LUT follows the new width, and NoteSettingChange records
  // whether the value differed.
  return WithLVPaused([&]() {
    uint16_t word = bytes == 2 ? 1 : 0;
    const tagVRELRESULT written = m_pBoard->SetCameraParam(E_PRMID_LV_BYTES_A_CHANNEL, &word, 2);
    if (written != VREL_OK) return ConvertCameraBoardFuncError(written), 0;
    const bool changed = bytes != m_lvBytesAChannel;
    m_lvBytesAChannel = bytes;
    if (m_pBlackBalancer != nullptr) m_pBlackBalancer->SelectLUT(bytes);
    NoteSettingChange(changed);
    return 1;
  });
}

int CCameraZQCIF3::GetBytesAChannel(int32_t* bytes) {
  if (bytes == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  // Without a board, the cached width is returned.
  if (m_pBoard == nullptr) {
    *bytes = m_lvBytesAChannel;
    return 1;
  }
  uint16_t word = 0;
  int32_t length = 2;
  const tagVRELRESULT read = m_pBoard->GetCameraParam(E_PRMID_LV_BYTES_A_CHANNEL, &word, &length);
  if (read != VREL_OK) return ConvertCameraBoardFuncError(read), 0;
  // Board word 0 means one byte and 1 means two; any larger value is reported as an undefined
  // parameter.
  if (word > 1) return SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR), 0;
  *bytes = word + 1;
  return 1;
}

void CCameraZQCIF3::NoteSettingChange(bool changed) {
  // The low bit is forced to 1, so a real change never stores 0, the value for no change. For
  // example, NowMs 1000 stores 1001, and NowMs 0 stores 1. The frame count restarts at 0 either
  // way.
  m_settingChangeStamp.store(changed ? static_cast<uint32_t>(zq::platform::NowMs()) | 1u : 0u);
  m_settingChangeFrames.store(0);
}

// --- Exposure controller ------------------------------------------------------------------------

int CCameraZQCIF3::SetEXPAeHistRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  // The histogram region and coefficient calls check only the function id; from
  // SetAutoAETargetValueMode on, the call mode is checked as well.
  if (!CheckFuncEnable(zq::cif3::kFuncSetEXPAeHistRegion)) return 0;
  if (m_pExposureController == nullptr) return 1;
  return m_pExposureController->SetHistRegion(mode, region) != 0 ? 1 : PartFailed(m_pExposureController.get());
}

int CCameraZQCIF3::GetEXPAeHistRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(zq::cif3::kFuncGetEXPAeHistRegion)) return 0;
  if (m_pExposureController == nullptr) return 1;
  return m_pExposureController->GetHistRegion(mode, region) != 0 ? 1 : PartFailed(m_pExposureController.get());
}

int CCameraZQCIF3::SetEXPAeHistCoef(int mode, double c1, double c2, double c3) {
  if (!CheckFuncEnable(zq::cif3::kFuncSetEXPAeHistCoef)) return 0;
  if (m_pExposureController == nullptr) return 1;
  return m_pExposureController->SetHistCoef(mode, c1, c2, c3) != 0 ? 1 : PartFailed(m_pExposureController.get());
}

int CCameraZQCIF3::GetEXPAeHistCoef(int mode, double* c1, double* c2, double* c3) {
  if (!CheckFuncEnable(zq::cif3::kFuncGetEXPAeHistCoef)) return 0;
  if (m_pExposureController == nullptr) return 1;
  return m_pExposureController->GetHistCoef(mode, c1, c2, c3) != 0 ? 1 : PartFailed(m_pExposureController.get());
}

int CCameraZQCIF3::SetEXPSFL2Param(int mode, tagCAM_AE_SFL2_MODE sfl2Mode, double parameter1, double parameter2) {
  if (!CheckFuncEnable(kFuncSetEXPSFL2Param)) return 0;
  if (m_pExposureController == nullptr) return 1;
  return m_pExposureController->SetSFL2Param(mode, sfl2Mode, parameter1, parameter2) != 0
             ? 1
             : PartFailed(m_pExposureController.get());
}

int CCameraZQCIF3::SetAutoAETargetValueMode(int mode, int autoMode) {
  if (!CheckFuncEnable(kFuncSetAutoAETargetValueMode) || !CheckSyncMode(mode)) return 0;
  if (m_pExposureController == nullptr) return 1;
  return m_pExposureController->SetAutoAETargetValueMode(autoMode) != 0 ? 1 : PartFailed(m_pExposureController.get());
}

int CCameraZQCIF3::GetAutoAETargetValueMode(int mode, int* autoMode) {
  if (!CheckFuncEnable(kFuncGetAutoAETargetValueMode) || !CheckSyncMode(mode)) return 0;
  if (m_pExposureController == nullptr) return 1;
  return m_pExposureController->GetAutoAETargetValueMode(autoMode) != 0 ? 1 : PartFailed(m_pExposureController.get());
}

int CCameraZQCIF3::SetEXPTargetValue(int mode, uint32_t target) {
  if (!CheckFuncEnable(kFuncSetEXPTargetValue) || !CheckSyncMode(mode)) return 0;
  if (m_pExposureController == nullptr) return 1;
  // The automatic target decides while it is on (or cannot be asked).
  int autoMode = 1;
  if (m_pExposureController->GetAutoAETargetValueMode(&autoMode) == 0 || autoMode != 0) return 1;
  return m_pExposureController->SetTargetValue(mode, target) != 0 ? 1 : PartFailed(m_pExposureController.get());
}

int CCameraZQCIF3::SetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gained) {
  if (!CheckFuncEnable(kFuncSetEXPGainedExposureMode) || !CheckSyncMode(mode)) return 0;
  if (m_pExposureController == nullptr) return 1;
  // The call mode is checked, but the controller is always called with 1.
  return m_pExposureController->SetGainedExposureMode(1, gained) != 0 ? 1 : PartFailed(m_pExposureController.get());
}

int CCameraZQCIF3::GetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) {
  if (!CheckFuncEnable(kFuncGetEXPGainedExposureMode) || !CheckSyncMode(mode)) return 0;
  if (m_pExposureController == nullptr) return 1;
  return m_pExposureController->GetGainedExposureMode(1, gained) != 0 ? 1 : PartFailed(m_pExposureController.get());
}

int CCameraZQCIF3::SetExposureRotation(int mode, uint32_t count, tagCAM_ROTATE_RATIONALS* shutters) {
  if (!CheckFuncEnable(zq::cif3::kFuncExposureRotation) || !CheckSyncMode(mode)) return 0;
  if (count < 1 || count > kRotationMax) return SetError(kCAM_EXP_INVALID_ROTATION_COUNT), 0;
  // shutters may be null only for a count of 1; then only the count is set. Otherwise the shutter
  // speeds are written before the count, and a refused speed write leaves the count unchanged.
  if (shutters == nullptr && count >= 2) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pExposureController == nullptr) return 1;
  if (shutters != nullptr &&
      m_pExposureController->SetManualShutterSpeed2(mode, shutters, static_cast<int32_t>(count)) == 0) {
    return PartFailed(m_pExposureController.get());
  }
  return m_pExposureController->SetRotationCount(mode, count) != 0 ? 1 : PartFailed(m_pExposureController.get());
}

int CCameraZQCIF3::GetExposureRotation(int mode, uint32_t* count, tagCAM_ROTATE_RATIONALS* shutters) {
  if (!CheckFuncEnable(zq::cif3::kFuncExposureRotation) || !CheckSyncMode(mode)) return 0;
  if (m_pExposureController == nullptr) return 1;
  // count and shutters go to the controller unchecked. A failure in either read reports the
  // controller's error.
  if (m_pExposureController->GetRotationCount(mode, count) == 0 ||
      m_pExposureController->GetManualShutterSpeed2(mode, shutters) == 0) {
    return PartFailed(m_pExposureController.get());
  }
  return 1;
}

// --- Extended image processor -------------------------------------------------------------------

int CCameraZQCIF3::SetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE antiHalation, int32_t level,
                                       int32_t saturation, int32_t strength) {
  if (!CheckFuncEnable(kFuncSetAntiHalationMode)) return 0;
  // Refused with kCAM_NOT_SUPPORTED when InitCamera found no extended processor, even if the
  // processor part exists.
  if (m_extendImageProcessor == 0) return SetError(kCAM_NOT_SUPPORTED), 0;
  if (m_pImageProcessor == nullptr) return 1;
  CameraLock lock = LockMutex(m_lvMutex.get());
  int halation = 0;
  GetNoiseReductionFlags(&halation, nullptr);
  // Live view pauses only when halation switches between off and on. For example, halation
  // currently 0 with antiHalation 1 pauses; 1 with 1 does not.
  const bool pause = (antiHalation == 1 ? 1 : 0) != halation;
  if (pause) PauseLVMovie();
  int result = m_pImageProcessor->SetAntiHalationMode(mode, antiHalation, level, saturation, strength) != 0
                   ? 1
                   : ImageProcessorFailed();
  // After a pause, the line mode is updated and live view restarted even if the processor refused.
  // A line-mode failure turns the result into 0.
  if (pause) {
    if (UpdateROILineMode() == 0) result = 0;
    RestartLVMovie();
  }
  return result;
}

int CCameraZQCIF3::GetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE* antiHalation, int32_t* level,
                                       int32_t* saturation, int32_t* strength, CAM_IP_NOISE_SUPPRESSION_INFO* info) {
  if (!CheckFuncEnable(kFuncGetAntiHalationMode)) return 0;
  if (m_extendImageProcessor == 0) return SetError(kCAM_NOT_SUPPORTED), 0;
  if (m_pImageProcessor == nullptr) return 1;
  if (m_pImageProcessor->GetAntiHalationMode(mode, antiHalation, level, saturation, strength) == 0) {
    return ImageProcessorFailed();
  }
  if (info != nullptr) {
    int32_t iso = 0;
    // Without an exposure controller, ISO stays 0. The head data block goes with its word count,
    // or 0 when absent.
    if (m_pExposureController != nullptr && m_pExposureController->GetIso(1, &iso) == 0) {
      return PartFailed(m_pExposureController.get());
    }
    if (m_pImageProcessor->GetAntiHalationMode2(mode, info, m_headDataBlock.get(),
                                                m_headDataBlock != nullptr ? kHeadDataWords : 0, iso) == 0) {
      return ImageProcessorFailed();
    }
  }
  return 1;
}

int CCameraZQCIF3::SetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE nrMode) {
  if (!CheckFuncEnable(kFuncSetDevNoiseReductionMode)) return 0;
  if (m_extendImageProcessor == 0) return SetError(kCAM_NOT_SUPPORTED), 0;
  if (m_pImageProcessor == nullptr) return 1;
  CameraLock lock = LockMutex(m_lvMutex.get());
  int halation = 0;
  int noiseReduction = 0;
  GetNoiseReductionFlags(&halation, &noiseReduction);
  // The ROI's line mode changes only when neither step stays on.
  const bool pause =
      (nrMode != 0 && halation == 0 && noiseReduction == 0) || (nrMode == 0 && noiseReduction != 0 && halation == 0);
  if (pause) PauseLVMovie();
  int result = m_pImageProcessor->SetDevNoiseReductionMode(mode, nrMode) != 0 ? 1 : ImageProcessorFailed();
  if (pause) {
    if (UpdateROILineMode() == 0) result = 0;
    RestartLVMovie();
  }
  return result;
}

int CCameraZQCIF3::GetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE* nrMode) {
  if (!CheckFuncEnable(kFuncGetDevNoiseReductionMode)) return 0;
  if (m_extendImageProcessor == 0) return SetError(kCAM_NOT_SUPPORTED), 0;
  if (m_pImageProcessor == nullptr) return 1;
  return m_pImageProcessor->GetDevNoiseReductionMode(mode, nrMode) != 0 ? 1 : ImageProcessorFailed();
}

int CCameraZQCIF3::SetIPPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE defects) {
  if (!CheckFuncEnable(kFuncSetIPPixelDefectsMode) || !CheckSyncMode(mode)) return 0;
  // Unlike halation and noise reduction, this needs no extended processor and also checks the call
  // mode.
  if (m_pImageProcessor == nullptr) return 1;
  return m_pImageProcessor->SetPixelDefectsMode(mode, defects) != 0 ? 1 : ImageProcessorFailed();
}

int CCameraZQCIF3::GetIPPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE* defects) {
  if (!CheckFuncEnable(kFuncGetIPPixelDefectsMode) || !CheckSyncMode(mode)) return 0;
  if (m_pImageProcessor == nullptr) return 1;
  return m_pImageProcessor->GetPixelDefectsMode(mode, defects) != 0 ? 1 : ImageProcessorFailed();
}

int CCameraZQCIF3::Set8ColorAdjustmentMode(int mode, tagCAM_IP_8COLOR_ADJUSTMENT_MODE adjustment, uint16_t red,
                                           uint16_t green, uint16_t blue, uint32_t angleRange) {
  if (!CheckFuncEnable(kFuncSet8ColorAdjustmentMode)) return 0;
  if (m_pImageProcessor == nullptr) return 1;
  // The live-view mutex is held for the change, but live view is not paused.
  CameraLock lock = LockMutex(m_lvMutex.get());
  return m_pImageProcessor->Set8ColorAdjustmentMode(mode, adjustment, red, green, blue, angleRange) != 0
             ? 1
             : ImageProcessorFailed();
}

int CCameraZQCIF3::SetIP3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) {
  if (!CheckFuncEnable(kFuncSetIP3x4Matrix)) return 0;
  if (m_pImageProcessor == nullptr) return 1;
  return m_pImageProcessor->Set3x4Matrix(mode, matrix) != 0 ? 1 : ImageProcessorFailed();
}

int CCameraZQCIF3::GetIP3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) {
  if (!CheckFuncEnable(kFuncGetIP3x4Matrix)) return 0;
  if (m_pImageProcessor == nullptr) return 1;
  return m_pImageProcessor->Get3x4Matrix(mode, matrix) != 0 ? 1 : ImageProcessorFailed();
}

int CCameraZQCIF3::IsAntiHalationAvailable(int mode, int* available) {
  if (!CheckFuncEnable(kFuncIsAntiHalationAvailable) || !CheckSyncMode(mode)) return 0;
  if (available == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *available = m_extendImageProcessor;
  return 1;
}

int CCameraZQCIF3::IsDevNoiseReductionAvailable(int mode, int* available) {
  if (!CheckFuncEnable(kFuncIsDevNoiseReductionAvailable) || !CheckSyncMode(mode)) return 0;
  if (available == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *available = m_extendImageProcessor;
  return 1;
}

int CCameraZQCIF3::GetWDRState(int mode, int* state) {
  if (!CheckFuncEnable(kFuncGetWDRState) || !CheckSyncMode(mode)) return 0;
  int fitted = 0;
  // Queries the board afresh rather than using the cached flag. When an extended processor is
  // fitted, state receives the nonzero fitted value; otherwise an error is raised.
  if (IsExtendImageProcessor(&fitted) == 0) return 0;
  if (fitted == 0) return SetError(kCAM_IFCARD_UNCONNETED_EDIP), 0;
  if (state != nullptr) *state = fitted;
  return 1;
}

int CCameraZQCIF3::SetBleachCorrectionMode(int mode, tagCAM_IP_BLEACH_CORRECTION_MODE bleach) {
  if (!CheckFuncEnable(kFuncSetBleachCorrectionMode) || !CheckSyncMode(mode)) return 0;
  // Only 0 and 1 are accepted. The mode is cached with no board or part call.
  if (bleach != 0 && bleach != 1) return SetError(kCAM_IP_INVALID_BLEACH_CORRECTION_MODE), 0;
  m_bleachMode = bleach;
  return 1;
}

int CCameraZQCIF3::GetBleachCorrectionMode(int mode, tagCAM_IP_BLEACH_CORRECTION_MODE* bleach) {
  if (!CheckFuncEnable(kFuncGetBleachCorrectionMode) || !CheckSyncMode(mode)) return 0;
  if (bleach == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *bleach = static_cast<tagCAM_IP_BLEACH_CORRECTION_MODE>(m_bleachMode);
  return 1;
}

int CCameraZQCIF3::ApplyShadingCorrectionData(int mode, void*, void*) {
  // Performs only the function-id and call-mode checks; both data pointers are ignored.
  return CheckFuncEnable(kFuncApplyShadingCorrectionData) && CheckSyncMode(mode) ? 1 : 0;
}

int CCameraZQCIF3::GetImageInformation2(int mode, void* header, void* footer) {
  if (!CheckFuncEnable(kFuncGetImageInformation2) || !CheckSyncMode(mode)) return 0;
  if (header == nullptr || footer == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  // When the image information object could not be allocated, 0 is returned without an error.
  if (m_imageInfo2 == nullptr) return 0;
  // The copy runs with the live-view mutex held, the same mutex the live-view changes in this file
  // take.
  CameraLock lock = LockMutex(m_lvMutex.get());
  return m_imageInfo2->GetHeaderAndFooter(header, kImageInformation2Bytes, footer, kImageInformation2Bytes);
}

int CCameraZQCIF3::SetAFEData(int, uint16_t address, uint32_t value) {
  // The mode is ignored. The address goes to index 0, then the value as two words, low first, to
  // index 1. For example, 0x00012345 becomes {0x2345, 0x0001}. An address failure stops before the
  // value is sent.
  if (m_pBoard == nullptr) return SetError(kCAM_API_INVALID_OBJECT), 0;
  uint16_t first = address;
  tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_AFE_DATA, &first, 2, 0);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  uint16_t words[2] = {static_cast<uint16_t>(value & 0xFFFF), static_cast<uint16_t>(value >> 16)};
  result = m_pBoard->SetCameraParam(E_PRMID_AFE_DATA, words, 4, 1);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// --- Orientation and contrast -------------------------------------------------------------------

int CCameraZQCIF3::SetIPOrientation(int mode, tagCAM_IP_ORIENTATION orientation, int32_t mount) {
  if (!CheckFuncEnable(kFuncSetIPOrientation)) return 0;
  if (m_pImageProcessor == nullptr) return 1;
  // The processor changes first, then the trimming region is renewed. When the live-view ROI is
  // off, the work ends there.
  if (m_pImageProcessor->SetOrientation(mode, orientation, mount) == 0) return ImageProcessorFailed();
  if (RenewSIATrimmingRegion() == 0) return 0;
  if (IsLVROIEnabled() == 0) return 1;
  // The paused block's result is not checked, and the call returns 1.
  WithLVPaused([&]() {
    tagCAM_RECTANGLE_EX region{};
    if (m_roiController->GetROI(1, &region, nullptr) != 0) {
      // The ROI is re-applied with the line mode for the current binning.
      m_roiController->SetROI(1, &region, ROILineMode(m_lvBinning));
    }
    // Each part converts its region anew for the new orientation.
    const auto renew = [&region](auto* part) {
      // The same region variable is reused, and each part overwrites it through GetRegion before
      // SetRegion. A part whose GetRegion fails is skipped.
      if (part != nullptr && part->GetRegion(1, &region) != 0) part->SetRegion(1, &region);
    };
    renew(m_pExposureController.get());
    renew(m_pWhiteBalancer.get());
    renew(m_pBlackBalancer.get());
    renew(m_pFocusIndicator.get());
    return 1;
  });
  return 1;
}

int CCameraZQCIF3::SetIPContrastMode(int mode, tagCAM_IP_CONTRAST_MODE contrast) {
  if (!CheckFuncEnable(kFuncSetIPContrastMode)) return 0;
  if (m_pImageProcessor == nullptr) return 1;
  // Inside the pause, the processor changes first, and its refusal ends the block. The exposure
  // controller's result is not checked. The LUT mode is then recomputed from the hardware flag,
  // the binning and the current exposure mode.
  return WithLVPaused([&]() {
    if (m_pImageProcessor->SetContrastMode(mode, contrast) == 0) return ImageProcessorFailed();
    if (m_pExposureController != nullptr) m_pExposureController->SetContrastMode(contrast);
    tagCAM_EXP_MODE expMode{};
    if (GetEXPMode(1, &expMode) == 0) return 0;
    return ChangeIPLUTMode(GetIPLUTModeForLV(m_hardwareFlag, m_lvBinning, expMode), 0);
  });
}

// --- Regions in live-view-ROI coordinates -------------------------------------------------------

namespace {

// The base's setter on the sensor region converted from the ROI's coordinates (error on refusal).
template <typename Setter>
int SetRegionFromROI(CCameraZQCIF3& camera, const tagCAM_RECTANGLE_EX* region, int32_t error, Setter set) {
  // The region is converted from live-view-ROI coordinates to sensor coordinates. If the
  // conversion fails, the caller's specific invalid-region error is set and the base setter never
  // runs.
  tagCAM_RECTANGLE_EX sensor{};
  if (camera.ConvertRegionFromROI(&sensor, region) == 0) return camera.SetError(error), 0;
  return set(&sensor);
}

}  // namespace

int CCameraZQCIF3::SetEXPAeRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  return SetRegionFromROI(*this, region, kCAM_AE_INVALID_REGION,
                          [&](tagCAM_RECTANGLE_EX* r) { return CCameraZQ::SetEXPAeRegion(mode, r); });
}

int CCameraZQCIF3::GetEXPAeRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  // Unlike the FCS, WB and BB getters, a null region goes to the base here. When region is not
  // null, it is copied first, because the conversion writes back into the same rectangle.
  if (CCameraZQ::GetEXPAeRegion(mode, region) == 0) return 0;
  if (region != nullptr) {
    const tagCAM_RECTANGLE_EX sensor = *region;
    ConvertRegionToROI(region, &sensor);
  }
  return 1;
}

int CCameraZQCIF3::SetFCSRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  return SetRegionFromROI(*this, region, kCAM_FCS_INVALID_REGION,
                          [&](tagCAM_RECTANGLE_EX* r) { return CCameraZQ::SetFCSRegion(mode, r); });
}

int CCameraZQCIF3::GetFCSRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  // A null region returns 0 without setting an error, and the base getter is not called.
  if (region == nullptr || CCameraZQ::GetFCSRegion(mode, region) == 0) return 0;
  const tagCAM_RECTANGLE_EX sensor = *region;
  ConvertRegionToROI(region, &sensor);
  return 1;
}

int CCameraZQCIF3::SetWBRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  return SetRegionFromROI(*this, region, kCAM_WB_INVALID_REGION,
                          [&](tagCAM_RECTANGLE_EX* r) { return CCameraZQ::SetWBRegion(mode, r); });
}

int CCameraZQCIF3::GetWBRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  // Same pattern as GetFCSRegion: the sensor rectangle is copied, then converted back into ROI
  // coordinates in place.
  if (region == nullptr || CCameraZQ::GetWBRegion(mode, region) == 0) return 0;
  const tagCAM_RECTANGLE_EX sensor = *region;
  ConvertRegionToROI(region, &sensor);
  return 1;
}

int CCameraZQCIF3::SetBBRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  return SetRegionFromROI(*this, region, kCAM_BB_INVALID_REGION,
                          [&](tagCAM_RECTANGLE_EX* r) { return CCameraZQ::SetBBRegion(mode, r); });
}

int CCameraZQCIF3::GetBBRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  // Same as the WB getter: a null region fails without an error, and a base refusal passes
  // through.
  if (region == nullptr || CCameraZQ::GetBBRegion(mode, region) == 0) return 0;
  const tagCAM_RECTANGLE_EX sensor = *region;
  ConvertRegionToROI(region, &sensor);
  return 1;
}
