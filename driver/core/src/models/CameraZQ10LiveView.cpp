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
constexpr int32_t kTypeBinned = 1;   // 340 x 256
constexpr int32_t kTypeNormal = 2;   // 680 x 512
constexpr int32_t kTypeFull = 3;     // 1360 x 1024 in two transfers
constexpr int32_t kTypeRaw = 29;     // raw sensor frame
constexpr int32_t kLVSizeFull = 1;   // live-view size id of 1360 x 1024

constexpr tagE_INSID kInstructNextTransfer = static_cast<tagE_INSID>(15);
constexpr tagVREL_STARTSTOPMODES kScanMode = static_cast<tagVREL_STARTSTOPMODES>(0);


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
    return CopyPartError(*this, m_pBlackBalancer);
  }
  if (m_pExposureController->ResetExposedStatus() == 0) return ExposureControllerFailed();
  return 1;
}

int32_t CCameraZQ10::PrepareLV(int32_t result) {
  if (m_pBoard == nullptr || GetLvTotalTransNum(m_lvImageType) != 1) return result;
  void* data = nullptr;
  m_lvSourceOffset = 0;
  result += m_pBoard->ReadData(m_frameBuffers[0].data(), &data, 0);
  result += m_pBoard->StartScan(kScanMode);
  AdvanceExpectedFrame();
  return result;
}

int32_t CCameraZQ10::PossessContinuativeLV(int32_t result) {
  if (m_pBoard == nullptr) return result;
  const int32_t transfers = GetLvTotalTransNum(m_lvImageType);
  if (transfers == 1) result += m_pBoard->InstructCamera(kInstructNextTransfer);
  // The frame's last transfer, after the ones before it.
  const size_t previous = m_lvSourceOffset;
  m_lvSourceOffset = LVPartOffset(transfers);
  if (CopyLVImageData() == 0) result += VREL_FAILED;
  m_lvSourceOffset = previous;
  return result;
}

int32_t CCameraZQ10::PossessPassContinuativeLV(int32_t result) {
  if (m_pBoard == nullptr) return result;
  const bool single = GetLvTotalTransNum(m_lvImageType) == 1;
  if (single) result += m_pBoard->InstructCamera(kInstructNextTransfer);
  void* data = nullptr;
  m_lvSourceOffset = 0;
  result += m_pBoard->ReadData(m_frameBuffers[0].data(), &data, 0);
  result += m_pBoard->StartScan(kScanMode);
  AdvanceExpectedFrame();
  if (!single) result += m_pBoard->InstructCamera(kInstructNextTransfer);
  return result;
}

int CCameraZQ10::MaskTopAndBottomOfLVImageData(void* buffer, int32_t width, int32_t height, int32_t lines) {
  if (buffer == nullptr || width <= 0 || height <= 0 || lines <= 0) return 1;
  const int32_t masked = std::min(lines, (height + 1) / 2);
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  auto* pixels = static_cast<unsigned char*>(buffer);
  std::memset(pixels, 0, rowBytes * static_cast<size_t>(masked));
  std::memset(pixels + rowBytes * static_cast<size_t>(height - masked), 0, rowBytes * static_cast<size_t>(masked));
  return 1;
}

int CCameraZQ10::RenewRectSIATrimmingRegion(tagCAM_LV_CONDITION* condition) {
  tagCAM_RECTANGLE_EX renewed{};
  tagCAM_CCD_REGION sensor{};
  if (condition == nullptr || m_pCoordinatesConverter == nullptr ||
      m_pCoordinatesConverter->ConvertRegionInCurrentLVCondition(condition, &m_siaTrimmingRegion, &renewed, 0) == 0 ||
      m_pCoordinatesConverter->ConvertToCCDCoordinates(&renewed, &sensor, 0) == 0) {
    return SetError(kCAM_SIA_INVALID_TRIMMING_REGION), 0;
  }
  m_siaTrimmingRegion = renewed;
  return 1;
}
