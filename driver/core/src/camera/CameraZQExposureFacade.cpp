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

tagE_EXP_ADJUSTMENT_MODE CCameraZQ::GetExpAdjustmentMode(tagCAM_EXP_MODE mode) {
  return mode >= 0 && mode <= 12 ? kExpAdjustmentModes[mode] : static_cast<tagE_EXP_ADJUSTMENT_MODE>(0);
}

int CCameraZQ::CopyExposureError() {
  if (m_pExposureController == nullptr) {
    SetError(kCAM_API_INTERNAL_ERROR);
    return 0;
  }
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  m_pExposureController->GetDetailError(&error, &detail);
  SetErrors(error, detail);
  return 0;
}

int CCameraZQ::ChangeEXPAdjustmentState(tagE_EXP_ADJUSTMENT_MODE mode, int still) {
  if (m_pExposureController == nullptr) return CopyExposureError();
  if (m_pExposureController->SetAdjustmentMode(mode, still) != 0) return SetEXPAdjustmentGainToLUT();
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  m_pExposureController->GetDetailError(&error, &detail);
  if (error == kCAM_API_INVALID_PARAM) {
    SetError(kCAM_API_INTERNAL_ERROR);
  } else {
    SetErrors(error, detail);
  }
  return 0;
}

int CCameraZQ::SetEXPAeRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(kFuncSetEXPAeRegion)) return 0;
  if (m_pExposureController == nullptr) return CopyExposureError();
  tagCAM_RECTANGLE_EX local{};
  if (region != nullptr) local = *region;
  ConvertRegionSet(&local);
  if (m_pExposureController->SetRegion(mode, region != nullptr ? &local : nullptr) == 0) return CopyExposureError();
  return 1;
}

int CCameraZQ::GetEXPAeRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(kFuncGetEXPAeRegion)) return 0;
  if (m_pExposureController == nullptr) return CopyExposureError();
  if (m_pExposureController->GetRegion(mode, region) == 0) return CopyExposureError();
  ConvertRegionGet(region);
  return 1;
}

int CCameraZQ::SetEXPAdjustment(int mode, int32_t adjustment) {
  if (!CheckFuncEnable(kFuncSetEXPAdjustment)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetAdjustment(mode, adjustment) == 0)
    return CopyExposureError();
  return SetEXPAdjustmentGainToLUT();
}

