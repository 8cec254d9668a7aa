// CCameraZQ20Sub: the thin forwarding methods of a sensor channel. Each hands one camera
// operation to one of the channel's parts (call mode 1, or the caller's for the few that take
// it) and, when the part refuses, keeps the part's error pair as the channel's. A channel without
// the part answers FALSE and keeps its pair. Also the exposure adjustment mode and the shutter
// speed in effect, the exposure rotation and the halation reading with its noise-suppression
// record, which need more than one part call.
//
// Threads: the camera's caller thread (the still development reads some getters on the board
// event thread under the still-image mutex); no lock of its own.
#include "cif3/CameraZQ20Sub.h"

#include "parts/BlackBalancer.h"
#include "parts/ExposureControllerZQ20.h"
#include "parts/FocusIndicator.h"
#include "parts/ImageProcessorZQ20.h"
#include "parts/WhiteBalancer.h"

namespace {

constexpr int kPartCallMode = 1;
constexpr uint32_t kRotationCountMax = 10;

// The forwarding method's body: FALSE without the part, the part's pair kept on its refusal.
template <typename Part, typename Call>
int ForwardToPart(CCameraZQ20Sub& channel, Part* part, Call call) {
  if (part == nullptr) return 0;
  const int result = call(*part);
  if (result == 0) {
    tagCAM_ERROR error = kCAM_API_INTERNAL_ERROR;
    tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
    part->GetDetailError(&error, &detail);
    channel.SetErrors(error, detail);
  }
  return result;
}

}  // namespace

// --- Exposure and automatic exposure ------------------------------------------------------------

