// CCameraZQ20: the per-sensor operations of the function interface, forwarded to the channel of
// the active sensor. Every one follows the same rule (ForwardRule below): its function id in
// the current state, the call mode where the operation checks it, its own checks, the channel of
// the colour mode, the software trigger paused around the change where the operation alters what
// the armed trigger would shoot, and the channel's error pair copied on failure. The rule is one
// function; each operation is one line naming its row. The operations with steps of their own
// (regions relative to the live-view ROI, shutter speeds against an armed trigger, exposure mode,
// orientation, contrast, halation and noise reduction, recording size and trimming, still
// trimming and capture size) and the live-view settings, held ones under the live-view mutex
// with live view paused, follow the rows.
//
// Threads: the application's thread. The orientation, contrast, halation, noise-reduction and
// held live-view settings take the live-view mutex (the frame copy and the per-frame work take
// it too); the others take no lock.
#include <cmath>
#include <cstdlib>

#include "Cif3Internal.h"
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"
#include "services/VideoRecorder.h"

namespace {

using zq::cif3::CameraLock;
using zq::cif3::LockMutex;

using ForwardRule = CCameraZQ20::ForwardRule;
using ForwardTrigger = CCameraZQ20::ForwardTrigger;

constexpr ForwardRule Row(int32_t function, ForwardTrigger trigger = ForwardTrigger::kNone) {
  return {function, true, trigger};
}
constexpr ForwardRule RowCallerMode(int32_t function, ForwardTrigger trigger = ForwardTrigger::kNone) {
  return {function, false, trigger};
}

// Exposure and automatic exposure.
constexpr ForwardRule kSetEXPAdjustment = Row(kFuncSetEXPAdjustment, ForwardTrigger::kAround);
// The getters carry no trigger: reading a setting leaves unchanged what an armed trigger would
// shoot.
constexpr ForwardRule kGetEXPAdjustment = Row(kFuncGetEXPAdjustment);
constexpr ForwardRule kSetEXPAeRegion = Row(kFuncSetEXPAeRegion, ForwardTrigger::kAround);
constexpr ForwardRule kGetEXPAeRegion = Row(kFuncGetEXPAeRegion);
// Only SetEXPMode uses this row, and it reads just the function id and the trigger; the caller's
// mode reaches the channel unchecked.
constexpr ForwardRule kSetEXPMode = RowCallerMode(kFuncSetEXPMode, ForwardTrigger::kAround);
constexpr ForwardRule kGetEXPMode = Row(kFuncGetEXPMode);
constexpr ForwardRule kSetEXPAeLock = Row(kFuncSetEXPAeLock);
constexpr ForwardRule kGetEXPAeLock = Row(kFuncGetEXPAeLock);
constexpr ForwardRule kSetEXPTargetValue = Row(kFuncSetEXPTargetValue);
constexpr ForwardRule kGetEXPTargetValue = Row(kFuncGetEXPTargetValue);
constexpr ForwardRule kGetEXPExposedStatus = Row(kFuncGetEXPExposedStatus);
constexpr ForwardRule kStopExpOneTime = Row(kFuncStopExpOneTime);
constexpr ForwardRule kSetEXPAeShutterSpeed = Row(kFuncSetEXPAeShutterSpeed, ForwardTrigger::kAround);
constexpr ForwardRule kGetEXPAeShutterSpeed = Row(kFuncGetEXPAeShutterSpeed);
constexpr ForwardRule kSetEXPManualShutterSpeed = Row(kFuncSetEXPManualShutterSpeed, ForwardTrigger::kAround);
constexpr ForwardRule kGetEXPManualShutterSpeed = Row(kFuncGetEXPManualShutterSpeed);
constexpr ForwardRule kSetEXPIso = Row(kFuncSetEXPIso, ForwardTrigger::kAround);
constexpr ForwardRule kGetEXPIso = Row(kFuncGetEXPIso);
constexpr ForwardRule kSetEXPOneTimeAEConditions = Row(kFuncSetEXPOneTimeAEConditions, ForwardTrigger::kAround);
constexpr ForwardRule kGetEXPOneTimeAEConditions = Row(kFuncGetEXPOneTimeAEConditions);
constexpr ForwardRule kGetEXPAeValue = Row(kFuncGetEXPAeValue);
constexpr ForwardRule kAveEXPAePixels = Row(kFuncAveEXPAePixels);
constexpr ForwardRule kSetEXPIsoGain = Row(kFuncSetEXPIsoGain);
constexpr ForwardRule kGetEXPIsoGain = Row(kFuncGetEXPIsoGain);
constexpr ForwardRule kSetEXPGainedExposureMode = Row(kFuncSetEXPGainedExposureMode);
constexpr ForwardRule kGetEXPGainedExposureMode = Row(kFuncGetEXPGainedExposureMode);
constexpr ForwardRule kSetEXPRealExposureLimit = Row(kFuncSetEXPRealExposureLimit, ForwardTrigger::kAround);
constexpr ForwardRule kGetEXPRealExposureLimit = Row(kFuncGetEXPRealExposureLimit);
constexpr ForwardRule kSetEXPAeHistRegion = Row(zq::cif3::kFuncSetEXPAeHistRegion, ForwardTrigger::kAround);
constexpr ForwardRule kGetEXPAeHistRegion = Row(zq::cif3::kFuncGetEXPAeHistRegion);
constexpr ForwardRule kSetEXPAeHistCoef = Row(zq::cif3::kFuncSetEXPAeHistCoef, ForwardTrigger::kAround);
constexpr ForwardRule kGetEXPAeHistCoef = Row(zq::cif3::kFuncGetEXPAeHistCoef);
constexpr ForwardRule kSetEXPSFL2Param = Row(kFuncSetEXPSFL2Param, ForwardTrigger::kAround);
// One function id serves both the setter and the getter of the exposure rotation.
constexpr ForwardRule kExposureRotation = Row(zq::cif3::kFuncExposureRotation);
constexpr ForwardRule kSetAutoAETargetValueMode = Row(kFuncSetAutoAETargetValueMode);
constexpr ForwardRule kGetAutoAETargetValueMode = Row(kFuncGetAutoAETargetValueMode);
// White balance, black balance, focus.
constexpr ForwardRule kCalibrateWBBalance = RowCallerMode(kFuncCalibrateWBBalance);
constexpr ForwardRule kSetWBMode = Row(kFuncSetWBMode);
constexpr ForwardRule kGetWBMode = Row(kFuncGetWBMode);
constexpr ForwardRule kSetWBRegion = Row(kFuncSetWBRegion);
constexpr ForwardRule kGetWBRegion = Row(kFuncGetWBRegion);
constexpr ForwardRule kSetWBRGBGain = Row(kFuncSetWBRGBGain);
constexpr ForwardRule kGetWBRGBGain = Row(kFuncGetWBRGBGain);
constexpr ForwardRule kAveWBPixels = Row(kFuncAveWBPixels);
// Like the white-balance calibration, the black-balance calibration hands the caller's mode to the
// channel instead of checking it here.
constexpr ForwardRule kCalibrateBBBalance = RowCallerMode(kFuncCalibrateBBBalance);
constexpr ForwardRule kSetBBMode = Row(kFuncSetBBMode);
constexpr ForwardRule kGetBBMode = Row(kFuncGetBBMode);
constexpr ForwardRule kSetBBRegion = Row(kFuncSetBBRegion);
constexpr ForwardRule kGetBBRegion = Row(kFuncGetBBRegion);
constexpr ForwardRule kSetBBRGBOffset = Row(kFuncSetBBRGBOffset);
constexpr ForwardRule kGetBBRGBOffset = Row(kFuncGetBBRGBOffset);
constexpr ForwardRule kAveBBPixels = Row(kFuncAveBBPixels);
constexpr ForwardRule kGetFCSIndicatorValue = Row(kFuncGetFCSIndicatorValue);
constexpr ForwardRule kGetFCSIndicator32Value = Row(kFuncGetFCSIndicator32Value);
constexpr ForwardRule kSetFCSRegion = Row(kFuncSetFCSRegion);
constexpr ForwardRule kGetFCSRegion = Row(kFuncGetFCSRegion);
// The three focus operations hand the caller's mode to the channel as well.
constexpr ForwardRule kResetFCS = RowCallerMode(kFuncResetFCS);
constexpr ForwardRule kStartFCS = RowCallerMode(kFuncStartFCS);
constexpr ForwardRule kStopFCS = RowCallerMode(kFuncStopFCS);
constexpr ForwardRule kAveFCSPixels = Row(kFuncAveFCSPixels);
// Image processing.
constexpr ForwardRule kSetIPOrientation = Row(kFuncSetIPOrientation, ForwardTrigger::kAround);
constexpr ForwardRule kGetIPOrientation = Row(kFuncGetIPOrientation);
constexpr ForwardRule kSetIPSharpness = Row(kFuncSetIPSharpness, ForwardTrigger::kAround);
constexpr ForwardRule kGetIPSharpness = Row(kFuncGetIPSharpness);
constexpr ForwardRule kSetIPLuminanceLevel = Row(kFuncSetIPLuminanceLevel);
constexpr ForwardRule kGetIPLuminanceLevel = Row(kFuncGetIPLuminanceLevel);
constexpr ForwardRule kSetIPContrastMode = Row(kFuncSetIPContrastMode, ForwardTrigger::kAround);
constexpr ForwardRule kGetIPContrastMode = Row(kFuncGetIPContrastMode);
constexpr ForwardRule kSetIPLut = Row(kFuncSetIPLut);
constexpr ForwardRule kGetIPLut = Row(kFuncGetIPLut);
constexpr ForwardRule kSetIP3x4Matrix = Row(kFuncSetIP3x4Matrix);
constexpr ForwardRule kGetIP3x4Matrix = Row(kFuncGetIP3x4Matrix);
constexpr ForwardRule kSetIPChromaKeyMatrix = Row(kFuncSetIPChromaKeyMatrix);
constexpr ForwardRule kGetIPChromaKeyMatrix = Row(kFuncGetIPChromaKeyMatrix);
constexpr ForwardRule kGetIPOBClamp = Row(kFuncGetIPOBClamp);
constexpr ForwardRule kSetIPColorSpace = Row(kFuncSetIPColorSpace, ForwardTrigger::kAround);
constexpr ForwardRule kGetIPColorSpace = Row(kFuncGetIPColorSpace);
constexpr ForwardRule kSetAntiHalationMode = Row(kFuncSetAntiHalationMode, ForwardTrigger::kAround);
constexpr ForwardRule kGetAntiHalationMode = Row(kFuncGetAntiHalationMode);
constexpr ForwardRule kSetDevNoiseReductionMode = Row(kFuncSetDevNoiseReductionMode, ForwardTrigger::kAround);
constexpr ForwardRule kGetDevNoiseReductionMode = Row(kFuncGetDevNoiseReductionMode);
constexpr ForwardRule kSetBleachCorrectionMode = Row(kFuncSetBleachCorrectionMode);
constexpr ForwardRule kGetBleachCorrectionMode = Row(kFuncGetBleachCorrectionMode);
constexpr ForwardRule kSet8ColorAdjustmentMode = Row(kFuncSet8ColorAdjustmentMode, ForwardTrigger::kAround);
constexpr ForwardRule kSetIPPixelDefectsMode = Row(kFuncSetIPPixelDefectsMode);
constexpr ForwardRule kGetIPPixelDefectsMode = Row(kFuncGetIPPixelDefectsMode);
// Recording and still image.
constexpr ForwardRule kSetRECBinningMode = Row(kFuncSetRECBinningMode);
constexpr ForwardRule kGetRECBinningMode = Row(kFuncGetRECBinningMode);
constexpr ForwardRule kSetRECImageSize = Row(kFuncSetRECImageSize);
constexpr ForwardRule kGetRECImageSize = Row(kFuncGetRECImageSize);
constexpr ForwardRule kSetRECTrimmingRegion = Row(kFuncSetRECTrimmingRegion);
constexpr ForwardRule kGetRECTrimmingRegion = Row(kFuncGetRECTrimmingRegion);
constexpr ForwardRule kSetSIAAccumulateMode = Row(kFuncSetSIAAccumulateMode);
constexpr ForwardRule kGetSIAAccumulateMode = Row(kFuncGetSIAAccumulateMode);
constexpr ForwardRule kSetSIAAccumulateTimes = Row(kFuncSetSIAAccumulateTimes);
constexpr ForwardRule kGetSIAAccumulateTimes = Row(kFuncGetSIAAccumulateTimes);
constexpr ForwardRule kSetSIABytesAChannel = Row(kFuncSetSIABytesAChannel, ForwardTrigger::kAround);
constexpr ForwardRule kGetSIABytesAChannel = Row(kFuncGetSIABytesAChannel);
constexpr ForwardRule kSetSIAShiftBitsFor16 = Row(kFuncSetSIAShiftBitsFor16);
constexpr ForwardRule kGetSIAShiftBitsFor16 = Row(kFuncGetSIAShiftBitsFor16);
constexpr ForwardRule kSetSIABinningMode = Row(kFuncSetSIABinningMode, ForwardTrigger::kAround);
constexpr ForwardRule kGetSIABinningMode = Row(kFuncGetSIABinningMode);
constexpr ForwardRule kSetSIATrimmingRegion = Row(kFuncSetSIATrimmingRegion);
constexpr ForwardRule kGetSIATrimmingRegion = Row(kFuncGetSIATrimmingRegion);
constexpr ForwardRule kGetSIACaptureImageSize = Row(kFuncGetSIACaptureImageSize);
constexpr ForwardRule kSetSIACCDImageType = Row(kFuncSetSIACCDImageType);
constexpr ForwardRule kGetSIACCDImageType = Row(kFuncGetSIACCDImageType);
// The only kAfter row. After a successful size or shift-mode change the trigger is re-decided with
// mode 0 rather than toggled, because capture mode and binning decide whether it may run at all.
constexpr ForwardRule kSetSIAImageSizeAndMode = Row(kFuncSetSIAImageSizeAndMode, ForwardTrigger::kAfter);
constexpr ForwardRule kGetSIAImageSizeAndMode = Row(kFuncGetSIAImageSizeAndMode);
// Live-view settings.
constexpr ForwardRule kSetLVImageSize = Row(kFuncSetLVImageSize);
constexpr ForwardRule kGetLVImageSize = Row(kFuncGetLVImageSize);
constexpr ForwardRule kSetLVBinningMode = Row(kFuncSetLVBinningMode);
constexpr ForwardRule kGetLVBinningMode = Row(kFuncGetLVBinningMode);
constexpr ForwardRule kSetLVCCDImageType = Row(kFuncSetLVCCDImageType);
constexpr ForwardRule kGetLVCCDImageType = Row(kFuncGetLVCCDImageType);
constexpr ForwardRule kSetLVROI = Row(kFuncSetLVROI);
constexpr ForwardRule kGetLVROI = Row(kFuncGetLVROI);

// The shortest shutter time the armed software trigger refuses (s); that time itself is refused.
constexpr double kShortestTriggerShutter = CCameraZQ20::kSWTriggerShortestShutter;
// Alias that ForwardDevelopmentStep compares with m_colorMode.
constexpr int32_t kColourSensor = CCameraZQ20::kColorSensor;

// A zero or negative extent counts as empty. Both the value-initialised {0,0,0,0} and
// {10,10,10,20} are empty.
bool IsEmptyRegion(const tagCAM_RECTANGLE_EX& region) {
  return region.right <= region.left || region.bottom <= region.top;
}

// Compares all four edges exactly; a rectangle with swapped edges does not equal its normalised
// form.
bool SameRegion(const tagCAM_RECTANGLE_EX& a, const tagCAM_RECTANGLE_EX& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// --- The forwarding rule ------------------------------------------------------------------------

// Steps 4 to 9: the channel of the colour mode (none: FALSE, the pair untouched), the trigger
// toggled around the call or re-evaluated after it, the channel's pair copied on failure.
template <typename Call>
int CCameraZQ20::ForwardToChannel(ForwardTrigger trigger, Call call) {
  // A missing channel returns 0 before any trigger change, so no pause is left without its
  // restart; the error pair is not touched.
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 0;
  // PauseOrRestartSWTrigger(1) pauses when State() is armed and restarts otherwise, so the call
  // after the change undoes the one before it.
  const bool around = trigger == ForwardTrigger::kAround;
  if (around) PauseOrRestartSWTrigger(1);
  const int result = call(*channel);
  // The channel's pair is copied only on failure; success leaves the camera's pair as it was.
  if (result == 0) CopyChannelError(channel);
  if (around) PauseOrRestartSWTrigger(1);
  // The trigger calls' results are ignored; the channel's result is what the caller gets.
  if (trigger == ForwardTrigger::kAfter && result != 0) PauseOrRestartSWTrigger(0);
  return result;
}

// Steps 1 and 2 (function enable, then the call mode where the row checks it), then the channel.
template <typename Call>
int CCameraZQ20::Forward(const ForwardRule& rule, int mode, Call call) {
  // Function enable is checked first, then the mode where the row asks for it; neither check
  // reaches the channel.
  if (!CheckFuncEnable(rule.function)) return 0;
  if (rule.modeChecked && !CheckSyncMode(mode)) return 0;
  return ForwardToChannel(rule.trigger, call);
}

// The region setters: the caller's region is relative to the live-view ROI and must lie inside it.
template <typename Call>
int CCameraZQ20::ForwardRegionSet(const ForwardRule& rule, int mode, const tagCAM_RECTANGLE_EX* region, int32_t refusal,
                                  Call call) {
  // Region setters check the mode whatever the row's modeChecked says.
  if (!CheckFuncEnable(rule.function) || !CheckSyncMode(mode)) return 0;
  tagCAM_RECTANGLE_EX local{};
  // When the conversion is refused, the row's own code is set (for example kCAM_AE_INVALID_REGION
  // for the AE region), and neither the channel nor the trigger is touched.
  if (ConvertRegionFromROI(&local, region) == 0) return SetError(refusal), 0;
  ConvertRegionSet(&local);
  // The caller's region is never changed. The channel gets the converted copy, which lives until
  // ForwardToChannel returns.
  return ForwardToChannel(rule.trigger, [&](CCameraZQ20Sub& c) { return call(c, &local); });
}

// The region getters: the part's region back relative to the ROI, in the geometry the caller uses.
template <typename Call>
int CCameraZQ20::ForwardRegionGet(const ForwardRule& rule, int mode, tagCAM_RECTANGLE_EX* region, Call call) {
  // The channel writes its region straight into the caller's buffer, so a null region is the
  // channel's to refuse.
  const int result = Forward(rule, mode, [&](CCameraZQ20Sub& c) { return call(c, region); });
  // Any result other than 1 passes through without conversion.
  if (result != 1) return result;
  tagCAM_RECTANGLE_EX local{};
  // If the conversion back fails, the call returns 0 and the caller's buffer keeps the channel's
  // unconverted region.
  if (ConvertRegionToROI(&local, region) == 0) return 0;
  ConvertRegionGet(&local);
  *region = local;
  return 1;
}

// Does nothing and returns 1 unless a software trigger has been requested. A nonzero mode toggles
// the trigger; mode 0 re-decides it from the active channel's still settings.
int CCameraZQ20::PauseOrRestartSWTrigger(int mode) {
  if (!m_swTriggerRequest.load()) return 1;
  const bool armed = State() == kCamStateSWTriggerArmed;
  if (mode != 0) return armed ? PauseSWTrigger() : RestartSWTrigger();
  // The still settings changed: the trigger runs only for single shots of binning 0 to 2 on the
  // monochrome sensor.
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 1;
  int32_t width = 0;
  int32_t height = 0;
  int32_t captureMode = 0;
  int32_t binning = 0;
  // Results are ignored; on a failed read the zeros set above stand.
  channel->GetSIAImageSizeAndMode(&width, &height, &captureMode);
  channel->GetSIABinningMode(&binning);
  const bool mono = m_colorMode == kMonoSensor;
  // Example: monochrome sensor, capture mode 0, binning 2, trigger not armed gives a restart.
  // Armed with the colour sensor, capture mode 1 or binning 3 gives a pause. Any other case
  // returns 1 and changes nothing.
  if (mono && captureMode == 0 && binning >= 0 && binning <= 2 && !armed) return RestartSWTrigger();
  if ((!mono || captureMode != 0 || binning == 3) && armed) return PauseSWTrigger();
  return 1;
}

// --- Exposure and automatic exposure ------------------------------------------------------------

int CCameraZQ20::SetEXPAdjustment(int mode, int32_t adjustment) {
  // The lambdas capture by reference and run synchronously inside Forward, so the captured
  // arguments outlive every use.
  return Forward(kSetEXPAdjustment, mode, [&](CCameraZQ20Sub& c) { return c.SetEXPAdjustment(adjustment); });
}
int CCameraZQ20::GetEXPAdjustment(int mode, int32_t* adjustment) {
  return Forward(kGetEXPAdjustment, mode, [&](CCameraZQ20Sub& c) { return c.GetEXPAdjustment(adjustment); });
}
// The caller's region is relative to the live-view ROI; the channel receives it converted.
int CCameraZQ20::SetEXPAeRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  return ForwardRegionSet(kSetEXPAeRegion, mode, region, kCAM_AE_INVALID_REGION,
                          [](CCameraZQ20Sub& c, const tagCAM_RECTANGLE_EX* r) { return c.SetEXPAeRegion(r); });
}
int CCameraZQ20::GetEXPAeRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  return ForwardRegionGet(kGetEXPAeRegion, mode, region,
                          [](CCameraZQ20Sub& c, tagCAM_RECTANGLE_EX* r) { return c.GetEXPAeRegion(r); });
}
int CCameraZQ20::GetEXPMode(int mode, tagCAM_EXP_MODE* expMode) {
  return Forward(kGetEXPMode, mode, [&](CCameraZQ20Sub& c) { return c.GetEXPMode(expMode); });
}
int CCameraZQ20::SetEXPAeLock(int mode, tagCAM_AE_LOCK_STATE lock) {
  return Forward(kSetEXPAeLock, mode, [&](CCameraZQ20Sub& c) { return c.SetEXPAeLock(lock); });
}
int CCameraZQ20::GetEXPAeLock(int mode, tagCAM_AE_LOCK_STATE* lock) {
  return Forward(kGetEXPAeLock, mode, [&](CCameraZQ20Sub& c) { return c.GetEXPAeLock(lock); });
}
int CCameraZQ20::SetEXPTargetValue(int mode, uint32_t target) {
  return Forward(kSetEXPTargetValue, mode, [&](CCameraZQ20Sub& c) { return c.SetEXPTargetValue(target); });
}
int CCameraZQ20::GetEXPTargetValue(int mode, uint32_t* target) {
  return Forward(kGetEXPTargetValue, mode, [&](CCameraZQ20Sub& c) { return c.GetEXPTargetValue(target); });
}
int CCameraZQ20::GetEXPExposedStatus(int mode, tagCAM_AE_STATUS* status) {
  return Forward(kGetEXPExposedStatus, mode, [&](CCameraZQ20Sub& c) { return c.GetEXPExposedStatus(status); });
}
int CCameraZQ20::GetEXPAeShutterSpeed(int mode, tagCAM_RATIONAL* speed) {
  return Forward(kGetEXPAeShutterSpeed, mode, [&](CCameraZQ20Sub& c) { return c.GetEXPAeShutterSpeed(speed); });
}
int CCameraZQ20::GetEXPManualShutterSpeed(int mode, tagCAM_RATIONAL* speed) {
  return Forward(kGetEXPManualShutterSpeed, mode, [&](CCameraZQ20Sub& c) { return c.GetEXPManualShutterSpeed(speed); });
}
int CCameraZQ20::SetEXPIso(int mode, int32_t iso) {
  return Forward(kSetEXPIso, mode, [&](CCameraZQ20Sub& c) { return c.SetEXPIso(iso); });
}
int CCameraZQ20::GetEXPIso(int mode, int32_t* iso) {
  return Forward(kGetEXPIso, mode, [&](CCameraZQ20Sub& c) { return c.GetEXPIso(iso); });
}
int CCameraZQ20::SetEXPOneTimeAEConditions(int mode, int32_t count, int32_t timeout) {
  return Forward(kSetEXPOneTimeAEConditions, mode,
                 [&](CCameraZQ20Sub& c) { return c.SetEXPOneTimeAEConditions(count, timeout); });
}
int CCameraZQ20::GetEXPOneTimeAEConditions(int mode, int32_t* count, int32_t* timeout) {
  return Forward(kGetEXPOneTimeAEConditions, mode,
                 [&](CCameraZQ20Sub& c) { return c.GetEXPOneTimeAEConditions(count, timeout); });
}
int CCameraZQ20::GetEXPAeValue(int mode, uint32_t* value) {
  return Forward(kGetEXPAeValue, mode, [&](CCameraZQ20Sub& c) { return c.GetEXPAeValue(value); });
}
int CCameraZQ20::AveEXPAePixels(int mode, tagCAM_AREA_AVE_EX* average) {
  return Forward(kAveEXPAePixels, mode, [&](CCameraZQ20Sub& c) { return c.AveEXPAePixels(average); });
}
int CCameraZQ20::SetEXPIsoGain(int mode, int32_t iso, int32_t gain) {
  return Forward(kSetEXPIsoGain, mode, [&](CCameraZQ20Sub& c) { return c.SetEXPIsoGain(iso, gain); });
}
int CCameraZQ20::GetEXPIsoGain(int mode, int32_t* iso, int32_t* gain) {
  return Forward(kGetEXPIsoGain, mode, [&](CCameraZQ20Sub& c) { return c.GetEXPIsoGain(iso, gain); });
}
int CCameraZQ20::SetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gainedMode) {
  return Forward(kSetEXPGainedExposureMode, mode,
                 [&](CCameraZQ20Sub& c) { return c.SetEXPGainedExposureMode(gainedMode); });
}
int CCameraZQ20::GetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gainedMode) {
  return Forward(kGetEXPGainedExposureMode, mode,
                 [&](CCameraZQ20Sub& c) { return c.GetEXPGainedExposureMode(gainedMode); });
}
int CCameraZQ20::SetEXPRealExposureLimit(int mode, tagCAM_RATIONAL* limit) {
  return Forward(kSetEXPRealExposureLimit, mode, [&](CCameraZQ20Sub& c) { return c.SetEXPRealExposureLimit(limit); });
}
int CCameraZQ20::GetEXPRealExposureLimit(int mode, tagCAM_RATIONAL* limit) {
  return Forward(kGetEXPRealExposureLimit, mode, [&](CCameraZQ20Sub& c) { return c.GetEXPRealExposureLimit(limit); });
}
int CCameraZQ20::SetEXPAeHistRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  return Forward(kSetEXPAeHistRegion, mode, [&](CCameraZQ20Sub& c) { return c.SetEXPAeHistRegion(region); });
}
int CCameraZQ20::GetEXPAeHistRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  return Forward(kGetEXPAeHistRegion, mode, [&](CCameraZQ20Sub& c) { return c.GetEXPAeHistRegion(region); });
}
int CCameraZQ20::SetEXPAeHistCoef(int mode, double coefficient1, double coefficient2, double coefficient3) {
  return Forward(kSetEXPAeHistCoef, mode,
                 [&](CCameraZQ20Sub& c) { return c.SetEXPAeHistCoef(coefficient1, coefficient2, coefficient3); });
}
int CCameraZQ20::GetEXPAeHistCoef(int mode, double* coefficient1, double* coefficient2, double* coefficient3) {
  return Forward(kGetEXPAeHistCoef, mode,
                 [&](CCameraZQ20Sub& c) { return c.GetEXPAeHistCoef(coefficient1, coefficient2, coefficient3); });
}
int CCameraZQ20::SetEXPSFL2Param(int mode, tagCAM_AE_SFL2_MODE sfl2Mode, double parameter1, double parameter2) {
  return Forward(kSetEXPSFL2Param, mode,
                 [&](CCameraZQ20Sub& c) { return c.SetEXPSFL2Param(sfl2Mode, parameter1, parameter2); });
}
int CCameraZQ20::SetExposureRotation(int mode, uint32_t count, tagCAM_ROTATE_RATIONALS* shutters) {
  return Forward(kExposureRotation, mode, [&](CCameraZQ20Sub& c) { return c.SetExposureRotation(count, shutters); });
}
int CCameraZQ20::GetExposureRotation(int mode, uint32_t* count, tagCAM_ROTATE_RATIONALS* shutters) {
  return Forward(kExposureRotation, mode, [&](CCameraZQ20Sub& c) { return c.GetExposureRotation(count, shutters); });
}
int CCameraZQ20::SetAutoAETargetValueMode(int mode, int autoMode) {
  return Forward(kSetAutoAETargetValueMode, mode,
                 [&](CCameraZQ20Sub& c) { return c.SetAutoAETargetValueMode(autoMode); });
}
int CCameraZQ20::GetAutoAETargetValueMode(int mode, int* autoMode) {
  return Forward(kGetAutoAETargetValueMode, mode,
                 [&](CCameraZQ20Sub& c) { return c.GetAutoAETargetValueMode(autoMode); });
}

