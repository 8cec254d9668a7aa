// The camera's operations that forward to its exposure controller: function-enable check, the
// part's call, and the part's error pair copied in on failure. Regions are converted between user
// and sensor coordinates on the way (only a running recording changes them).
#include "driver/CameraZQ.h"
#include "parts/ExposureController.h"

namespace {

// The exposure-adjustment mode of each exposure mode 0 to 12.
constexpr tagE_EXP_ADJUSTMENT_MODE kExpAdjustmentModes[13] = {
    static_cast<tagE_EXP_ADJUSTMENT_MODE>(0), static_cast<tagE_EXP_ADJUSTMENT_MODE>(1),
    static_cast<tagE_EXP_ADJUSTMENT_MODE>(2), static_cast<tagE_EXP_ADJUSTMENT_MODE>(1),
    static_cast<tagE_EXP_ADJUSTMENT_MODE>(1), static_cast<tagE_EXP_ADJUSTMENT_MODE>(2),
    static_cast<tagE_EXP_ADJUSTMENT_MODE>(2), static_cast<tagE_EXP_ADJUSTMENT_MODE>(1),
    static_cast<tagE_EXP_ADJUSTMENT_MODE>(2), static_cast<tagE_EXP_ADJUSTMENT_MODE>(1),
    static_cast<tagE_EXP_ADJUSTMENT_MODE>(1), static_cast<tagE_EXP_ADJUSTMENT_MODE>(1),
    static_cast<tagE_EXP_ADJUSTMENT_MODE>(1)};

}  // namespace

// Modes 0 to 12 index kExpAdjustmentModes directly; any other value, negative included, falls back
// to adjustment mode 0. For example, mode 2 yields kExpAdjustmentModes[2], which is 2, and mode 13
// yields 0 without reading past the table.
tagE_EXP_ADJUSTMENT_MODE CCameraZQ::GetExpAdjustmentMode(tagCAM_EXP_MODE mode) {
  return mode >= 0 && mode <= 12 ? kExpAdjustmentModes[mode] : static_cast<tagE_EXP_ADJUSTMENT_MODE>(0);
}

// The exposure-side failure path. It copies the controller's error and detail pair into the camera
// and always returns 0, so callers can end with return CopyExposureError(). With no controller
// there is no pair to read, so it reports an internal error instead.
int CCameraZQ::CopyExposureError() {
  if (m_pExposureController == nullptr) {
    SetError(kCAM_API_INTERNAL_ERROR);
    return 0;
  }
  // The pair starts at the no-error values before the controller fills it in.
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  m_pExposureController->GetDetailError(&error, &detail);
  SetErrors(error, detail);
  return 0;
}

// The shared path for operations that only forward. First comes the function-enable check, and a 0
// from it returns at once. Next, a missing controller or a call that returns 0 both go to
// CopyExposureError. The || short-circuits, so call runs only when the controller exists. It
// returns 1 only when the controller's call succeeded.
template <typename Call>
int CCameraZQ::ForwardToExposure(int32_t function, Call call) {
  if (!CheckFuncEnable(function)) return 0;
  if (m_pExposureController == nullptr || call(*m_pExposureController) == 0) return CopyExposureError();
  return 1;
}

// An internal step with no function-enable check. On success its result is whatever
// SetEXPAdjustmentGainToLUT returns, so the gain table is refreshed after every accepted mode
// change.
int CCameraZQ::ChangeEXPAdjustmentState(tagE_EXP_ADJUSTMENT_MODE mode, int still) {
  if (m_pExposureController == nullptr) return CopyExposureError();
  if (m_pExposureController->SetAdjustmentMode(mode, still) != 0) return SetEXPAdjustmentGainToLUT();
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  m_pExposureController->GetDetailError(&error, &detail);
  // The mode comes from the camera rather than from a caller, so the controller rejecting it as an
  // invalid parameter is reported as an internal error, as in ChangeIPLUTMode.
  if (error == kCAM_API_INVALID_PARAM) {
    SetError(kCAM_API_INTERNAL_ERROR);
  } else {
    SetErrors(error, detail);
  }
  return 0;
}

// The caller's region is const, so it is copied into local before conversion. A null region is
// still passed on as null; the zeroed local is converted but never used in that case.
int CCameraZQ::SetEXPAeRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(kFuncSetEXPAeRegion)) return 0;
  if (m_pExposureController == nullptr) return CopyExposureError();
  tagCAM_RECTANGLE_EX local{};
  if (region != nullptr) local = *region;
  // The region goes from user to sensor coordinates before the controller sees it.
  ConvertRegionSet(&local);
  if (m_pExposureController->SetRegion(mode, region != nullptr ? &local : nullptr) == 0) return CopyExposureError();
  return 1;
}

// Conversion back to user coordinates happens only after the controller has filled region
// successfully. ConvertRegionGet ignores a null region.
int CCameraZQ::GetEXPAeRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(kFuncGetEXPAeRegion)) return 0;
  if (m_pExposureController == nullptr) return CopyExposureError();
  if (m_pExposureController->GetRegion(mode, region) == 0) return CopyExposureError();
  ConvertRegionGet(region);
  return 1;
}