int CCameraZQ20Sub::SetEXPAdjustment(int32_t adjustment) {
  // Like every forwarder below, the lambda captures by reference and runs at once inside
  // ForwardToPart, so the arguments and output pointers reach the part exactly as given; this
  // channel checks none of them for null or range.
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.SetAdjustment(kPartCallMode, adjustment); });
}
// The part writes the output; on a refusal nothing here clears or restores what the caller's
// variable holds.
int CCameraZQ20Sub::GetEXPAdjustment(int32_t* adjustment) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.GetAdjustment(kPartCallMode, adjustment); });
}
// The region is handed over as given, so any check of the rectangle against the sensor is the
// part's own.
int CCameraZQ20Sub::SetEXPAeRegion(const tagCAM_RECTANGLE_EX* region) {
  return ForwardToPart(*this, m_exposureController.get(), [&](auto& p) { return p.SetRegion(kPartCallMode, region); });
}
int CCameraZQ20Sub::GetEXPAeRegion(tagCAM_RECTANGLE_EX* region) {
  return ForwardToPart(*this, m_exposureController.get(), [&](auto& p) { return p.GetRegion(kPartCallMode, region); });
}
// Takes the caller's mode instead of kPartCallMode and folds any nonzero result to 1, so a part
// value of 2 returns 1 while the getters pass the part's value unchanged.
int CCameraZQ20Sub::SetEXPMode(int mode, tagCAM_EXP_MODE expMode) {
  const int result =
      ForwardToPart(*this, m_exposureController.get(), [&](auto& p) { return p.SetMode(mode, expMode); });
  return result != 0 ? 1 : 0;
}
int CCameraZQ20Sub::GetEXPMode(tagCAM_EXP_MODE* expMode) {
  return ForwardToPart(*this, m_exposureController.get(), [&](auto& p) { return p.GetMode(kPartCallMode, expMode); });
}
// The lock state goes to the part as given; on a refusal the part's pair becomes the channel's, as
// with every call routed through ForwardToPart.
int CCameraZQ20Sub::SetEXPAeLock(tagCAM_AE_LOCK_STATE lock) {
  return ForwardToPart(*this, m_exposureController.get(), [&](auto& p) { return p.SetLock(kPartCallMode, lock); });
}
int CCameraZQ20Sub::GetEXPAeLock(tagCAM_AE_LOCK_STATE* lock) {
  return ForwardToPart(*this, m_exposureController.get(), [&](auto& p) { return p.GetLock(kPartCallMode, lock); });
}
int CCameraZQ20Sub::GetEXPTargetValue(uint32_t* target) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.GetTargetValue(kPartCallMode, target); });
}
int CCameraZQ20Sub::GetEXPExposedStatus(tagCAM_AE_STATUS* status) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.GetExposedStatus(kPartCallMode, status); });
}
// Carries nothing but the call mode, so its only outcome here is the part's own result and, on a
// refusal, its error pair.
int CCameraZQ20Sub::StopExpOneTime() {
  return ForwardToPart(*this, m_exposureController.get(), [&](auto& p) { return p.StopOneTime(kPartCallMode); });
}
// The AE and manual shutter setters are separate part calls, so setting one here does not write
// the other.
int CCameraZQ20Sub::SetEXPAeShutterSpeed(tagCAM_RATIONAL* speed) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.SetAeShutterSpeed(kPartCallMode, speed); });
}
int CCameraZQ20Sub::GetEXPAeShutterSpeed(tagCAM_RATIONAL* speed) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.GetAeShutterSpeed(kPartCallMode, speed); });
}
int CCameraZQ20Sub::SetEXPManualShutterSpeed(tagCAM_RATIONAL* speed) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.SetManualShutterSpeed(kPartCallMode, speed); });
}
int CCameraZQ20Sub::GetEXPManualShutterSpeed(tagCAM_RATIONAL* speed) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.GetManualShutterSpeed(kPartCallMode, speed); });
}
// The ISO goes to the part as a plain integer with no range check in this channel.
int CCameraZQ20Sub::SetEXPIso(int32_t iso) {
  return ForwardToPart(*this, m_exposureController.get(), [&](auto& p) { return p.SetIso(kPartCallMode, iso); });
}
int CCameraZQ20Sub::GetEXPIso(int32_t* iso) {
  return ForwardToPart(*this, m_exposureController.get(), [&](auto& p) { return p.GetIso(kPartCallMode, iso); });
}
// Count and timeout travel together in one part call, in that order.
int CCameraZQ20Sub::SetEXPOneTimeAEConditions(int32_t count, int32_t timeout) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.SetOneTimeAEConditions(kPartCallMode, count, timeout); });
}
int CCameraZQ20Sub::GetEXPOneTimeAEConditions(int32_t* count, int32_t* timeout) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.GetOneTimeAEConditions(kPartCallMode, count, timeout); });
}
int CCameraZQ20Sub::GetEXPAeValue(uint32_t* value) {
  return ForwardToPart(*this, m_exposureController.get(), [&](auto& p) { return p.GetAeValue(kPartCallMode, value); });
}
int CCameraZQ20Sub::AveEXPAePixels(tagCAM_AREA_AVE_EX* average) {
  return ForwardToPart(*this, m_exposureController.get(), [&](auto& p) { return p.AvePixels(kPartCallMode, average); });
}
// ISO and gain go in one part call, so the part receives both values together.
int CCameraZQ20Sub::SetEXPIsoGain(int32_t iso, int32_t gain) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.SetIsoGain(kPartCallMode, iso, gain); });
}
int CCameraZQ20Sub::GetEXPIsoGain(int32_t* iso, int32_t* gain) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.GetIsoGain(kPartCallMode, iso, gain); });
}
int CCameraZQ20Sub::SetEXPGainedExposureMode(tagCAM_EXP_GAINED_EXPOSURE_MODE mode) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.SetGainedExposureMode(kPartCallMode, mode); });
}
int CCameraZQ20Sub::GetEXPGainedExposureMode(tagCAM_EXP_GAINED_EXPOSURE_MODE* mode) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.GetGainedExposureMode(kPartCallMode, mode); });
}
int CCameraZQ20Sub::SetEXPRealExposureLimit(tagCAM_RATIONAL* limit) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.SetRealExposureLimit(kPartCallMode, limit); });
}
int CCameraZQ20Sub::GetEXPRealExposureLimit(tagCAM_RATIONAL* limit) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.GetRealExposureLimit(kPartCallMode, limit); });
}
int CCameraZQ20Sub::SetEXPAeHistRegion(const tagCAM_RECTANGLE_EX* region) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.SetHistRegion(kPartCallMode, region); });
}
int CCameraZQ20Sub::GetEXPAeHistRegion(tagCAM_RECTANGLE_EX* region) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.GetHistRegion(kPartCallMode, region); });
}
// The three coefficients are passed in the order given, each as a double, with no check here.
int CCameraZQ20Sub::SetEXPAeHistCoef(double coefficient1, double coefficient2, double coefficient3) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.SetHistCoef(kPartCallMode, coefficient1, coefficient2, coefficient3); });
}
int CCameraZQ20Sub::GetEXPAeHistCoef(double* coefficient1, double* coefficient2, double* coefficient3) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.GetHistCoef(kPartCallMode, coefficient1, coefficient2, coefficient3); });
}
// The mode and both parameters go straight to the part in one call.
int CCameraZQ20Sub::SetEXPSFL2Param(tagCAM_AE_SFL2_MODE mode, double parameter1, double parameter2) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.SetSFL2Param(kPartCallMode, mode, parameter1, parameter2); });
}
// This part call takes no call mode, only the flag.
int CCameraZQ20Sub::SetAutoAETargetValueMode(int autoMode) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.SetAutoAETargetValueMode(autoMode); });
}
int CCameraZQ20Sub::GetAutoAETargetValueMode(int* autoMode) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.GetAutoAETargetValueMode(autoMode); });
}
// The callback and its user data pointer are passed on as given; nothing here calls or keeps them.
int CCameraZQ20Sub::RegisterEXPAeEvaluateFunction(CAM_AE_EVALUATE_FUNC function, void* userData) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.RegisterEvaluateFunction(kPartCallMode, function, userData); });
}