// Shutter speeds: an armed trigger cannot shoot at 1/20000 s or faster.
template <typename Call>
int CCameraZQ20::ForwardShutterSpeed(const ForwardRule& rule, int mode, tagCAM_RATIONAL* speed, Call call) {
  // Only the function and mode checks come before the shutter test.
  if (!CheckFuncEnable(rule.function) || !CheckSyncMode(mode)) return 0;
  // A null speed is refused before the quotient is formed. The test below reads the request flag
  // rather than State(), so it applies whether the trigger is armed or paused; 1/50, for example,
  // gives 0.02 s against kShortestTriggerShutter.
  if (speed == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  // A zero denominator is the part's to refuse (the quotient is not a short time).
  if (m_swTriggerRequest.load() &&
      static_cast<double>(speed->numerator) / static_cast<double>(speed->denominator) <= kShortestTriggerShutter) {
    return SetError(kCAM_SW_TRIGGER_SHUTTER_TOO_SHORT), 0;
  }
  // Both shutter rows are kAround, so an armed trigger pauses around the change.
  return ForwardToChannel(rule.trigger, call);
}

int CCameraZQ20::SetEXPAeShutterSpeed(int mode, tagCAM_RATIONAL* speed) {
  return ForwardShutterSpeed(kSetEXPAeShutterSpeed, mode, speed,
                             [&](CCameraZQ20Sub& c) { return c.SetEXPAeShutterSpeed(speed); });
}
int CCameraZQ20::SetEXPManualShutterSpeed(int mode, tagCAM_RATIONAL* speed) {
  return ForwardShutterSpeed(kSetEXPManualShutterSpeed, mode, speed,
                             [&](CCameraZQ20Sub& c) { return c.SetEXPManualShutterSpeed(speed); });
}

// The exposure mode, with the live view's LUT mode and the adjustment that belong to it. The
// caller's mode goes to the exposure controller, which checks it.
int CCameraZQ20::SetEXPMode(int mode, tagCAM_EXP_MODE expMode) {
  // Only the function id is checked here; CheckSyncMode is never called on this path.
  if (!CheckFuncEnable(kSetEXPMode.function)) return 0;
  return ForwardToChannel(kSetEXPMode.trigger, [&](CCameraZQ20Sub& c) {
    // Each failing step returns 0 and ForwardToChannel copies the channel's error; steps already
    // done are not undone.
    if (c.SetEXPMode(mode, expMode) == 0) return 0;
    const int32_t state = State();
    // In live view or recording, the LUT mode is chosen from the hardware flag, the live-view
    // binning and the new exposure mode.
    if (state == kCamStateLiveView || state == kCamStateRecording) {
      tagCAM_LV_BINNING_MODE binning{};
      // Goes through the public getter with mode 1. Its result is ignored, so on failure binning
      // stays value-initialised; while recording it reports the saved binning.
      GetLVBinningMode(1, &binning);
      if (c.ChangeIPLUTMode(GetIPLUTModeForLV(m_hardwareFlag, binning, expMode), 0) == 0) return 0;
    }
    // The adjustment mode and its gain are reapplied in every state, not only in live view.
    if (c.SetEXPAdjustmentMode(GetExpAdjustmentMode(expMode), 0) == 0) return 0;
    return c.SetEXPAdjustmentGainToLUT();
  });
}

// The one-time automatic exposure stops and the camera falls back to manual exposure.
int CCameraZQ20::StopExpOneTime(int mode) {
  // A failed stop returns 0 and leaves the exposure mode alone. After a successful stop, exposure
  // mode 0 is set with call mode 1, and that result is the answer.
  if (Forward(kStopExpOneTime, mode, [](CCameraZQ20Sub& c) { return c.StopExpOneTime(); }) == 0) return 0;
  return SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0));
}