// This does not use ForwardToExposure, because success must continue with
// SetEXPAdjustmentGainToLUT and return its result rather than 1.
int CCameraZQ::SetEXPAdjustment(int mode, int32_t adjustment) {
  if (!CheckFuncEnable(kFuncSetEXPAdjustment)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetAdjustment(mode, adjustment) == 0)
    return CopyExposureError();
  return SetEXPAdjustmentGainToLUT();
}

int CCameraZQ::GetEXPAdjustment(int mode, int32_t* adjustment) {
  return ForwardToExposure(kFuncGetEXPAdjustment,
                           [&](CExposureControllerZQ& c) { return c.GetAdjustment(mode, adjustment); });
}

// The callback and userData pass to the controller unchanged; what it keeps is up to the
// controller.
int CCameraZQ::RegisterEXPAeEvaluateFunction(int mode, CAM_AE_EVALUATE_FUNC function, void* userData) {
  return ForwardToExposure(kFuncRegisterEXPAeEvaluateFunction, [&](CExposureControllerZQ& c) {
    return c.RegisterEvaluateFunction(mode, function, userData);
  });
}

// SetIPContrastMode calls this with mode 1, so disabling kFuncGetEXPMode also makes contrast
// changes fail.
int CCameraZQ::GetEXPMode(int mode, tagCAM_EXP_MODE* expMode) {
  return ForwardToExposure(kFuncGetEXPMode, [&](CExposureControllerZQ& c) { return c.GetMode(mode, expMode); });
}

int CCameraZQ::SetEXPAeLock(int mode, tagCAM_AE_LOCK_STATE lock) {
  return ForwardToExposure(kFuncSetEXPAeLock, [&](CExposureControllerZQ& c) { return c.SetLock(mode, lock); });
}

int CCameraZQ::GetEXPAeLock(int mode, tagCAM_AE_LOCK_STATE* lock) {
  return ForwardToExposure(kFuncGetEXPAeLock, [&](CExposureControllerZQ& c) { return c.GetLock(mode, lock); });
}

int CCameraZQ::SetEXPTargetValue(int mode, uint32_t target) {
  return ForwardToExposure(kFuncSetEXPTargetValue,
                           [&](CExposureControllerZQ& c) { return c.SetTargetValue(mode, target); });
}

int CCameraZQ::GetEXPTargetValue(int mode, uint32_t* target) {
  return ForwardToExposure(kFuncGetEXPTargetValue,
                           [&](CExposureControllerZQ& c) { return c.GetTargetValue(mode, target); });
}

int CCameraZQ::GetEXPExposedStatus(int mode, tagCAM_AE_STATUS* status) {
  return ForwardToExposure(kFuncGetEXPExposedStatus,
                           [&](CExposureControllerZQ& c) { return c.GetExposedStatus(mode, status); });
}

int CCameraZQ::SetEXPAeShutterSpeed(int mode, tagCAM_RATIONAL* speed) {
  return ForwardToExposure(kFuncSetEXPAeShutterSpeed,
                           [&](CExposureControllerZQ& c) { return c.SetAeShutterSpeed(mode, speed); });
}

int CCameraZQ::GetEXPAeShutterSpeed(int mode, tagCAM_RATIONAL* speed) {
  return ForwardToExposure(kFuncGetEXPAeShutterSpeed,
                           [&](CExposureControllerZQ& c) { return c.GetAeShutterSpeed(mode, speed); });
}

int CCameraZQ::SetEXPManualShutterSpeed(int mode, tagCAM_RATIONAL* speed) {
  return ForwardToExposure(kFuncSetEXPManualShutterSpeed,
                           [&](CExposureControllerZQ& c) { return c.SetManualShutterSpeed(mode, speed); });
}

int CCameraZQ::GetEXPManualShutterSpeed(int mode, tagCAM_RATIONAL* speed) {
  return ForwardToExposure(kFuncGetEXPManualShutterSpeed,
                           [&](CExposureControllerZQ& c) { return c.GetManualShutterSpeed(mode, speed); });
}

int CCameraZQ::SetEXPIso(int mode, int32_t iso) {
  return ForwardToExposure(kFuncSetEXPIso, [&](CExposureControllerZQ& c) { return c.SetIso(mode, iso); });
}

int CCameraZQ::GetEXPIso(int mode, int32_t* iso) {
  return ForwardToExposure(kFuncGetEXPIso, [&](CExposureControllerZQ& c) { return c.GetIso(mode, iso); });
}

int CCameraZQ::SetEXPOneTimeAEConditions(int mode, int32_t count, int32_t timeout) {
  return ForwardToExposure(kFuncSetEXPOneTimeAEConditions,
                           [&](CExposureControllerZQ& c) { return c.SetOneTimeAEConditions(mode, count, timeout); });
}