// Validates the count, writes the optional shutter list, then writes the count, folding the final
// result to 1 or 0.
int CCameraZQ20Sub::SetExposureRotation(uint32_t count, tagCAM_ROTATE_RATIONALS* shutters) {
  // The missing part is tested before the count, so a channel without the controller answers FALSE
  // with no range error, even for count 0.
  if (m_exposureController == nullptr) return 0;
  // Accepts counts 1 to kRotationCountMax: 0 and 11 both record the invalid-rotation-count error,
  // and the comma operator then returns 0.
  if (count < 1 || count > kRotationCountMax) return SetError(kCAM_EXP_INVALID_ROTATION_COUNT), 0;
  if (shutters != nullptr) {
    const int set = ForwardToPart(*this, m_exposureController.get(), [&](auto& p) {
      // The list is written before the count, with the count passed as its length; a refusal here
      // returns before the rotation count is touched.
      return p.SetManualShutterSpeed2(kPartCallMode, shutters, static_cast<int32_t>(count));
    });
    if (set == 0) return 0;
  } else if (count > 1) {
    return SetError(kCAM_API_INVALID_PARAM), 0;
  }
  // The count is written last, after any shutter list has been accepted.
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) { return p.SetRotationCount(kPartCallMode, count); }) != 0
             ? 1
             : 0;
}

// The count is read first; if that read fails, && skips the shutter read, and a failure of either
// makes ForwardToPart keep the part's pair.
int CCameraZQ20Sub::GetExposureRotation(uint32_t* count, tagCAM_ROTATE_RATIONALS* shutters) {
  return ForwardToPart(*this, m_exposureController.get(),
                       [&](auto& p) {
                         return p.GetRotationCount(kPartCallMode, count) != 0 &&
                                        p.GetManualShutterSpeed2(kPartCallMode, shutters) != 0
                                    ? 1
                                    : 0;
                       }) != 0
             ? 1
             : 0;
}

// --- Exposure state the camera's own steps need -------------------------------------------------