// --- White balance, black balance, focus --------------------------------------------------------

int CCameraZQ20::CalibrateWBBalance(int mode) {
  // The row is RowCallerMode, so the caller's mode reaches the channel unchecked.
  return Forward(kCalibrateWBBalance, mode, [&](CCameraZQ20Sub& c) { return c.CalibrateWBBalance(mode); });
}
int CCameraZQ20::SetWBMode(int mode, tagCAM_WB_MODE wbMode) {
  return Forward(kSetWBMode, mode, [&](CCameraZQ20Sub& c) { return c.SetWBMode(wbMode); });
}
int CCameraZQ20::GetWBMode(int mode, tagCAM_WB_MODE* wbMode) {
  return Forward(kGetWBMode, mode, [&](CCameraZQ20Sub& c) { return c.GetWBMode(wbMode); });
}
int CCameraZQ20::SetWBRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  return ForwardRegionSet(kSetWBRegion, mode, region, kCAM_WB_INVALID_REGION,
                          [](CCameraZQ20Sub& c, const tagCAM_RECTANGLE_EX* r) { return c.SetWBRegion(r); });
}
int CCameraZQ20::GetWBRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  return ForwardRegionGet(kGetWBRegion, mode, region,
                          [](CCameraZQ20Sub& c, tagCAM_RECTANGLE_EX* r) { return c.GetWBRegion(r); });
}
int CCameraZQ20::SetWBRGBGain(int mode, double red, double green, double blue) {
  return Forward(kSetWBRGBGain, mode, [&](CCameraZQ20Sub& c) { return c.SetWBRGBGain(red, green, blue); });
}
int CCameraZQ20::GetWBRGBGain(int mode, double* red, double* green, double* blue) {
  return Forward(kGetWBRGBGain, mode, [&](CCameraZQ20Sub& c) { return c.GetWBRGBGain(red, green, blue); });
}
int CCameraZQ20::AveWBPixels(int mode, tagCAM_AREA_AVE_EX* average) {
  return Forward(kAveWBPixels, mode, [&](CCameraZQ20Sub& c) { return c.AveWBPixels(average); });
}
int CCameraZQ20::CalibrateBBBalance(int mode) {
  return Forward(kCalibrateBBBalance, mode, [&](CCameraZQ20Sub& c) { return c.CalibrateBBBalance(mode); });
}
int CCameraZQ20::SetBBMode(int mode, tagCAM_BB_MODE bbMode) {
  return Forward(kSetBBMode, mode, [&](CCameraZQ20Sub& c) { return c.SetBBMode(bbMode); });
}
int CCameraZQ20::GetBBMode(int mode, tagCAM_BB_MODE* bbMode) {
  return Forward(kGetBBMode, mode, [&](CCameraZQ20Sub& c) { return c.GetBBMode(bbMode); });
}
int CCameraZQ20::SetBBRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  return ForwardRegionSet(kSetBBRegion, mode, region, kCAM_BB_INVALID_REGION,
                          [](CCameraZQ20Sub& c, const tagCAM_RECTANGLE_EX* r) { return c.SetBBRegion(r); });
}
int CCameraZQ20::GetBBRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  return ForwardRegionGet(kGetBBRegion, mode, region,
                          [](CCameraZQ20Sub& c, tagCAM_RECTANGLE_EX* r) { return c.GetBBRegion(r); });
}
int CCameraZQ20::SetBBRGBOffset(int mode, int16_t red, int16_t green, int16_t blue) {
  return Forward(kSetBBRGBOffset, mode, [&](CCameraZQ20Sub& c) { return c.SetBBRGBOffset(red, green, blue); });
}
int CCameraZQ20::GetBBRGBOffset(int mode, int16_t* red, int16_t* green, int16_t* blue) {
  return Forward(kGetBBRGBOffset, mode, [&](CCameraZQ20Sub& c) { return c.GetBBRGBOffset(red, green, blue); });
}
int CCameraZQ20::AveBBPixels(int mode, tagCAM_AREA_AVE_EX* average) {
  return Forward(kAveBBPixels, mode, [&](CCameraZQ20Sub& c) { return c.AveBBPixels(average); });
}
int CCameraZQ20::GetFCSIndicatorValue(int mode, int32_t* value, int32_t* maximum, int32_t* realValue,
                                      int32_t* realMaximum) {
  return Forward(kGetFCSIndicatorValue, mode,
                 [&](CCameraZQ20Sub& c) { return c.GetFCSIndicatorValue(value, maximum, realValue, realMaximum); });
}
int CCameraZQ20::GetFCSIndicator32Value(int mode, int32_t* value, int32_t* maximum, uint32_t* realValue,
                                        uint32_t* realMaximum) {
  return Forward(kGetFCSIndicator32Value, mode,
                 [&](CCameraZQ20Sub& c) { return c.GetFCSIndicator32Value(value, maximum, realValue, realMaximum); });
}
int CCameraZQ20::SetFCSRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  return ForwardRegionSet(kSetFCSRegion, mode, region, kCAM_FCS_INVALID_REGION,
                          [](CCameraZQ20Sub& c, const tagCAM_RECTANGLE_EX* r) { return c.SetFCSRegion(r); });
}
int CCameraZQ20::GetFCSRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  return ForwardRegionGet(kGetFCSRegion, mode, region,
                          [](CCameraZQ20Sub& c, tagCAM_RECTANGLE_EX* r) { return c.GetFCSRegion(r); });
}
int CCameraZQ20::ResetFCS(int mode) {
  return Forward(kResetFCS, mode, [&](CCameraZQ20Sub& c) { return c.ResetFCS(mode); });
}
int CCameraZQ20::StartFCS(int mode) {
  return Forward(kStartFCS, mode, [&](CCameraZQ20Sub& c) { return c.StartFCS(mode); });
}
int CCameraZQ20::StopFCS(int mode) {
  return Forward(kStopFCS, mode, [&](CCameraZQ20Sub& c) { return c.StopFCS(mode); });
}
int CCameraZQ20::AveFCSPixels(int mode, tagCAM_AREA_AVE_EX* average) {
  return Forward(kAveFCSPixels, mode, [&](CCameraZQ20Sub& c) { return c.AveFCSPixels(average); });
}

