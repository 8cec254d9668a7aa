// The camera's operations that forward to its image processor: function-enable check, the
// part's call, and the part's error pair copied in on failure. The contrast mode also moves the
// LUT mode that live view needs, and the custom black-and-white coefficients keep the exposure
// controller and black balancer in step.
#include "PartErrors.h"
#include "driver/CameraZQ.h"
#include "parts/BlackBalancer.h"
#include "parts/ExposureController.h"
#include "parts/ImageProcessor.h"

namespace {

// Copies a part's pair into the camera; returns 0.

}  // namespace

// The image-processor version of CopyExposureError. With no processor it reports an internal error
// and returns 0; otherwise it returns what CopyPartError returns after copying the processor's
// pair.
int CCameraZQ::CopyImageProcessorError() {
  if (m_pImageProcessor == nullptr) {
    SetError(kCAM_API_INTERNAL_ERROR);
    return 0;
  }
  return CopyPartError(*this, m_pImageProcessor.get());
}

// An internal step with no function-enable check. force is passed to the processor unchanged.
int CCameraZQ::ChangeIPLUTMode(tagE_IP_LUT_MODE mode, int force) {
  if (m_pImageProcessor == nullptr) return CopyImageProcessorError();
  if (m_pImageProcessor->SetLUTMode(mode, force) != 0) return 1;
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  m_pImageProcessor->GetDetailError(&error, &detail);
  // A mode the processor refuses is the camera's own fault, not the caller's.
  if (error == kCAM_API_INVALID_PARAM) {
    SetError(kCAM_API_INTERNAL_ERROR);
  } else {
    SetErrors(error, detail);
  }
  return 0;
}

// Does not clear anything: it only reads the processor's current pair, and any pair other than
// no-error is copied in and gives 0. With no processor it reports success, unlike the forwarding
// paths, which report an internal error.
int CCameraZQ::CheckCreateLUTBuf() {
  if (m_pImageProcessor == nullptr) return 1;
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  m_pImageProcessor->GetDetailError(&error, &detail);
  if (error == kCAM_NO_ERROR) return 1;
  SetErrors(error, detail);
  return 0;
}

// Returns 0 only when there is no processor. A failed read still copies the processor's pair into
// the camera, but the result is still 1.
int CCameraZQ::ReadDefaultLut() {
  if (m_pImageProcessor == nullptr) return 0;
  // A missing or invalid file is a warning only: the internal curves stand in.
  if (m_pImageProcessor->ReadDefaultLUTFile(1) == 0) CopyImageProcessorError();
  return 1;
}

// Has no effect here, so orientation passes through unchanged in both directions.
void CCameraZQ::MountRotate(tagCAM_IP_ORIENTATION*) {}

// Returns LUT mode 0 whatever the arguments are.
tagE_IP_LUT_MODE CCameraZQ::GetIPLUTModeForLV(int32_t, int32_t, int32_t) { return static_cast<tagE_IP_LUT_MODE>(0); }

// The result is whatever RenewSIATrimmingRegion returns once the processor has accepted the
// orientation.
int CCameraZQ::SetIPOrientation(int mode, tagCAM_IP_ORIENTATION orientation, int32_t mount) {
  if (!CheckFuncEnable(kFuncSetIPOrientation)) return 0;
  if (m_pImageProcessor == nullptr) return CopyImageProcessorError();
  MountRotate(&orientation);
  if (m_pImageProcessor->SetOrientation(mode, orientation, mount) == 0) return CopyImageProcessorError();
  // The still trimming region follows the new orientation.
  return RenewSIATrimmingRegion();
}

int CCameraZQ::GetIPOrientation(int mode, tagCAM_IP_ORIENTATION* orientation, int32_t* mount) {
  if (!CheckFuncEnable(kFuncGetIPOrientation)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->GetOrientation(mode, orientation, mount) == 0) {
    return CopyImageProcessorError();
  }
  // MountRotate runs only when the processor filled a non-null orientation.
  if (orientation != nullptr) MountRotate(orientation);
  return 1;
}

int CCameraZQ::SetIPSharpness(int mode, tagCAM_IP_SHARPNESS sharpness) {
  if (!CheckFuncEnable(kFuncSetIPSharpness)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->SetSharpness(mode, sharpness) == 0)
    return CopyImageProcessorError();
  return 1;
}

int CCameraZQ::GetIPSharpness(int mode, tagCAM_IP_SHARPNESS* sharpness) {
  if (!CheckFuncEnable(kFuncGetIPSharpness)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->GetSharpness(mode, sharpness) == 0)
    return CopyImageProcessorError();
  return 1;
}

int CCameraZQ::GetIPColor(int mode, tagCAM_IP_COLOR_MODE* color) {
  if (!CheckFuncEnable(kFuncGetIPColor)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->GetColor(mode, color) == 0) return CopyImageProcessorError();
  return 1;
}

int CCameraZQ::SetIPLuminanceLevel(int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level) {
  if (!CheckFuncEnable(kFuncSetIPLuminanceLevel)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->SetLuminanceLevel(mode, level) == 0)
    return CopyImageProcessorError();
  return 1;
}