int CCameraZQ20Sub::SetEXPAdjustmentMode(int32_t mode, int keep) {
  // The plain int is cast straight to the part's enum with no range check here, and keep is passed
  // on unchanged.
  const int result = ForwardToPart(*this, m_exposureController.get(), [&](auto& p) {
    return p.SetAdjustmentMode(static_cast<tagE_EXP_ADJUSTMENT_MODE>(mode), keep);
  });
  // The camera chose the mode itself: a refusal as an invalid argument is an internal fault.
  if (result == 0 && m_error == kCAM_API_INVALID_PARAM) m_error = kCAM_API_INTERNAL_ERROR;
  // Returns the part's value unchanged; only the error, not the result, is rewritten above.
  return result;
}

int CCameraZQ20Sub::GetEXPAdjustmentMode(int32_t* mode) {
  // A null output is refused before the part is looked at, so even a channel without the
  // controller records an invalid argument in this case.
  if (mode == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  // Read into a local so the caller's variable is written only on success, leaving *mode as it was
  // after a refusal.
  tagE_EXP_ADJUSTMENT_MODE current{};
  const int result =
      ForwardToPart(*this, m_exposureController.get(), [&](auto& p) { return p.GetAdjustmentMode(&current); });
  if (result != 0) *mode = current;
  return result;
}

// This part call takes no call mode, unlike the AE and manual shutter getters above.
int CCameraZQ20Sub::GetEXPShutterSpeed(tagCAM_RATIONAL* speed) {
  return ForwardToPart(*this, m_exposureController.get(), [&](auto& p) { return p.GetShutterSpeed(speed); });
}

// --- White balance, black balance, focus --------------------------------------------------------

int CCameraZQ20Sub::CalibrateWBBalance(int mode) {
  // Passes the caller's mode rather than kPartCallMode; the black-balance calibration below does
  // the same.
  return ForwardToPart(*this, m_whiteBalancer.get(), [&](auto& p) { return p.CalibrateBalance(mode); });
}
int CCameraZQ20Sub::SetWBMode(tagCAM_WB_MODE mode) {
  return ForwardToPart(*this, m_whiteBalancer.get(), [&](auto& p) { return p.SetMode(kPartCallMode, mode); });
}
int CCameraZQ20Sub::GetWBMode(tagCAM_WB_MODE* mode) {
  return ForwardToPart(*this, m_whiteBalancer.get(), [&](auto& p) { return p.GetMode(kPartCallMode, mode); });
}
int CCameraZQ20Sub::SetWBRegion(const tagCAM_RECTANGLE_EX* region) {
  return ForwardToPart(*this, m_whiteBalancer.get(), [&](auto& p) { return p.SetRegion(kPartCallMode, region); });
}
int CCameraZQ20Sub::GetWBRegion(tagCAM_RECTANGLE_EX* region) {
  return ForwardToPart(*this, m_whiteBalancer.get(), [&](auto& p) { return p.GetRegion(kPartCallMode, region); });
}
// The three gains are passed in red, green, blue order, as doubles with no check here.
int CCameraZQ20Sub::SetWBRGBGain(double red, double green, double blue) {
  return ForwardToPart(*this, m_whiteBalancer.get(),
                       [&](auto& p) { return p.SetRGBGain(kPartCallMode, red, green, blue); });
}
int CCameraZQ20Sub::GetWBRGBGain(double* red, double* green, double* blue) {
  return ForwardToPart(*this, m_whiteBalancer.get(),
                       [&](auto& p) { return p.GetRGBGain(kPartCallMode, red, green, blue); });
}
int CCameraZQ20Sub::AveWBPixels(tagCAM_AREA_AVE_EX* average) {
  return ForwardToPart(*this, m_whiteBalancer.get(), [&](auto& p) { return p.AvePixels(kPartCallMode, average); });
}
int CCameraZQ20Sub::CalibrateBBBalance(int mode) {
  return ForwardToPart(*this, m_blackBalancer.get(), [&](auto& p) { return p.CalibrateBalance(mode); });
}
int CCameraZQ20Sub::SetBBMode(tagCAM_BB_MODE mode) {
  return ForwardToPart(*this, m_blackBalancer.get(), [&](auto& p) { return p.SetMode(kPartCallMode, mode); });
}
int CCameraZQ20Sub::GetBBMode(tagCAM_BB_MODE* mode) {
  return ForwardToPart(*this, m_blackBalancer.get(), [&](auto& p) { return p.GetMode(kPartCallMode, mode); });
}
int CCameraZQ20Sub::SetBBRegion(const tagCAM_RECTANGLE_EX* region) {
  return ForwardToPart(*this, m_blackBalancer.get(), [&](auto& p) { return p.SetRegion(kPartCallMode, region); });
}
int CCameraZQ20Sub::GetBBRegion(tagCAM_RECTANGLE_EX* region) {
  return ForwardToPart(*this, m_blackBalancer.get(), [&](auto& p) { return p.GetRegion(kPartCallMode, region); });
}
// Offsets are signed 16-bit values, so they can be negative; they are passed on unchanged.
int CCameraZQ20Sub::SetBBRGBOffset(int16_t red, int16_t green, int16_t blue) {
  return ForwardToPart(*this, m_blackBalancer.get(),
                       [&](auto& p) { return p.SetRGBOffset(kPartCallMode, red, green, blue); });
}
int CCameraZQ20Sub::GetBBRGBOffset(int16_t* red, int16_t* green, int16_t* blue) {
  return ForwardToPart(*this, m_blackBalancer.get(),
                       [&](auto& p) { return p.GetRGBOffset(kPartCallMode, red, green, blue); });
}
int CCameraZQ20Sub::AveBBPixels(tagCAM_AREA_AVE_EX* average) {
  return ForwardToPart(*this, m_blackBalancer.get(), [&](auto& p) { return p.AvePixels(kPartCallMode, average); });
}
// The two indicator readers differ only in the type of the real value and its maximum: int32_t
// here, uint32_t in the 32 variant.
int CCameraZQ20Sub::GetFCSIndicatorValue(int32_t* value, int32_t* maximum, int32_t* realValue, int32_t* realMaximum) {
  return ForwardToPart(*this, m_focusIndicator.get(), [&](auto& p) {
    return p.GetIndicatorValue(kPartCallMode, value, maximum, realValue, realMaximum);
  });
}
int CCameraZQ20Sub::GetFCSIndicator32Value(int32_t* value, int32_t* maximum, uint32_t* realValue,
                                           uint32_t* realMaximum) {
  return ForwardToPart(*this, m_focusIndicator.get(), [&](auto& p) {
    return p.GetIndicator32Value(kPartCallMode, value, maximum, realValue, realMaximum);
  });
}
int CCameraZQ20Sub::SetFCSRegion(const tagCAM_RECTANGLE_EX* region) {
  return ForwardToPart(*this, m_focusIndicator.get(), [&](auto& p) { return p.SetRegion(kPartCallMode, region); });
}
int CCameraZQ20Sub::GetFCSRegion(tagCAM_RECTANGLE_EX* region) {
  return ForwardToPart(*this, m_focusIndicator.get(), [&](auto& p) { return p.GetRegion(kPartCallMode, region); });
}
// Reset, start and stop pass the caller's mode, not kPartCallMode.
int CCameraZQ20Sub::ResetFCS(int mode) {
  return ForwardToPart(*this, m_focusIndicator.get(), [&](auto& p) { return p.Reset(mode); });
}
int CCameraZQ20Sub::StartFCS(int mode) {
  return ForwardToPart(*this, m_focusIndicator.get(), [&](auto& p) { return p.Start(mode); });
}
int CCameraZQ20Sub::StopFCS(int mode) {
  return ForwardToPart(*this, m_focusIndicator.get(), [&](auto& p) { return p.Stop(mode); });
}
int CCameraZQ20Sub::AveFCSPixels(tagCAM_AREA_AVE_EX* average) {
  return ForwardToPart(*this, m_focusIndicator.get(), [&](auto& p) { return p.AvePixels(kPartCallMode, average); });
}

// --- Image processing ---------------------------------------------------------------------------

int CCameraZQ20Sub::GetIPOrientation(tagCAM_IP_ORIENTATION* orientation, int32_t* flag) {
  return ForwardToPart(*this, m_imageProcessor.get(),
                       [&](auto& p) { return p.GetOrientation(kPartCallMode, orientation, flag); });
}
int CCameraZQ20Sub::SetIPSharpness(tagCAM_IP_SHARPNESS sharpness) {
  return ForwardToPart(*this, m_imageProcessor.get(),
                       [&](auto& p) { return p.SetSharpness(kPartCallMode, sharpness); });
}
int CCameraZQ20Sub::GetIPSharpness(tagCAM_IP_SHARPNESS* sharpness) {
  return ForwardToPart(*this, m_imageProcessor.get(),
                       [&](auto& p) { return p.GetSharpness(kPartCallMode, sharpness); });
}
int CCameraZQ20Sub::SetIPLuminanceLevel(const tagCAM_IP_LEVEL_ADJUST_EX* level) {
  return ForwardToPart(*this, m_imageProcessor.get(),
                       [&](auto& p) { return p.SetLuminanceLevel(kPartCallMode, level); });
}
int CCameraZQ20Sub::GetIPLuminanceLevel(tagCAM_IP_LEVEL_ADJUST_EX* level) {
  return ForwardToPart(*this, m_imageProcessor.get(),
                       [&](auto& p) { return p.GetLuminanceLevel(kPartCallMode, level); });
}
int CCameraZQ20Sub::GetIPContrastMode(tagCAM_IP_CONTRAST_MODE* mode) {
  return ForwardToPart(*this, m_imageProcessor.get(), [&](auto& p) { return p.GetContrastMode(kPartCallMode, mode); });
}
// The table is passed as a pointer to pointers; how many rows and entries it must hold is for the
// part to decide.
int CCameraZQ20Sub::SetIPLut(int16_t** lut) {
  return ForwardToPart(*this, m_imageProcessor.get(), [&](auto& p) { return p.SetLut(kPartCallMode, lut); });
}
int CCameraZQ20Sub::GetIPLut(int16_t** lut) {
  return ForwardToPart(*this, m_imageProcessor.get(), [&](auto& p) { return p.GetLut(kPartCallMode, lut); });
}
// The parameter type fixes four entries per row; the number of rows is not part of the type.
int CCameraZQ20Sub::SetIP3x4Matrix(tagCAM_EST_DECIMAL (*matrix)[4]) {
  return ForwardToPart(*this, m_imageProcessor.get(), [&](auto& p) { return p.Set3x4Matrix(kPartCallMode, matrix); });
}
int CCameraZQ20Sub::GetIP3x4Matrix(tagCAM_EST_DECIMAL (*matrix)[4]) {
  return ForwardToPart(*this, m_imageProcessor.get(), [&](auto& p) { return p.Get3x4Matrix(kPartCallMode, matrix); });
}
// Here each row holds two entries.
int CCameraZQ20Sub::SetIPChromaKeyMatrix(tagCAM_EST_DECIMAL (*matrix)[2]) {
  return ForwardToPart(*this, m_imageProcessor.get(),
                       [&](auto& p) { return p.SetChromaKeyMatrix(kPartCallMode, matrix); });
}
int CCameraZQ20Sub::GetIPChromaKeyMatrix(tagCAM_EST_DECIMAL (*matrix)[2]) {
  return ForwardToPart(*this, m_imageProcessor.get(),
                       [&](auto& p) { return p.GetChromaKeyMatrix(kPartCallMode, matrix); });
}
int CCameraZQ20Sub::GetIPOBClamp(int32_t* clamp) {
  return ForwardToPart(*this, m_imageProcessor.get(), [&](auto& p) { return p.GetOBClamp(kPartCallMode, clamp); });
}
// The colour-space calls take no call mode.
int CCameraZQ20Sub::SetIPColorSpace(tagCAM_IP_COLOR_SPACE_MODE colorSpace) {
  return ForwardToPart(*this, m_imageProcessor.get(), [&](auto& p) { return p.SetColorSpace(colorSpace); });
}
int CCameraZQ20Sub::GetIPColorSpace(tagCAM_IP_COLOR_SPACE_MODE* colorSpace) {
  return ForwardToPart(*this, m_imageProcessor.get(), [&](auto& p) { return p.GetColorSpace(colorSpace); });
}
// The switch, level, saturation and strength are passed in that order in one call.
int CCameraZQ20Sub::SetAntiHalationMode(tagCAM_IP_ANTI_HALATION_MODE on, int32_t level, int32_t saturation,
                                        int32_t strength) {
  return ForwardToPart(*this, m_imageProcessor.get(),
                       [&](auto& p) { return p.SetAntiHalationMode(kPartCallMode, on, level, saturation, strength); });
}
int CCameraZQ20Sub::SetDevNoiseReductionMode(tagCAM_IP_DEV_NR_MODE mode) {
  return ForwardToPart(*this, m_imageProcessor.get(),
                       [&](auto& p) { return p.SetDevNoiseReductionMode(kPartCallMode, mode); });
}
int CCameraZQ20Sub::GetDevNoiseReductionMode(tagCAM_IP_DEV_NR_MODE* mode) {
  return ForwardToPart(*this, m_imageProcessor.get(),
                       [&](auto& p) { return p.GetDevNoiseReductionMode(kPartCallMode, mode); });
}
// The type, three colour values and angle range reach the part in a single call.
int CCameraZQ20Sub::Set8ColorAdjustmentMode(tagCAM_IP_8COLOR_ADJUSTMENT_MODE type, uint16_t red, uint16_t green,
                                            uint16_t blue, uint32_t angleRange) {
  return ForwardToPart(*this, m_imageProcessor.get(), [&](auto& p) {
    return p.Set8ColorAdjustmentMode(kPartCallMode, type, red, green, blue, angleRange);
  });
}

// Reads the halation settings, then the ISO, then has the part fill the noise-suppression record
// from the head data using that ISO, stopping at the first refusal.
int CCameraZQ20Sub::GetAntiHalationMode(tagCAM_IP_ANTI_HALATION_MODE* on, int32_t* level, int32_t* saturation,
                                        int32_t* strength, CAM_IP_NOISE_SUPPRESSION_INFO* info,
                                        const uint16_t* headData, int32_t words) {
  // Both parts are needed, so the method returns FALSE before reading anything when either is
  // missing, and the channel's pair stays unchanged.
  if (m_imageProcessor == nullptr || m_exposureController == nullptr) return 0;
  // The outputs are filled first; a refusal returns before the ISO read, so info is left
  // untouched.
  if (ForwardToPart(*this, m_imageProcessor.get(), [&](auto& p) {
        return p.GetAntiHalationMode(kPartCallMode, on, level, saturation, strength);
      }) == 0) {
    return 0;
  }
  // Starts at 0 but is only passed on after a successful read.
  int32_t iso = 0;
  if (ForwardToPart(*this, m_exposureController.get(), [&](auto& p) { return p.GetIso(kPartCallMode, &iso); }) == 0) {
    return 0;
  }
  // The part only reads the head data block.
  void* block = const_cast<uint16_t*>(headData);
  // Zero or a negative word count becomes 0, so words = -3 gives 0 and words = 256 gives 256.
  const uint32_t count = words > 0 ? static_cast<uint32_t>(words) : 0;
  // The last call gets the block, its length in words and the ISO just read; any nonzero result is
  // folded to 1.
  return ForwardToPart(*this, m_imageProcessor.get(),
                       [&](auto& p) { return p.GetAntiHalationMode2(kPartCallMode, info, block, count, iso); }) != 0
             ? 1
             : 0;
}