// --- Image processing ---------------------------------------------------------------------------

int CCameraZQ20::GetIPOrientation(int mode, tagCAM_IP_ORIENTATION* orientation, int32_t* mount) {
  return Forward(kGetIPOrientation, mode, [&](CCameraZQ20Sub& c) { return c.GetIPOrientation(orientation, mount); });
}
int CCameraZQ20::SetIPSharpness(int mode, tagCAM_IP_SHARPNESS sharpness) {
  return Forward(kSetIPSharpness, mode, [&](CCameraZQ20Sub& c) { return c.SetIPSharpness(sharpness); });
}
int CCameraZQ20::GetIPSharpness(int mode, tagCAM_IP_SHARPNESS* sharpness) {
  return Forward(kGetIPSharpness, mode, [&](CCameraZQ20Sub& c) { return c.GetIPSharpness(sharpness); });
}
int CCameraZQ20::SetIPLuminanceLevel(int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level) {
  return Forward(kSetIPLuminanceLevel, mode, [&](CCameraZQ20Sub& c) { return c.SetIPLuminanceLevel(level); });
}
int CCameraZQ20::GetIPLuminanceLevel(int mode, tagCAM_IP_LEVEL_ADJUST_EX* level) {
  return Forward(kGetIPLuminanceLevel, mode, [&](CCameraZQ20Sub& c) { return c.GetIPLuminanceLevel(level); });
}
int CCameraZQ20::GetIPContrastMode(int mode, tagCAM_IP_CONTRAST_MODE* contrast) {
  return Forward(kGetIPContrastMode, mode, [&](CCameraZQ20Sub& c) { return c.GetIPContrastMode(contrast); });
}
int CCameraZQ20::SetIPLut(int mode, int16_t** lut) {
  return Forward(kSetIPLut, mode, [&](CCameraZQ20Sub& c) { return c.SetIPLut(lut); });
}
int CCameraZQ20::GetIPLut(int mode, int16_t** lut) {
  return Forward(kGetIPLut, mode, [&](CCameraZQ20Sub& c) { return c.GetIPLut(lut); });
}
int CCameraZQ20::SetIP3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) {
  return Forward(kSetIP3x4Matrix, mode, [&](CCameraZQ20Sub& c) { return c.SetIP3x4Matrix(matrix); });
}
int CCameraZQ20::GetIP3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) {
  return Forward(kGetIP3x4Matrix, mode, [&](CCameraZQ20Sub& c) { return c.GetIP3x4Matrix(matrix); });
}
int CCameraZQ20::SetIPChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) {
  return Forward(kSetIPChromaKeyMatrix, mode, [&](CCameraZQ20Sub& c) { return c.SetIPChromaKeyMatrix(matrix); });
}
int CCameraZQ20::GetIPChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) {
  return Forward(kGetIPChromaKeyMatrix, mode, [&](CCameraZQ20Sub& c) { return c.GetIPChromaKeyMatrix(matrix); });
}
int CCameraZQ20::GetIPOBClamp(int mode, int32_t* clamp) {
  return Forward(kGetIPOBClamp, mode, [&](CCameraZQ20Sub& c) { return c.GetIPOBClamp(clamp); });
}
int CCameraZQ20::SetIPColorSpace(int mode, tagCAM_IP_COLOR_SPACE_MODE colorSpace) {
  return Forward(kSetIPColorSpace, mode, [&](CCameraZQ20Sub& c) { return c.SetIPColorSpace(colorSpace); });
}
int CCameraZQ20::GetIPColorSpace(int mode, tagCAM_IP_COLOR_SPACE_MODE* colorSpace) {
  return Forward(kGetIPColorSpace, mode, [&](CCameraZQ20Sub& c) { return c.GetIPColorSpace(colorSpace); });
}
int CCameraZQ20::SetBleachCorrectionMode(int mode, tagCAM_IP_BLEACH_CORRECTION_MODE bleach) {
  return Forward(kSetBleachCorrectionMode, mode, [&](CCameraZQ20Sub& c) { return c.SetBleachCorrectionMode(bleach); });
}
int CCameraZQ20::GetBleachCorrectionMode(int mode, tagCAM_IP_BLEACH_CORRECTION_MODE* bleach) {
  // A null output reaches the channel as null, so the channel's own refusal and error apply.
  // Otherwise the channel writes an int32_t that is cast to the enum only on success, and a
  // failure leaves *bleach as it was.
  if (bleach == nullptr) {
    return Forward(kGetBleachCorrectionMode, mode,
                   [](CCameraZQ20Sub& c) { return c.GetBleachCorrectionMode(nullptr); });
  }
  int32_t value = 0;
  const int result =
      Forward(kGetBleachCorrectionMode, mode, [&](CCameraZQ20Sub& c) { return c.GetBleachCorrectionMode(&value); });
  if (result != 0) *bleach = static_cast<tagCAM_IP_BLEACH_CORRECTION_MODE>(value);
  return result;
}
int CCameraZQ20::Set8ColorAdjustmentMode(int mode, tagCAM_IP_8COLOR_ADJUSTMENT_MODE adjustment, uint16_t red,
                                         uint16_t green, uint16_t blue, uint32_t angleRange) {
  return Forward(kSet8ColorAdjustmentMode, mode, [&](CCameraZQ20Sub& c) {
    return c.Set8ColorAdjustmentMode(adjustment, red, green, blue, angleRange);
  });
}
int CCameraZQ20::SetIPPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE defects) {
  return Forward(kSetIPPixelDefectsMode, mode, [&](CCameraZQ20Sub& c) { return c.SetIPPixelDefectsMode(defects); });
}
int CCameraZQ20::GetIPPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE* defects) {
  // Same pattern: null goes through to the channel, and the int32_t is cast only on success.
  if (defects == nullptr) {
    return Forward(kGetIPPixelDefectsMode, mode, [](CCameraZQ20Sub& c) { return c.GetIPPixelDefectsMode(nullptr); });
  }
  int32_t value = 0;
  const int result =
      Forward(kGetIPPixelDefectsMode, mode, [&](CCameraZQ20Sub& c) { return c.GetIPPixelDefectsMode(&value); });
  if (result != 0) *defects = static_cast<tagCAM_IP_PIXEC_DEFECTS_MODE>(value);
  return result;
}