int CCameraZQ::GetIPLuminanceLevel(int mode, tagCAM_IP_LEVEL_ADJUST_EX* level) {
  if (!CheckFuncEnable(kFuncGetIPLuminanceLevel)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->GetLuminanceLevel(mode, level) == 0)
    return CopyImageProcessorError();
  return 1;
}

// At the exposure-mode step the new contrast has already been applied. If GetEXPMode fails, for
// example because kFuncGetEXPMode is disabled, the call returns 0 and the contrast stays changed.
int CCameraZQ::SetIPContrastMode(int mode, tagCAM_IP_CONTRAST_MODE contrast) {
  if (!CheckFuncEnable(kFuncSetIPContrastMode)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->SetContrastMode(mode, contrast) == 0)
    return CopyImageProcessorError();
  // The new default LUT goes to the head in the LUT mode the current exposure mode needs.
  tagCAM_EXP_MODE expMode = static_cast<tagCAM_EXP_MODE>(1);
  if (GetEXPMode(1, &expMode) == 0) return 0;
  // Force is 1, so the LUT mode is written again even when it may already be the same.
  return ChangeIPLUTMode(GetIPLUTModeForLV(m_hardwareFlag, m_lvBinning, expMode), 1);
}

int CCameraZQ::GetIPContrastMode(int mode, tagCAM_IP_CONTRAST_MODE* contrast) {
  if (!CheckFuncEnable(kFuncGetIPContrastMode)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->GetContrastMode(mode, contrast) == 0)
    return CopyImageProcessorError();
  return 1;
}

// The table pointers go through as given; their layout is the processor's concern.
int CCameraZQ::SetIPLut(int mode, int16_t** lut) {
  if (!CheckFuncEnable(kFuncSetIPLut)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->SetLut(mode, lut) == 0) return CopyImageProcessorError();
  return 1;
}

int CCameraZQ::GetIPLut(int mode, int16_t** lut) {
  if (!CheckFuncEnable(kFuncGetIPLut)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->GetLut(mode, lut) == 0) return CopyImageProcessorError();
  return 1;
}

int CCameraZQ::SetIPProcess(int mode, int32_t flags) {
  if (!CheckFuncEnable(kFuncSetIPProcess)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->SetProcess(mode, flags) == 0) return CopyImageProcessorError();
  return 1;
}

int CCameraZQ::GetIPProcess(int mode, int32_t* flags) {
  if (!CheckFuncEnable(kFuncGetIPProcess)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->GetProcess(mode, flags) == 0) return CopyImageProcessorError();
  return 1;
}

int CCameraZQ::GetIPOBClamp(int mode, int32_t* clamp) {
  if (!CheckFuncEnable(kFuncGetIPOBClamp)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->GetOBClamp(mode, clamp) == 0) return CopyImageProcessorError();
  return 1;
}

int CCameraZQ::SetIPCustomBWCoefficient(int mode, double red, double green, double blue) {
  if (!CheckFuncEnable(kFuncSetIPCustomBWCoefficient) || !CheckSyncMode(mode)) return 0;
  // All three parts are checked before any is touched, so a missing part changes nothing.
  if (m_pImageProcessor == nullptr || m_pExposureController == nullptr || m_pBlackBalancer == nullptr) {
    SetError(kCAM_API_INTERNAL_ERROR);
    return 0;
  }
  // In this order; the first part that refuses supplies the pair (earlier parts keep theirs).
  if (m_pImageProcessor->SetCustomBWCoefficient(red, green, blue) == 0)
    return CopyPartError(*this, m_pImageProcessor.get());
  // If this or the black balancer refuses, the parts before it keep the new coefficients.
  if (m_pExposureController->SetCustomBWCoefficient(red, green, blue) == 0) {
    return CopyPartError(*this, m_pExposureController.get());
  }
  if (m_pBlackBalancer->SetCustomBWCoefficient(red, green, blue) == 0)
    return CopyPartError(*this, m_pBlackBalancer.get());
  return 1;
}

int CCameraZQ::GetIPCustomBWCoefficient(int mode, double* red, double* green, double* blue) {
  if (!CheckFuncEnable(kFuncGetIPCustomBWCoefficient) || !CheckSyncMode(mode)) return 0;
  // The coefficients are read from the image processor alone.
  if (m_pImageProcessor == nullptr || m_pImageProcessor->GetCustomBWCoefficient(red, green, blue) == 0) {
    return CopyImageProcessorError();
  }
  return 1;
}

int CCameraZQ::SetIPColorSpace(int mode, tagCAM_IP_COLOR_SPACE_MODE colorSpace) {
  if (!CheckFuncEnable(kFuncSetIPColorSpace) || !CheckSyncMode(mode)) return 0;
  // mode is used only for the sync-mode check and is not passed to the processor.
  if (m_pImageProcessor == nullptr || m_pImageProcessor->SetColorSpace(colorSpace) == 0)
    return CopyImageProcessorError();
  return 1;
}

int CCameraZQ::GetIPColorSpace(int mode, tagCAM_IP_COLOR_SPACE_MODE* colorSpace) {
  if (!CheckFuncEnable(kFuncGetIPColorSpace) || !CheckSyncMode(mode)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->GetColorSpace(colorSpace) == 0)
    return CopyImageProcessorError();
  return 1;
}