int CCameraZQ::GetEXPOneTimeAEConditions(int mode, int32_t* count, int32_t* timeout) {
  return ForwardToExposure(kFuncGetEXPOneTimeAEConditions,
                           [&](CExposureControllerZQ& c) { return c.GetOneTimeAEConditions(mode, count, timeout); });
}

int CCameraZQ::GetEXPAeValue(int mode, uint32_t* value) {
  return ForwardToExposure(kFuncGetEXPAeValue, [&](CExposureControllerZQ& c) { return c.GetAeValue(mode, value); });
}

// Unlike the AE region calls, nothing here converts coordinates; average is filled by the
// controller as it is.
int CCameraZQ::AveEXPAePixels(int mode, tagCAM_AREA_AVE_EX* average) {
  return ForwardToExposure(kFuncAveEXPAePixels, [&](CExposureControllerZQ& c) { return c.AvePixels(mode, average); });
}

int CCameraZQ::SetEXPIsoGain(int mode, int32_t iso, int32_t gain) {
  return ForwardToExposure(kFuncSetEXPIsoGain, [&](CExposureControllerZQ& c) { return c.SetIsoGain(mode, iso, gain); });
}

int CCameraZQ::GetEXPIsoGain(int mode, int32_t* iso, int32_t* gain) {
  return ForwardToExposure(kFuncGetEXPIsoGain, [&](CExposureControllerZQ& c) { return c.GetIsoGain(mode, iso, gain); });
}

int CCameraZQ::SetEXPRealExposureLimit(int mode, tagCAM_RATIONAL* limit) {
  return ForwardToExposure(kFuncSetEXPRealExposureLimit,
                           [&](CExposureControllerZQ& c) { return c.SetRealExposureLimit(mode, limit); });
}

int CCameraZQ::GetEXPRealExposureLimit(int mode, tagCAM_RATIONAL* limit) {
  return ForwardToExposure(kFuncGetEXPRealExposureLimit,
                           [&](CExposureControllerZQ& c) { return c.GetRealExposureLimit(mode, limit); });
}

// Regions change coordinates only while a recording runs at another live-view width than the
// one it started with (ConvertRecordRect); otherwise they pass as they are.
void CCameraZQ::ConvertRegionSet(tagCAM_RECTANGLE_EX* region) {
  // A null region is left as null, and callers pass null on to the controller themselves.
  if (region == nullptr) return;
  // ConvertRecordRect works on a tagRECT by reference, so the fields are copied out and then
  // written back afterwards.
  tagRECT rect{region->left, region->top, region->right, region->bottom};
  // Flag 1 selects the direction for values going to the controller; ConvertRegionGet passes 0 for
  // the reverse.
  ConvertRecordRect(rect, 1);
  *region = tagCAM_RECTANGLE_EX{rect.left, rect.top, rect.right, rect.bottom};
}

void CCameraZQ::ConvertRegionGet(tagCAM_RECTANGLE_EX* region) {
  if (region == nullptr) return;
  tagRECT rect{region->left, region->top, region->right, region->bottom};
  ConvertRecordRect(rect, 0);
  *region = tagCAM_RECTANGLE_EX{rect.left, rect.top, rect.right, rect.bottom};
}

// Rescales an inclusive rectangle by the integer ratio of the larger of from and to over the
// smaller. Null, non-positive or equal inputs leave it unchanged. Because of integer division, a
// ratio such as from 3, to 2 gives k = 1 and no change.
void CCameraZQ::ScaleRecordRect(tagCAM_RECTANGLE_EX* region, int32_t from, int32_t to) {
  if (region == nullptr || from <= 0 || to <= 0 || from == to) return;
  if (to < from) {
    const int32_t k = from / to;
    // The edge is scaled from its exclusive end so that whole pixels are covered. With k = 2,
    // columns 10..19 become left 20 and right 2*20-1 = 39.
    region->right = k * (region->right + 1) - 1;
    region->bottom = k * (region->bottom + 1) - 1;
    region->left *= k;
    region->top *= k;
  } else {
    const int32_t k = to / from;
    // Width and height are taken before left and top change. With k = 2, columns 20..39 (width 20)
    // become left 10 and right 10+10-1 = 19.
    const int32_t width = region->right - region->left + 1;
    const int32_t height = region->bottom - region->top + 1;
    region->left /= k;
    region->top /= k;
    region->right = region->left + width / k - 1;
    region->bottom = region->top + height / k - 1;
  }
}

// Another name for CopyExposureError; it returns 0 after copying the controller's pair.
int CCameraZQ::ExposureControllerFailed() { return CopyExposureError(); }

// Success needs both steps. First the controller stops the one-time run, then the exposure mode is
// set through SetEXPMode(1, mode 0), and that call's result is returned.
int CCameraZQ::StopExpOneTime(int mode) {
  if (!CheckFuncEnable(kFuncStopExpOneTime)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->StopOneTime(mode) == 0) {
    return ExposureControllerFailed();
  }
  return SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0));
}