// Orientation: with a ROI the live frames change shape, so live view pauses around the change.
int CCameraZQ20::SetIPOrientation(int mode, tagCAM_IP_ORIENTATION orientation, int32_t mount) {
  // The checks run before the lock, so refusals return without waiting for the frame work.
  if (!CheckFuncEnable(kSetIPOrientation.function) || !CheckSyncMode(mode)) return 0;
  CameraLock lock = LockMutex(m_lvMutex.get());
  // Without an ROI, live view keeps running through the change.
  const bool roi = IsLVROIEnabled() != 0;
  // Pause and restart bracket the change under the mutex; the restart runs whatever the result.
  if (roi) PauseLVMovie();
  const int result = ForwardToChannel(kSetIPOrientation.trigger,
                                      [&](CCameraZQ20Sub& c) { return c.SetIPOrientation(orientation, mount); });
  if (roi) RestartLVMovie();
  return result;
}

int CCameraZQ20::SetIPContrastMode(int mode, tagCAM_IP_CONTRAST_MODE contrast) {
  // Unlike orientation, every contrast change pauses live view, ROI or not.
  if (!CheckFuncEnable(kSetIPContrastMode.function) || !CheckSyncMode(mode)) return 0;
  CameraLock lock = LockMutex(m_lvMutex.get());
  PauseLVMovie();
  const int result =
      ForwardToChannel(kSetIPContrastMode.trigger, [&](CCameraZQ20Sub& c) { return c.SetIPContrastMode(contrast); });
  RestartLVMovie();
  return result;
}

