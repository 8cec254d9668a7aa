// The camera's operations that forward to its focus indicator and white and black balancers:
// function-enable check, the part's call, the part's error pair copied in on failure; regions
// converted between user and sensor coordinates on the way.
#include "driver/CameraZQ.h"
#include "parts/BlackBalancer.h"
#include "parts/FocusIndicator.h"
#include "parts/WhiteBalancer.h"

namespace {

// Copies a part's pair into the camera (internal error 6 when the part is missing); returns 0.
template <typename Part>
int PartFailed(CCameraZQ& camera, Part* part) {
  // A null part means the owning pointer was empty when the caller tested it. Every caller passes
  // the same pointer it has just checked, so this branch is the missing-part case and not a failed
  // call.
  if (part == nullptr) {
    camera.SetError(kCAM_API_INTERNAL_ERROR);
    return 0;
  }
  // Both outputs start as the no-error pair, so a part that fills in neither leaves the camera
  // with no error rather than with uninitialised stack values.
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  part->GetDetailError(&error, &detail);
  // Both codes replace the camera's error pair, so the error the camera holds afterwards is the
  // part's own reason for failing.
  camera.SetErrors(error, detail);
  return 0;
}

}  // namespace

// Each forwarding method returns 1 on success and 0 on failure. A disabled function returns before
// the part is touched, and a missing part or a zero from the part both end in PartFailed.
int CCameraZQ::GetFCSIndicatorValue(int mode, int32_t* value, int32_t* maximum, int32_t* realValue,
                                    int32_t* realMaximum) {
  if (!CheckFuncEnable(kFuncGetFCSIndicatorValue)) return 0;
  // The null test short-circuits the call, so an absent part is never dereferenced. Both failures
  // share one PartFailed call, which tells them apart by the null pointer it receives.
  if (m_pFocusIndicator == nullptr ||
      m_pFocusIndicator->GetIndicatorValue(mode, value, maximum, realValue, realMaximum) == 0)
    return PartFailed(*this, m_pFocusIndicator.get());
  return 1;
}

// Takes the same path as GetFCSIndicatorValue; here only the real value and its maximum are
// unsigned 32-bit.
int CCameraZQ::GetFCSIndicator32Value(int mode, int32_t* value, int32_t* maximum, uint32_t* realValue,
                                      uint32_t* realMaximum) {
  if (!CheckFuncEnable(kFuncGetFCSIndicator32Value)) return 0;
  if (m_pFocusIndicator == nullptr ||
      m_pFocusIndicator->GetIndicator32Value(mode, value, maximum, realValue, realMaximum) == 0)
    return PartFailed(*this, m_pFocusIndicator.get());
  return 1;
}

// ResetFCS, StartFCS and StopFCS differ only in the focus indicator method they call, and mode is
// passed through unchecked.
int CCameraZQ::ResetFCS(int mode) {
  if (!CheckFuncEnable(kFuncResetFCS)) return 0;
  if (m_pFocusIndicator == nullptr || m_pFocusIndicator->Reset(mode) == 0)
    return PartFailed(*this, m_pFocusIndicator.get());
  return 1;
}

int CCameraZQ::StartFCS(int mode) {
  if (!CheckFuncEnable(kFuncStartFCS)) return 0;
  if (m_pFocusIndicator == nullptr || m_pFocusIndicator->Start(mode) == 0)
    return PartFailed(*this, m_pFocusIndicator.get());
  return 1;
}

int CCameraZQ::StopFCS(int mode) {
  if (!CheckFuncEnable(kFuncStopFCS)) return 0;
  if (m_pFocusIndicator == nullptr || m_pFocusIndicator->Stop(mode) == 0)
    return PartFailed(*this, m_pFocusIndicator.get());
  return 1;
}

int CCameraZQ::AveFCSPixels(int mode, tagCAM_AREA_AVE_EX* average) {
  if (!CheckFuncEnable(kFuncAveFCSPixels)) return 0;
  if (m_pFocusIndicator == nullptr || m_pFocusIndicator->AvePixels(mode, average) == 0)
    return PartFailed(*this, m_pFocusIndicator.get());
  return 1;
}

