// The ZQ10 model's live-view steps: the transfer type of the settings, the start's part work, the
// pass hooks of each transfer, the mask and the still trimming region after a live-view change.
#include <algorithm>
#include <cstring>

#include "board/VirtualCamera.h"
#include "driver/CameraZQ10.h"

#include "../camera/PartErrors.h"
#include "parts/BlackBalancer.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ExposureController.h"
#include "parts/ImageProcessor.h"

namespace {

// Transfer types of the live-view settings.
constexpr int32_t kTypeBinned = 1;  // 340 x 256
constexpr int32_t kTypeNormal = 2;  // 680 x 512
constexpr int32_t kTypeFull = 3;    // 1360 x 1024 in two transfers
constexpr int32_t kTypeRaw = 29;    // raw sensor frame
constexpr int32_t kLVSizeFull = 1;  // live-view size id of 1360 x 1024

}  // namespace

int CCameraZQ10::SelectLVImageTypeID(tagE_IMAGETYPE* type) {
  if (type == nullptr) return 0;
  int32_t selected = kTypeNormal;
  if (m_lvCcdType == 1) {
    selected = kTypeRaw;
  } else if (m_lvBinning == 2) {
    selected = kTypeBinned;
  } else if (m_lvBinning == 0 && m_lvZoomValue == 0 && m_lvSizeId == kLVSizeFull) {
    selected = kTypeFull;
  }
  *type = static_cast<tagE_IMAGETYPE>(selected);
  return 1;
}

// The head sends 32-bit pixels as they are to be shown.
int CCameraZQ10::DecodeLVImageData(unsigned char*, int32_t, int32_t) { return 1; }
int CCameraZQ10::CheckColorAndBytesAChannel(tagCAM_IP_COLOR_MODE, int32_t) { return 1; }

int CCameraZQ10::ExecLVPatchProcessInMovieStart() {
  if (m_pExposureController == nullptr || m_pBlackBalancer == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  tagCAM_EXP_MODE expMode{};
  if (m_pExposureController->GetMode(1, &expMode) == 0) return ExposureControllerFailed();
  if (ChangeIPLUTMode(GetIPLUTModeForLV(m_hardwareFlag, m_lvBinning, expMode), 0) == 0) return 0;
  if (m_pBlackBalancer->CorrectCurrentRGBOffset(1, static_cast<tagE_BB_CORRECTION_MODE>(0)) == 0) {
    return CopyPartError(*this, m_pBlackBalancer.get());
  }
  if (m_pExposureController->ResetExposedStatus() == 0) return ExposureControllerFailed();
  return 1;
}