// Halation rejection and development noise reduction belong to the extended image processor of
// the colour sensor. Switching either changes the ROI's line read-out, so live view pauses when
// the step that decides it changes.
template <typename Call>
int CCameraZQ20::ForwardDevelopmentStep(const ForwardRule& rule, int mode, bool (*pauses)(int, int, int),
                                        int32_t wanted, Call call) {
  if (!CheckFuncEnable(rule.function) || !CheckSyncMode(mode)) return 0;
  // Refused with kCAM_NOT_SUPPORTED when there is no extended processor or the monochrome sensor
  // is active; the lock is not yet taken.
  if (m_extendImageProcessor == 0 || m_colorMode != kColourSensor) return SetError(kCAM_NOT_SUPPORTED), 0;
  CameraLock lock = LockMutex(m_lvMutex.get());
  int halation = 0;
  int noiseReduction = 0;
  // The flags are read under the mutex before the change, so pauses compares the old state with
  // the wanted one.
  GetNoiseReductionFlags(&halation, &noiseReduction);
  const bool pause = pauses(halation, noiseReduction, wanted);
  if (pause) PauseLVMovie();
  const int result = ForwardToChannel(rule.trigger, call);
  if (pause) {
    // The line mode is updated only when live view was paused, before it restarts, and even if the
    // change failed.
    if (CCameraZQ20Sub* channel = ActiveChannel(); channel != nullptr) channel->UpdateROILineMode();
    RestartLVMovie();
  }
  return result;
}

int CCameraZQ20::SetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE antiHalation, int32_t level,
                                     int32_t saturation, int32_t strength) {
  // Pauses when the halation flag would change. Flag 0 with mode 1 pauses; flag 1 with mode 1 does
  // not; any mode other than 1 counts as off.
  const auto pauses = [](int halation, int, int wanted) { return halation != (wanted == 1 ? 1 : 0); };
  // Unary + turns the captureless lambda into the function pointer the template takes.
  return ForwardDevelopmentStep(kSetAntiHalationMode, mode, +pauses, antiHalation, [&](CCameraZQ20Sub& c) {
    return c.SetAntiHalationMode(antiHalation, level, saturation, strength);
  });
}

int CCameraZQ20::SetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE nrMode) {
  // While halation rejection is on, noise reduction never pauses. With it off, flag 0 with mode 2
  // (any nonzero counts as on) pauses, and so does flag 1 with mode 0.
  const auto pauses = [](int halation, int noiseReduction, int wanted) {
    return halation == 0 && noiseReduction != (wanted != 0 ? 1 : 0);
  };
  return ForwardDevelopmentStep(kSetDevNoiseReductionMode, mode, +pauses, nrMode,
                                [&](CCameraZQ20Sub& c) { return c.SetDevNoiseReductionMode(nrMode); });
}

int CCameraZQ20::GetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE* antiHalation, int32_t* level,
                                     int32_t* saturation, int32_t* strength, CAM_IP_NOISE_SUPPRESSION_INFO* info) {
  if (!CheckFuncEnable(kGetAntiHalationMode.function) || !CheckSyncMode(mode)) return 0;
  // The getter checks only for the extended processor, not the active sensor.
  if (m_extendImageProcessor == 0) return SetError(kCAM_NOT_SUPPORTED), 0;
  // Without a head block the channel receives null and 0 words.
  const uint16_t* headData = m_headDataBlock.get();
  const int32_t words = headData != nullptr ? kHeadDataWords : 0;
  return ForwardToChannel(kGetAntiHalationMode.trigger, [&](CCameraZQ20Sub& c) {
    return c.GetAntiHalationMode(antiHalation, level, saturation, strength, info, headData, words);
  });
}

int CCameraZQ20::GetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE* nrMode) {
  if (!CheckFuncEnable(kGetDevNoiseReductionMode.function) || !CheckSyncMode(mode)) return 0;
  if (m_extendImageProcessor == 0) return SetError(kCAM_NOT_SUPPORTED), 0;
  return ForwardToChannel(kGetDevNoiseReductionMode.trigger,
                          [&](CCameraZQ20Sub& c) { return c.GetDevNoiseReductionMode(nrMode); });
}

// --- Recording and still image ------------------------------------------------------------------