int CCameraZQ::GetEXPAdjustment(int mode, int32_t* adjustment) {
  if (!CheckFuncEnable(kFuncGetEXPAdjustment)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetAdjustment(mode, adjustment) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::RegisterEXPAeEvaluateFunction(int mode, CAM_AE_EVALUATE_FUNC function, void* userData) {
  if (!CheckFuncEnable(kFuncRegisterEXPAeEvaluateFunction)) return 0;
  if (m_pExposureController == nullptr ||
      m_pExposureController->RegisterEvaluateFunction(mode, function, userData) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::GetEXPMode(int mode, tagCAM_EXP_MODE* expMode) {
  if (!CheckFuncEnable(kFuncGetEXPMode)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetMode(mode, expMode) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::SetEXPAeLock(int mode, tagCAM_AE_LOCK_STATE lock) {
  if (!CheckFuncEnable(kFuncSetEXPAeLock)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetLock(mode, lock) == 0) return CopyExposureError();
  return 1;
}

int CCameraZQ::GetEXPAeLock(int mode, tagCAM_AE_LOCK_STATE* lock) {
  if (!CheckFuncEnable(kFuncGetEXPAeLock)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetLock(mode, lock) == 0) return CopyExposureError();
  return 1;
}

int CCameraZQ::SetEXPTargetValue(int mode, uint32_t target) {
  if (!CheckFuncEnable(kFuncSetEXPTargetValue)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetTargetValue(mode, target) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::GetEXPTargetValue(int mode, uint32_t* target) {
  if (!CheckFuncEnable(kFuncGetEXPTargetValue)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetTargetValue(mode, target) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::GetEXPExposedStatus(int mode, tagCAM_AE_STATUS* status) {
  if (!CheckFuncEnable(kFuncGetEXPExposedStatus)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetExposedStatus(mode, status) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::SetEXPAeShutterSpeed(int mode, tagCAM_RATIONAL* speed) {
  if (!CheckFuncEnable(kFuncSetEXPAeShutterSpeed)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetAeShutterSpeed(mode, speed) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::GetEXPAeShutterSpeed(int mode, tagCAM_RATIONAL* speed) {
  if (!CheckFuncEnable(kFuncGetEXPAeShutterSpeed)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetAeShutterSpeed(mode, speed) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::SetEXPManualShutterSpeed(int mode, tagCAM_RATIONAL* speed) {
  if (!CheckFuncEnable(kFuncSetEXPManualShutterSpeed)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetManualShutterSpeed(mode, speed) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::GetEXPManualShutterSpeed(int mode, tagCAM_RATIONAL* speed) {
  if (!CheckFuncEnable(kFuncGetEXPManualShutterSpeed)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetManualShutterSpeed(mode, speed) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::SetEXPIso(int mode, int32_t iso) {
  if (!CheckFuncEnable(kFuncSetEXPIso)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetIso(mode, iso) == 0) return CopyExposureError();
  return 1;
}

int CCameraZQ::GetEXPIso(int mode, int32_t* iso) {
  if (!CheckFuncEnable(kFuncGetEXPIso)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetIso(mode, iso) == 0) return CopyExposureError();
  return 1;
}

int CCameraZQ::SetEXPOneTimeAEConditions(int mode, int32_t count, int32_t timeout) {
  if (!CheckFuncEnable(kFuncSetEXPOneTimeAEConditions)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetOneTimeAEConditions(mode, count, timeout) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::GetEXPOneTimeAEConditions(int mode, int32_t* count, int32_t* timeout) {
  if (!CheckFuncEnable(kFuncGetEXPOneTimeAEConditions)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetOneTimeAEConditions(mode, count, timeout) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::GetEXPAeValue(int mode, uint32_t* value) {
  if (!CheckFuncEnable(kFuncGetEXPAeValue)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetAeValue(mode, value) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::AveEXPAePixels(int mode, tagCAM_AREA_AVE_EX* average) {
  if (!CheckFuncEnable(kFuncAveEXPAePixels)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->AvePixels(mode, average) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::SetEXPIsoGain(int mode, int32_t iso, int32_t gain) {
  if (!CheckFuncEnable(kFuncSetEXPIsoGain)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetIsoGain(mode, iso, gain) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::GetEXPIsoGain(int mode, int32_t* iso, int32_t* gain) {
  if (!CheckFuncEnable(kFuncGetEXPIsoGain)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetIsoGain(mode, iso, gain) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::SetEXPRealExposureLimit(int mode, tagCAM_RATIONAL* limit) {
  if (!CheckFuncEnable(kFuncSetEXPRealExposureLimit)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetRealExposureLimit(mode, limit) == 0)
    return CopyExposureError();
  return 1;
}

int CCameraZQ::GetEXPRealExposureLimit(int mode, tagCAM_RATIONAL* limit) {
  if (!CheckFuncEnable(kFuncGetEXPRealExposureLimit)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetRealExposureLimit(mode, limit) == 0)
    return CopyExposureError();
  return 1;
}

// Regions change coordinates only while a recording runs at another live-view width than the
// one it started with (ConvertRecordRect); otherwise they pass as they are.
void CCameraZQ::ConvertRegionSet(tagCAM_RECTANGLE_EX* region) {
  if (region == nullptr) return;
  tagRECT rect{region->left, region->top, region->right, region->bottom};
  ConvertRecordRect(rect, 1);
  *region = tagCAM_RECTANGLE_EX{rect.left, rect.top, rect.right, rect.bottom};
}

void CCameraZQ::ConvertRegionGet(tagCAM_RECTANGLE_EX* region) {
  if (region == nullptr) return;
  tagRECT rect{region->left, region->top, region->right, region->bottom};
  ConvertRecordRect(rect, 0);
  *region = tagCAM_RECTANGLE_EX{rect.left, rect.top, rect.right, rect.bottom};
}

void CCameraZQ::ScaleRecordRect(tagCAM_RECTANGLE_EX* region, int32_t from, int32_t to) {
  if (region == nullptr || from <= 0 || to <= 0 || from == to) return;
  if (to < from) {
    const int32_t k = from / to;
    region->right = k * (region->right + 1) - 1;
    region->bottom = k * (region->bottom + 1) - 1;
    region->left *= k;
    region->top *= k;
  } else {
    const int32_t k = to / from;
    const int32_t width = region->right - region->left + 1;
    const int32_t height = region->bottom - region->top + 1;
    region->left /= k;
    region->top /= k;
    region->right = region->left + width / k - 1;
    region->bottom = region->top + height / k - 1;
  }
}

int CCameraZQ::ExposureControllerFailed() {
  if (m_pExposureController == nullptr) {
    SetError(kCAM_API_INTERNAL_ERROR);
    return 0;
  }
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  m_pExposureController->GetDetailError(&error, &detail);
  SetErrors(error, detail);
  return 0;
}

int CCameraZQ::StopExpOneTime(int mode) {
  if (!CheckFuncEnable(kFuncStopExpOneTime)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->StopOneTime(mode) == 0) {
    return ExposureControllerFailed();
  }
  return SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0));
}