// The white balancer methods follow the focus indicator pattern. A zero from CalibrateBalance
// counts as failure, and the balancer's pair is copied in.
int CCameraZQ::CalibrateWBBalance(int mode) {
  if (!CheckFuncEnable(kFuncCalibrateWBBalance)) return 0;
  if (m_pWhiteBalancer == nullptr || m_pWhiteBalancer->CalibrateBalance(mode) == 0)
    return PartFailed(*this, m_pWhiteBalancer.get());
  return 1;
}

int CCameraZQ::SetWBMode(int mode, tagCAM_WB_MODE wbMode) {
  if (!CheckFuncEnable(kFuncSetWBMode)) return 0;
  if (m_pWhiteBalancer == nullptr || m_pWhiteBalancer->SetMode(mode, wbMode) == 0)
    return PartFailed(*this, m_pWhiteBalancer.get());
  return 1;
}

int CCameraZQ::GetWBMode(int mode, tagCAM_WB_MODE* wbMode) {
  if (!CheckFuncEnable(kFuncGetWBMode)) return 0;
  if (m_pWhiteBalancer == nullptr || m_pWhiteBalancer->GetMode(mode, wbMode) == 0)
    return PartFailed(*this, m_pWhiteBalancer.get());
  return 1;
}

int CCameraZQ::SetWBRGBGain(int mode, double red, double green, double blue) {
  if (!CheckFuncEnable(kFuncSetWBRGBGain)) return 0;
  if (m_pWhiteBalancer == nullptr || m_pWhiteBalancer->SetRGBGain(mode, red, green, blue) == 0)
    return PartFailed(*this, m_pWhiteBalancer.get());
  return 1;
}

int CCameraZQ::GetWBRGBGain(int mode, double* red, double* green, double* blue) {
  if (!CheckFuncEnable(kFuncGetWBRGBGain)) return 0;
  if (m_pWhiteBalancer == nullptr || m_pWhiteBalancer->GetRGBGain(mode, red, green, blue) == 0)
    return PartFailed(*this, m_pWhiteBalancer.get());
  return 1;
}

int CCameraZQ::AveWBPixels(int mode, tagCAM_AREA_AVE_EX* average) {
  if (!CheckFuncEnable(kFuncAveWBPixels)) return 0;
  if (m_pWhiteBalancer == nullptr || m_pWhiteBalancer->AvePixels(mode, average) == 0)
    return PartFailed(*this, m_pWhiteBalancer.get());
  return 1;
}

int CCameraZQ::SetBBMode(int mode, tagCAM_BB_MODE bbMode) {
  if (!CheckFuncEnable(kFuncSetBBMode)) return 0;
  if (m_pBlackBalancer == nullptr || m_pBlackBalancer->SetMode(mode, bbMode) == 0)
    return PartFailed(*this, m_pBlackBalancer.get());
  return 1;
}

int CCameraZQ::GetBBMode(int mode, tagCAM_BB_MODE* bbMode) {
  if (!CheckFuncEnable(kFuncGetBBMode)) return 0;
  if (m_pBlackBalancer == nullptr || m_pBlackBalancer->GetMode(mode, bbMode) == 0)
    return PartFailed(*this, m_pBlackBalancer.get());
  return 1;
}

// The offsets come back as signed 16-bit values, and nothing here range-checks them.
int CCameraZQ::GetBBRGBOffset(int mode, int16_t* red, int16_t* green, int16_t* blue) {
  if (!CheckFuncEnable(kFuncGetBBRGBOffset)) return 0;
  if (m_pBlackBalancer == nullptr || m_pBlackBalancer->GetRGBOffset(mode, red, green, blue) == 0)
    return PartFailed(*this, m_pBlackBalancer.get());
  return 1;
}