int CCameraZQ20::SetRECBinningMode(int mode, tagCAM_REC_BINNING_MODE binning) {
  return Forward(kSetRECBinningMode, mode, [&](CCameraZQ20Sub& c) { return c.SetRECBinningMode(binning); });
}
int CCameraZQ20::GetRECBinningMode(int mode, tagCAM_REC_BINNING_MODE* binning) {
  if (binning == nullptr) {
    return Forward(kGetRECBinningMode, mode, [](CCameraZQ20Sub& c) { return c.GetRECBinningMode(nullptr); });
  }
  int32_t value = 0;
  const int result = Forward(kGetRECBinningMode, mode, [&](CCameraZQ20Sub& c) { return c.GetRECBinningMode(&value); });
  if (result != 0) *binning = static_cast<tagCAM_REC_BINNING_MODE>(value);
  return result;
}
int CCameraZQ20::GetRECImageSize(int mode, int32_t* width, int32_t* height) {
  return Forward(kGetRECImageSize, mode, [&](CCameraZQ20Sub& c) { return c.GetRECImageSize(width, height); });
}
int CCameraZQ20::SetSIAAccumulateMode(int mode, tagCAM_SIA_ACCUMULATE_MODE accumulate) {
  return Forward(kSetSIAAccumulateMode, mode, [&](CCameraZQ20Sub& c) { return c.SetSIAAccumulateMode(accumulate); });
}
int CCameraZQ20::GetSIAAccumulateMode(int mode, tagCAM_SIA_ACCUMULATE_MODE* accumulate) {
  if (accumulate == nullptr) {
    return Forward(kGetSIAAccumulateMode, mode, [](CCameraZQ20Sub& c) { return c.GetSIAAccumulateMode(nullptr); });
  }
  int32_t value = 0;
  const int result =
      Forward(kGetSIAAccumulateMode, mode, [&](CCameraZQ20Sub& c) { return c.GetSIAAccumulateMode(&value); });
  if (result != 0) *accumulate = static_cast<tagCAM_SIA_ACCUMULATE_MODE>(value);
  return result;
}
int CCameraZQ20::SetSIAAccumulateTimes(int mode, int32_t times) {
  return Forward(kSetSIAAccumulateTimes, mode, [&](CCameraZQ20Sub& c) { return c.SetSIAAccumulateTimes(times); });
}
int CCameraZQ20::GetSIAAccumulateTimes(int mode, int32_t* times) {
  return Forward(kGetSIAAccumulateTimes, mode, [&](CCameraZQ20Sub& c) { return c.GetSIAAccumulateTimes(times); });
}
int CCameraZQ20::SetSIABytesAChannel(int mode, int32_t bytes) {
  return Forward(kSetSIABytesAChannel, mode, [&](CCameraZQ20Sub& c) { return c.SetSIABytesAChannel(bytes); });
}
int CCameraZQ20::GetSIABytesAChannel(int mode, int32_t* bytes) {
  return Forward(kGetSIABytesAChannel, mode, [&](CCameraZQ20Sub& c) { return c.GetSIABytesAChannel(bytes); });
}
int CCameraZQ20::SetSIAShiftBitsFor16(int mode, int32_t bits) {
  return Forward(kSetSIAShiftBitsFor16, mode, [&](CCameraZQ20Sub& c) { return c.SetSIAShiftBitsFor16(bits); });
}
int CCameraZQ20::GetSIAShiftBitsFor16(int mode, int32_t* bits) {
  return Forward(kGetSIAShiftBitsFor16, mode, [&](CCameraZQ20Sub& c) { return c.GetSIAShiftBitsFor16(bits); });
}
int CCameraZQ20::SetSIABinningMode(int mode, tagCAM_SIA_BINNING_MODE binning) {
  return Forward(kSetSIABinningMode, mode, [&](CCameraZQ20Sub& c) { return c.SetSIABinningMode(binning); });
}
int CCameraZQ20::GetSIABinningMode(int mode, tagCAM_SIA_BINNING_MODE* binning) {
  if (binning == nullptr) {
    return Forward(kGetSIABinningMode, mode, [](CCameraZQ20Sub& c) { return c.GetSIABinningMode(nullptr); });
  }
  int32_t value = 0;
  const int result = Forward(kGetSIABinningMode, mode, [&](CCameraZQ20Sub& c) { return c.GetSIABinningMode(&value); });
  if (result != 0) *binning = static_cast<tagCAM_SIA_BINNING_MODE>(value);
  return result;
}
int CCameraZQ20::SetSIATrimmingRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  return Forward(kSetSIATrimmingRegion, mode, [&](CCameraZQ20Sub& c) { return c.SetSIATrimmingRegion(region); });
}
int CCameraZQ20::GetSIATrimmingRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  // Passes 1 as the second argument, where GetSIACaptureImageSize passes 0.
  return Forward(kGetSIATrimmingRegion, mode, [&](CCameraZQ20Sub& c) { return c.GetSIATrimmingRegion(region, 1); });
}
int CCameraZQ20::SetSIACCDImageType(int mode, tagCAM_SIA_CCD_IMAGE_TYPE type) {
  return Forward(kSetSIACCDImageType, mode, [&](CCameraZQ20Sub& c) { return c.SetSIACCDImageType(type); });
}
int CCameraZQ20::GetSIACCDImageType(int mode, tagCAM_SIA_CCD_IMAGE_TYPE* type) {
  if (type == nullptr) {
    return Forward(kGetSIACCDImageType, mode, [](CCameraZQ20Sub& c) { return c.GetSIACCDImageType(nullptr); });
  }
  int32_t value = 0;
  const int result =
      Forward(kGetSIACCDImageType, mode, [&](CCameraZQ20Sub& c) { return c.GetSIACCDImageType(&value); });
  if (result != 0) *type = static_cast<tagCAM_SIA_CCD_IMAGE_TYPE>(value);
  return result;
}
int CCameraZQ20::SetSIAImageSizeAndMode(int mode, int32_t width, int32_t height, tagCAM_SIA_SHIFT_MODE shift) {
  return Forward(kSetSIAImageSizeAndMode, mode,
                 [&](CCameraZQ20Sub& c) { return c.SetSIAImageSizeAndMode(width, height, shift); });
}
int CCameraZQ20::GetSIAImageSizeAndMode(int mode, int32_t* width, int32_t* height, tagCAM_SIA_SHIFT_MODE* shift) {
  // A null shift hides only the mode from the channel; width and height go straight through.
  int32_t value = 0;
  const int result = Forward(kGetSIAImageSizeAndMode, mode, [&](CCameraZQ20Sub& c) {
    return c.GetSIAImageSizeAndMode(width, height, shift != nullptr ? &value : nullptr);
  });
  if (result != 0 && shift != nullptr) *shift = static_cast<tagCAM_SIA_SHIFT_MODE>(value);
  return result;
}

// The recording size cannot change under a running recording, whatever the call mode.
int CCameraZQ20::SetRECImageSize(int mode, int32_t width, int32_t height) {
  if (!CheckFuncEnable(kSetRECImageSize.function)) return 0;
  if (m_recording.load() != 0) return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  if (!CheckSyncMode(mode)) return 0;
  return ForwardToChannel(kSetRECImageSize.trigger,
                          [&](CCameraZQ20Sub& c) { return c.SetRECImageSize(width, height); });
}

// The recorder takes the region first (it refuses what it cannot record), then the active
// sensor keeps it in its live-view geometry. Under the live-view mutex: the board thread reads
// the kept regions at each recorded frame.
int CCameraZQ20::SetRECTrimmingRegion(int mode, uint32_t channel, const tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(kSetRECTrimmingRegion.function) || !CheckSyncMode(mode)) return 0;
  // A null region reaches the recorder as a value-initialised RECT and the channel as null.
  RECT rect{};
  if (region != nullptr) rect = RECT{region->left, region->top, region->right, region->bottom};
  // The lock is taken before the recorder, so a recorded frame sees either both regions changed or
  // neither.
  CameraLock lock = LockMutex(m_lvMutex.get());
  // Without a recorder, or when the recorder refuses, the trimming error is set and the channel is
  // not reached.
  if (m_pVideoRecorder == nullptr || m_pVideoRecorder->SetTrimmingRegion(channel, &rect) == 0) {
    return SetError(kCAM_REC_INVALID_TRIMMINGREGION), 0;
  }
  const int result = ForwardToChannel(kSetRECTrimmingRegion.trigger, [&](CCameraZQ20Sub& c) {
    return c.SetRECTrimmingRegion(static_cast<int32_t>(channel), region);
  });
  // Raised once the recorder has accepted the region, whatever the channel returned, and still
  // under the lock.
  m_recTrimmingRenewed.store(1);
  return result;
}

// An unset or empty region means the whole live image.
int CCameraZQ20::GetRECTrimmingRegion(int mode, uint32_t channel, tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(kGetRECTrimmingRegion.function) || !CheckSyncMode(mode)) return 0;
  // A null output is refused here, before the lock.
  if (region == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  int result = 0;
  {
    // The scope releases the mutex before the fallback reads the live-view size.
    CameraLock lock = LockMutex(m_lvMutex.get());
    result = ForwardToChannel(kGetRECTrimmingRegion.trigger, [&](CCameraZQ20Sub& c) {
      return c.GetRECTrimmingRegion(static_cast<int32_t>(channel), region);
    });
  }
  // A failure or a non-empty region returns as it is. Example fallback: a live view of 1360 × 1024
  // gives {0, 0, 1359, 1023}; while recording, the saved size applies.
  if (result == 0 || !IsEmptyRegion(*region)) return result;
  int32_t width = 0;
  int32_t height = 0;
  GetLVImageSize(1, &width, &height);
  *region = tagCAM_RECTANGLE_EX{0, 0, width - 1, height - 1};
  return result;
}

// The size the capture delivers: the trimmed region of a developed still, else the copy's size.
// The two further outputs are not written.
int CCameraZQ20::GetSIACaptureImageSize(int mode, int32_t* width, int32_t* height, int32_t*, int32_t*) {
  if (!CheckFuncEnable(kGetSIACaptureImageSize.function) || !CheckSyncMode(mode)) return 0;
  CCameraZQ20Sub* channel = ActiveChannel();
  // A missing channel returns 0 before the output check, with no error set.
  if (channel == nullptr) return 0;
  if (width == nullptr || height == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  int32_t type = 0;
  channel->GetSIACCDImageType(&type);
  // The raw image types never report a trimming size.
  const bool raw =
      type == zq::cif3::kCcdTypeRaw || type == zq::cif3::kCcdTypeRawCombined || type == zq::cif3::kCcdTypeRawShots;
  tagCAM_RECTANGLE_EX trimming{};
  // A trimming the sizes no longer allow is inactive already; its refusal falls back safely.
  if (!raw && channel->IsSIATrimmingActive() != 0 && channel->GetSIATrimmingRegion(&trimming, 0) != 0) {
    *width = std::abs(trimming.right - trimming.left) + 1;
    *height = std::abs(trimming.bottom - trimming.top) + 1;
    // Example: trimming {100, 50, 499, 349} gives 400 × 300; abs makes swapped edges give the same
    // size.
    return 1;
  }
  // Its result is ignored; this path always returns 1.
  DetermineSIADestinationSizeForCopy(width, height);
  return 1;
}

// --- Live-view settings -------------------------------------------------------------------------

// A held setting: live view pauses around the channel's change under the live-view mutex, so the
// frame copy and the per-frame work never see the channel half changed.
template <typename Call>
int CCameraZQ20::ForwardHeld(const ForwardRule& rule, int mode, Call call) {
  if (!CheckFuncEnable(rule.function) || !CheckSyncMode(mode)) return 0;
  return ForwardHeldToChannel(call);
}

template <typename Call>
int CCameraZQ20::ForwardHeldToChannel(Call call) {
  // Checked before the lock and the pause, so a missing channel never pauses live view.
  if (ActiveChannel() == nullptr) return 0;
  CameraLock lock = LockMutex(m_lvMutex.get());
  // Pause and restart both run under the mutex; the restart runs whatever the result.
  PauseLVMovie();
  // Held settings never touch the software trigger.
  const int result = ForwardToChannel(ForwardTrigger::kNone, call);
  RestartLVMovie();
  return result;
}

// True while recording and while the recording-end flag is set; then the live-view getters report
// m_savedLvCondition instead of the channel.
bool CCameraZQ20::ReportsSavedLVCondition() const { return m_recording.load() != 0 || m_recordingEnd.load() != 0; }

int CCameraZQ20::SetLVImageSize(int mode, int32_t width, int32_t height) {
  return ForwardHeld(kSetLVImageSize, mode, [&](CCameraZQ20Sub& c) { return c.SetLVImageSize(width, height); });
}

// While recording, the size the application set before the recording switched the geometry.
int CCameraZQ20::GetLVImageSize(int mode, int32_t* width, int32_t* height) {
  // The channel is still required on the saved path, since Forward returns 0 without one.
  return Forward(kGetLVImageSize, mode, [&](CCameraZQ20Sub& c) {
    // On the saved path, null outputs are skipped and 1 is returned.
    if (!ReportsSavedLVCondition()) return c.GetLVImageSize(width, height);
    if (width != nullptr) *width = m_savedLvCondition.width;
    if (height != nullptr) *height = m_savedLvCondition.height;
    return 1;
  });
}

// A new binning in live view also selects the LUT mode of the exposure mode for it.
int CCameraZQ20::SetLVBinningMode(int mode, tagCAM_LV_BINNING_MODE binning) {
  return ForwardHeld(kSetLVBinningMode, mode, [&](CCameraZQ20Sub& c) {
    if (c.SetLVBinningMode(binning) == 0) return 0;
    // Only in live view; in any other state, recording included, just the new binning is stored.
    if (State() != kCamStateLiveView) return 1;
    tagCAM_EXP_MODE expMode{};
    if (c.GetEXPMode(&expMode) == 0) return 0;
    // The exposure mode is read from the channel directly, so no second function check runs inside
    // the held change.
    return c.ChangeIPLUTMode(GetIPLUTModeForLV(m_hardwareFlag, binning, expMode), 0);
  });
}

int CCameraZQ20::GetLVBinningMode(int mode, tagCAM_LV_BINNING_MODE* binning) {
  return Forward(kGetLVBinningMode, mode, [&](CCameraZQ20Sub& c) {
    if (ReportsSavedLVCondition()) {
      // The error is set on the channel, so ForwardToChannel's copy carries it to the camera.
      if (binning == nullptr) return c.SetError(kCAM_API_INVALID_PARAM), 0;
      *binning = static_cast<tagCAM_LV_BINNING_MODE>(m_savedLvCondition.binningMode);
      return 1;
    }
    // Outside recording: the same null pass-through, with the cast made only on success.
    if (binning == nullptr) return c.GetLVBinningMode(nullptr);
    int32_t value = 0;
    const int result = c.GetLVBinningMode(&value);
    if (result != 0) *binning = static_cast<tagCAM_LV_BINNING_MODE>(value);
    return result;
  });
}

int CCameraZQ20::SetLVCCDImageType(int mode, tagCAM_LV_CCD_IMAGE_TYPE type) {
  return Forward(kSetLVCCDImageType, mode, [&](CCameraZQ20Sub& c) { return c.SetLVCCDImageType(type); });
}

int CCameraZQ20::GetLVCCDImageType(int mode, tagCAM_LV_CCD_IMAGE_TYPE* type) {
  return Forward(kGetLVCCDImageType, mode, [&](CCameraZQ20Sub& c) {
    if (type == nullptr) return c.GetLVCCDImageType(nullptr);
    int32_t value = 0;
    const int result = c.GetLVCCDImageType(&value);
    if (result != 0) *type = static_cast<tagCAM_LV_CCD_IMAGE_TYPE>(value);
    return result;
  });
}

// Setting the ROI that is already active changes nothing and leaves live view running.
int CCameraZQ20::SetLVROI(int mode, const tagCAM_RECTANGLE_EX* roi) {
  if (!CheckFuncEnable(kSetLVROI.function) || !CheckSyncMode(mode)) return 0;
  // The channel is checked before the lock.
  if (ActiveChannel() == nullptr) return 0;
  CameraLock lock = LockMutex(m_lvMutex.get());
  tagCAM_RECTANGLE_EX current{};
  // The current ROI is read through the public getter with mode 1, so a disabled getter also
  // refuses the setter.
  if (GetLVROI(1, &current) == 0) return 0;
  // A null ROI, or a disabled one, always goes on to the channel.
  if (roi != nullptr && IsLVROIEnabled() != 0 && SameRegion(*roi, current)) return 1;
  return ForwardHeldToChannel([&](CCameraZQ20Sub& c) { return c.SetLVROI(roi); });
}

int CCameraZQ20::GetLVROI(int mode, tagCAM_RECTANGLE_EX* roi) {
  return Forward(kGetLVROI, mode, [&](CCameraZQ20Sub& c) { return c.GetLVROI(roi); });
}

// The four behind the base's public shift and bytes operations, which checked already.
int CCameraZQ20::SetShiftBitsFor16(int32_t bits) {
  // These four make no function or mode check; they read and write the channel's live-view values.
  return ForwardToChannel(ForwardTrigger::kNone, [&](CCameraZQ20Sub& c) { return c.SetLVShiftBitsFor16(bits); });
}
int CCameraZQ20::GetShiftBitsFor16(int32_t* bits) {
  return ForwardToChannel(ForwardTrigger::kNone, [&](CCameraZQ20Sub& c) { return c.GetLVShiftBitsFor16(bits); });
}
int CCameraZQ20::SetBytesAChannel(int32_t bytes) {
  // Only the bytes setter is held: live view pauses under the mutex around it.
  return ForwardHeldToChannel([&](CCameraZQ20Sub& c) { return c.SetLVBytesAChannel(bytes); });
}
int CCameraZQ20::GetBytesAChannel(int32_t* bytes) {
  return ForwardToChannel(ForwardTrigger::kNone, [&](CCameraZQ20Sub& c) { return c.GetLVBytesAChannel(bytes); });
}

// Returns 0 with no channel; any nonzero answer from the channel becomes 1.
int CCameraZQ20::IsLVROIEnabled() {
  CCameraZQ20Sub* channel = ActiveChannel();
  return channel != nullptr && channel->IsLVROIEnabled() != 0 ? 1 : 0;
}