int CCameraZQ::AveBBPixels(int mode, tagCAM_AREA_AVE_EX* average) {
  if (!CheckFuncEnable(kFuncAveBBPixels)) return 0;
  if (m_pBlackBalancer == nullptr || m_pBlackBalancer->AvePixels(mode, average) == 0)
    return PartFailed(*this, m_pBlackBalancer.get());
  return 1;
}

int CCameraZQ::SetFCSRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(kFuncSetFCSRegion)) return 0;
  // The part is tested on its own, apart from its call, because the region has to be converted
  // between the check and the call.
  if (m_pFocusIndicator == nullptr) return PartFailed(*this, m_pFocusIndicator.get());
  // The conversion works on a zero-initialised copy, so the caller's rectangle stays in user
  // coordinates even where the pointer is not const (SetWBRegion, SetBBRegion).
  tagCAM_RECTANGLE_EX local{};
  // A null region still runs the conversion on the zeroed copy, but the part then receives null,
  // not the converted zeros.
  if (region != nullptr) local = *region;
  ConvertRegionSet(&local);
  if (m_pFocusIndicator->SetRegion(mode, region != nullptr ? &local : nullptr) == 0)
    return PartFailed(*this, m_pFocusIndicator.get());
  return 1;
}

int CCameraZQ::GetFCSRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(kFuncGetFCSRegion)) return 0;
  if (m_pFocusIndicator == nullptr || m_pFocusIndicator->GetRegion(mode, region) == 0)
    return PartFailed(*this, m_pFocusIndicator.get());
  // Conversion runs only after a successful read and works in place on the caller's rectangle. On
  // failure the rectangle holds whatever the part wrote, unconverted.
  ConvertRegionGet(region);
  return 1;
}

// Uses the same copy, convert and call order as SetFCSRegion, against the white balancer.
int CCameraZQ::SetWBRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(kFuncSetWBRegion)) return 0;
  if (m_pWhiteBalancer == nullptr) return PartFailed(*this, m_pWhiteBalancer.get());
  tagCAM_RECTANGLE_EX local{};
  if (region != nullptr) local = *region;
  ConvertRegionSet(&local);
  if (m_pWhiteBalancer->SetRegion(mode, region != nullptr ? &local : nullptr) == 0)
    return PartFailed(*this, m_pWhiteBalancer.get());
  return 1;
}

int CCameraZQ::GetWBRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(kFuncGetWBRegion)) return 0;
  if (m_pWhiteBalancer == nullptr || m_pWhiteBalancer->GetRegion(mode, region) == 0)
    return PartFailed(*this, m_pWhiteBalancer.get());
  ConvertRegionGet(region);
  return 1;
}

int CCameraZQ::SetBBRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(kFuncSetBBRegion)) return 0;
  if (m_pBlackBalancer == nullptr) return PartFailed(*this, m_pBlackBalancer.get());
  tagCAM_RECTANGLE_EX local{};
  if (region != nullptr) local = *region;
  ConvertRegionSet(&local);
  if (m_pBlackBalancer->SetRegion(mode, region != nullptr ? &local : nullptr) == 0)
    return PartFailed(*this, m_pBlackBalancer.get());
  return 1;
}

int CCameraZQ::GetBBRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(kFuncGetBBRegion)) return 0;
  if (m_pBlackBalancer == nullptr || m_pBlackBalancer->GetRegion(mode, region) == 0)
    return PartFailed(*this, m_pBlackBalancer.get());
  ConvertRegionGet(region);
  return 1;
}

// Success here means only that the black balancer accepted the calibration; this method adds no
// step of its own.
int CCameraZQ::CalibrateBBBalance(int mode) {
  if (!CheckFuncEnable(kFuncCalibrateBBBalance)) return 0;
  if (m_pBlackBalancer == nullptr || m_pBlackBalancer->CalibrateBalance(mode) == 0) {
    return PartFailed(*this, m_pBlackBalancer.get());
  }
  // The OB correction after a waited calibration (ExecOBCorection) joins with the image
  // processor.
  return 1;
}
