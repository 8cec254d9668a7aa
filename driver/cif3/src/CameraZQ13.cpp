// CCameraZQ13: construction, the parts, sizes and binnings, colour (with colour mode 8), the
// live-view size and ROI, the CCD image types, the checks, shading data, the defaults after
// initialisation and the registration for "ZQ13:".
//
// Threads: the application's thread (InitDefaultZQ on the task core's delivery thread, before
// the application hears of the completed initialisation).
#include "cif3/CameraZQ13.h"

#include <cstring>
#include <new>

#include "Cif3Internal.h"
#include "board/VirtualCamera.h"
#include "driver/CameraModels.h"
#include "driver/ErrorConverterZQ.h"
#include "parts/BlackBalancer.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ExposureControllerZQ13.h"
#include "parts/FocusIndicator.h"
#include "parts/ImageProcessorZQ13.h"
#include "parts/ROIController.h"
#include "parts/WhiteBalancer.h"

namespace {

// The E_PRMID_LV_FORMAT word that SetLVCCDImageType writes for live CCD image type 1. Type 0 takes
// the image processor's firmware colour value instead.
constexpr uint16_t kLVFormatRaw = 6;
// Handed to both the white balancer and the black balancer when CreateModelParts makes them.
constexpr int32_t kBalancerAcceptCount = 3;
// CheckCamInitStatus gives 8 only when every bit of this mask is set in the status. For example,
// 0x04E0 lacks one bit and gives 12.
constexpr uint16_t kInitCompleteBits = 0x04E2;
// CheckRecordTrimmingRegion needs right - left and bottom - top strictly below these limits. An
// inclusive region 0..1599 by 0..1199 passes, and 0..1600 wide fails.
constexpr int32_t kRecordWidthLimit = 1600;
constexpr int32_t kRecordHeightLimit = 1200;
// The colour mode that turns on the AE and BB coefficients in SetIPColor. The image-type choices
// treat it like grey mode 1.
constexpr int32_t kColorCustomMono = 5;

// A width and height with the size id the camera reports for them.
struct SizeRow {
  int32_t width;
  int32_t height;
  int32_t id;
};
// GetLVBinningSizeEnable accepts exactly these two ids, 4 and 5.
constexpr SizeRow kLiveSizes[] = {{800, 600, 4}, {1600, 1200, 5}};
constexpr SizeRow kStillSizes[] = {
    {800, 600, 8}, {1600, 1200, 9}, {2400, 1800, 10}, {3200, 2400, 11}, {4800, 3600, 12}};
// Ids given for a size missing from its table. No check accepts them, so an unlisted size is
// refused downstream.
constexpr int32_t kLiveSizeIdUnknown = 9;
constexpr int32_t kStillSizeIdUnknown = 18;
constexpr int32_t kStillSizeIdRefused = 11;  // listed, but not an acceptable still size

// Sizes each shift mode takes (width, height pairs).
struct ShiftSizes {
  // One row per still shift mode with the two sizes it takes. A shift outside 0..4 has no row, and
  // CheckSIAImageSizeAndMode refuses it.
  int32_t shift;
  int32_t sizes[2][2];
};
constexpr ShiftSizes kShiftSizes[] = {
    {0, {{800, 600}, {1600, 1200}}},   {1, {{2400, 1800}, {4800, 3600}}}, {2, {{800, 600}, {1600, 1200}}},
    {3, {{2400, 1800}, {4800, 3600}}}, {4, {{3200, 2400}, {1600, 1200}}},
};

// Linear search for an exact width and height match. It returns the first matching row, or null
// when none matches. The template keeps the array length, so one function serves both tables.
template <size_t N>
const SizeRow* FindSize(const SizeRow (&rows)[N], int32_t width, int32_t height) {
  for (const SizeRow& row : rows) {
    if (row.width == width && row.height == height) return &row;
  }
  return nullptr;
}

// True when any edge of the inclusive region lies beyond the ROI's. A region sharing the ROI's
// edges counts as inside. For example, left 10 against an ROI left of 20 is outside.
bool IsRectOutside(const tagCAM_RECTANGLE_EX& region, const tagCAM_RECTANGLE_EX& roi) {
  return region.left < roi.left || region.top < roi.top || region.right > roi.right || region.bottom > roi.bottom;
}

}  // namespace

// Ids 5 and 9 are the rows the live and still tables give 1600 x 1200.
CCameraZQ13::CCameraZQ13(uint32_t frameBufferBytes) : CCameraZQCIF3(frameBufferBytes) {
  m_lvWidth = kFullWidth;
  m_lvHeight = kFullHeight;
  m_lvSizeId = 5;
  m_lvDestWidth = kFullWidth;
  m_lvDestHeight = kFullHeight;
  m_siaWidth = kFullWidth;
  m_siaHeight = kFullHeight;
  m_siaSizeId = 9;
  // Inclusive rectangle: the last column and row are width - 1 and height - 1.
  m_siaTrimmingRegion = {0, 0, kFullWidth - 1, kFullHeight - 1};
  m_siaDestWidth.store(kFullWidth);
  m_siaDestHeight.store(kFullHeight);
  // The frame-record pointers are aimed at this object's own records, which SetLvInformation and
  // SetRecInformation fill.
  m_lvFrameInformation = &m_lvRecord;
  m_pRecFrameInfo = &m_recRecord;
}

CCameraZQ13::~CCameraZQ13() {
  // The threads that reach the records stop before the members go.
  Exit();
}

// --- Parts --------------------------------------------------------------------------------------

int CCameraZQ13::CreateCameraCommonParts() {
  // The nothrow new may yield null; ownership passes to CreateCommonPartsAround either way.
  return CreateCommonPartsAround(
      std::unique_ptr<CCoordinatesConverterZQ13>(new (std::nothrow) CCoordinatesConverterZQ13()));
}

int CCameraZQ13::CreateCameraParts() {
  // Without a parts context no part is made and the result is 0.
  if (m_partsContext == nullptr) return 0;
  // Any exception from make_unique or a part's constructor becomes 0 here rather than leaving this
  // method.
  try {
    return CreateModelParts();
  } catch (...) {
    return 0;  // InitializeCamera deletes the parts made so far
  }
}

int CCameraZQ13::CreateModelParts() {
  // The parts read each live frame's measurements from the camera's frame record.
  m_pExposureController = std::make_unique<CExposureControllerZQ13>(m_partsContext.get(), &m_imageInfoV2);
  // Parts are made in order. If one throws, the ones before it stay set until deletion.
  m_pFocusIndicator = std::make_unique<CFocusIndicatorZQ13>(m_partsContext.get(), &m_imageInfoV2);
  m_pWhiteBalancer = std::make_unique<CWhiteBalancerZQ13>(m_partsContext.get(), &m_imageInfoV2, kBalancerAcceptCount);
  m_pBlackBalancer = std::make_unique<CBlackBalancerZQ13>(m_partsContext.get(), &m_imageInfoV2, kBalancerAcceptCount);
  m_pImageProcessor = std::make_unique<CImageProcesserZQ13>(m_partsContext.get());
  m_roiController = std::make_unique<CROIControllerZQ>(m_partsContext.get());
  return 1;
}

void CCameraZQ13::DeleteCameraParts() {
  // The base class deletes the shared parts; the ROI controller belongs to the ZQ13 and is reset
  // here.
  CCameraZQCIF3::DeleteCameraParts();
  m_roiController.reset();
}

// --- Sizes and binnings -------------------------------------------------------------------------

int CCameraZQ13::CheckLVImageSize(int32_t width, int32_t height) {
  return FindSize(kLiveSizes, width, height) != nullptr ? 1 : 0;
}

int32_t CCameraZQ13::GetLVImageSizeID(int32_t width, int32_t height) {
  const SizeRow* row = FindSize(kLiveSizes, width, height);
  return row != nullptr ? row->id : kLiveSizeIdUnknown;
}

int CCameraZQ13::CheckSIAImageSize(int32_t width, int32_t height) {
  return FindSize(kStillSizes, width, height) != nullptr ? 1 : 0;
}

int32_t CCameraZQ13::GetSIAImageSizeID(int32_t width, int32_t height) {
  const SizeRow* row = FindSize(kStillSizes, width, height);
  return row != nullptr ? row->id : kStillSizeIdUnknown;
}

// The first argument is ignored. Id 10 gives 2400 x 1800, and id 11 is refused before the search
// although it is in the table. Each output is written only through a non-null pointer.
int CCameraZQ13::GetSIAImageSizeAcceptable(int32_t, int32_t sizeId, int32_t* width, int32_t* height) {
  if (sizeId == kStillSizeIdRefused) return 0;
  for (const SizeRow& row : kStillSizes) {
    if (row.id != sizeId) continue;
    if (width != nullptr) *width = row.width;
    if (height != nullptr) *height = row.height;
    return 1;
  }
  return 0;
}

// Returns 1 when the binning is outside the allowed set, which is 0 and 1.
int CCameraZQ13::IsOutsideLVBinningModeParam(int32_t binning) { return binning != 0 && binning != 1 ? 1 : 0; }
int CCameraZQ13::IsOutsideSIABinningModeParam(int32_t binning) { return binning != 0 && binning != 1 ? 1 : 0; }
int CCameraZQ13::GetLVZoomBinningEnable(int32_t, int32_t binning) { return binning == 0 || binning == 1 ? 1 : 0; }

// Both live sizes work with either binning. Any other id or binning gives 0.
int CCameraZQ13::GetLVBinningSizeEnable(int32_t binning, int32_t sizeId) {
  return (sizeId == 4 || sizeId == 5) && (binning == 0 || binning == 1) ? 1 : 0;
}

// Returns 0, meaning allowed, for still CCD types 0, 1, 7 and 8.
int CCameraZQ13::IsOutsideSIACCDImageImageTypeParam(int32_t type) {
  return type == 0 || type == 1 || type == 7 || type == 8 ? 0 : 1;
}

// Binning 0 allows still ids 8, 9, 10 and 12 but not 11. Binning 1 allows any size, but only
// without shift.
int CCameraZQ13::IsSIABinningModeAllowed(int32_t binning, int32_t sizeId, int32_t shift) {
  if (binning == 0) return sizeId == 8 || sizeId == 9 || sizeId == 10 || sizeId == 12 ? 1 : 0;
  if (binning == 1) return shift == 0 ? 1 : 0;
  return 0;
}

// For example, 4800 x 3600 passes with shift 1 or 3 and fails with shift 0.
int CCameraZQ13::CheckSIAImageSizeAndMode(int32_t width, int32_t height, int32_t shift) {
  for (const ShiftSizes& row : kShiftSizes) {
    if (row.shift != shift) continue;
    for (const auto& size : row.sizes) {
      if (size[0] == width && size[1] == height) return 1;
    }
  }
  return 0;
}

// --- Colour -------------------------------------------------------------------------------------

int CCameraZQ13::SetIPColor(int mode, tagCAM_IP_COLOR_MODE color) {
  if (!CheckFuncEnable(kFuncSetIPColor)) return 0;
  // The whole change runs with live view paused.
  return WithLVPaused([&]() {
    const int32_t previous8 = m_color8;
    // Colour 8 never reaches the parts; they get mode 1, and m_color8 remembers the difference.
    m_color8 = color == kColorGrey48 ? 1 : 0;
    const auto partColor = static_cast<tagCAM_IP_COLOR_MODE>(color == kColorGrey48 ? 1 : color);
    if (m_pImageProcessor != nullptr && m_pImageProcessor->SetColor(mode, partColor) == 0) {
      // Each part failure restores m_color8. m_colorMode is updated only after both parts accept.
      m_color8 = previous8;
      return ImageProcessorFailed();
    }
    if (m_pExposureController != nullptr && m_pExposureController->SetIPColor(partColor) == 0) {
      m_color8 = previous8;
      return PartFailed(m_pExposureController.get());
    }
    // Worked before m_colorMode changes. Switching between 1 and 8 counts as a change through the
    // flag even though the part colour stays 1.
    const bool changed = partColor != m_colorMode || previous8 != m_color8;
    m_colorMode = partColor;
    const int use = partColor == kColorCustomMono ? 1 : 0;
    if (m_pExposureController != nullptr) {
      m_pExposureController->SetAECoefficientUse(use);
      // Exposure status is reset only when mode 5 is entered or the colour actually changed.
      if (use != 0 && changed) m_pExposureController->ResetExposedStatus();
    }
    if (m_pBlackBalancer != nullptr) m_pBlackBalancer->SetBBCoefficientUse(use);
    int result = 1;
    if (m_pImageProcessor != nullptr) {
      int32_t clamp = 0;
      // The OB clamp is re-read and given to both the processor and the black balancer. The
      // contrast mode is then read and written back, so it is re-applied under the new colour.
      if (m_pImageProcessor->GetOBClamp(1, &clamp) == 0) {
        result = ImageProcessorFailed();
      } else {
        m_pImageProcessor->SetOBCorrection(clamp);
        if (m_pBlackBalancer != nullptr) m_pBlackBalancer->SetOBCorrection(clamp);
        tagCAM_IP_CONTRAST_MODE contrast{};
        result = GetIPContrastMode(1, &contrast) != 0 ? SetIPContrastMode(1, contrast) : 0;
      }
    }
    // Reported even when the clamp or contrast step set result to 0.
    NoteSettingChange(changed);
    return result;
  });
}

int CCameraZQ13::GetIPColor(int mode, tagCAM_IP_COLOR_MODE* color) {
  if (CCameraZQ::GetIPColor(mode, color) == 0) return 0;
  // The base reports mode 1 for both 1 and 8; the flag turns it back into 8.
  if (color != nullptr && *color == 1 && m_color8 != 0) *color = static_cast<tagCAM_IP_COLOR_MODE>(kColorGrey48);
  return 1;
}

// --- Live-view size, ROI and CCD types ----------------------------------------------------------

int CCameraZQ13::SetLVImageSize(int mode, int32_t width, int32_t height) {
  if (!CheckFuncEnable(kFuncSetLVImageSize) || !CheckSyncMode(mode)) return 0;
  // An unlisted size gets id 9, which GetLVBinningSizeEnable refuses, so it fails before live view
  // is paused.
  const int32_t sizeId = GetLVImageSizeID(width, height);
  if (CheckLVImageSize(width, height) == 0 || GetLVBinningSizeEnable(m_lvBinning, sizeId) == 0) {
    return SetError(kCAM_LV_INVALID_IMAGE_SIZE), 0;
  }
  return WithLVPaused([&]() {
    if (m_pCoordinatesConverter != nullptr) {
      m_pCoordinatesConverter->SetLVImageSize(width, height, static_cast<tagCAM_LV_IMAGE_SIZE>(sizeId));
    }
    // Only a width change counts; the two live sizes always differ in width.
    const bool changed = width != m_lvWidth;
    m_lvWidth = width;
    m_lvHeight = height;
    m_lvSizeId = sizeId;
    // The still trimming region is recomputed for the new live size, and its result is this call's
    // result.
    const int result = RenewSIATrimmingRegion();
    NoteSettingChange(changed);
    return result;
  });
}

int CCameraZQ13::GetLVROI(int mode, tagCAM_RECTANGLE_EX* roi) {
  if (!CheckFuncEnable(kFuncGetLVROI) || !CheckSyncMode(mode)) return 0;
  if (roi == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_roiController == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  // A part failure is passed on through PartFailed; a null rectangle or missing controller sets
  // its own error.
  return m_roiController->GetROI(mode, roi, nullptr) != 0 ? 1 : PartFailed(m_roiController.get());
}

int CCameraZQ13::SetLVROI(int mode, const tagCAM_RECTANGLE_EX* roi) {
  if (!CheckFuncEnable(kFuncSetLVROI) || !CheckSyncMode(mode)) return 0;
  if (m_roiController == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  tagCAM_RECTANGLE_EX current{};
  // An ROI byte-identical to the current one, or clearing an ROI that is not active, succeeds
  // without pausing live view.
  const bool known = m_roiController->GetROI(1, &current, nullptr) != 0;
  if (roi != nullptr && known && std::memcmp(roi, &current, sizeof(current)) == 0) return 1;
  if (roi == nullptr && m_roiController->IsROIActive() == 0) return 1;
  return WithLVPaused([&]() {
    // The binning picks the line mode the controller applies.
    if (m_roiController->SetROI(mode, roi, ROILineMode(m_lvBinning)) == 0) return PartFailed(m_roiController.get());
    tagCAM_RECTANGLE_EX applied{};
    // When no ROI can be read back after the change, the parts' regions are left as they are.
    if (m_roiController->GetROI(1, &applied, nullptr) == 0) return 1;
    // A part's region outside the new ROI becomes the ROI.
    const auto follow = [&applied](auto* part) {
      // Generic lambda, so the same step serves each part type that has GetRegion and SetRegion.
      tagCAM_RECTANGLE_EX region{};
      if (part != nullptr && part->GetRegion(1, &region) != 0 && IsRectOutside(region, applied)) {
        part->SetRegion(1, &applied);
      }
    };
    follow(m_pExposureController.get());
    follow(m_pFocusIndicator.get());
    follow(m_pWhiteBalancer.get());
    follow(m_pBlackBalancer.get());
    return 1;
  });
}

int CCameraZQ13::SetLVCCDImageType(int mode, tagCAM_LV_CCD_IMAGE_TYPE type) {
  if (!CheckFuncEnable(kFuncSetLVCCDImageType) || !CheckSyncMode(mode)) return 0;
  // Only live types 0 and 1 exist.
  if (type < 0 || type > 1) return SetError(kCAM_LV_INVALID_CCD_IMAGE_TYPE), 0;
  if (m_pBoard != nullptr) {
    uint16_t word = kLVFormatRaw;
    // Without an image processor, type 0 writes word 0.
    if (type != 1) {
      word = m_pImageProcessor != nullptr
                 ? m_pImageProcessor->GetIPColorValueFW(static_cast<tagCAM_IP_COLOR_MODE>(m_colorMode))
                 : 0;
    }
    // The board is written before m_lvCcdType changes, so a failed write keeps the old type.
    // Without a board the type is only stored.
    const tagVRELRESULT written = m_pBoard->SetCameraParam(E_PRMID_LV_FORMAT, &word, 2);
    if (written != VREL_OK) return ConvertCameraBoardFuncError(written), 0;
  }
  m_lvCcdType = type;
  return 1;
}

int CCameraZQ13::SetSIACCDImageType(int mode, tagCAM_SIA_CCD_IMAGE_TYPE type) {
  if (!CheckFuncEnable(kFuncSetSIACCDImageType) || !CheckSyncMode(mode)) return 0;
  if (IsOutsideSIACCDImageImageTypeParam(type) != 0) return SetError(kCAM_SIA_INVALID_CCD_IMAGE_TYPE), 0;
  // The image processor must accept the type before it is stored.
  if (m_pImageProcessor != nullptr && m_pImageProcessor->SetSIACCDImageType(mode, type) == 0) {
    return ImageProcessorFailed();
  }
  m_siaCcdType = type;
  return 1;
}

// --- Shared with the PCI-board models -----------------------------------------------------------

int CCameraZQ13::SetEXPMode(int mode, tagCAM_EXP_MODE expMode) {
  if (!CheckFuncEnable(kFuncSetEXPMode)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetMode(mode, expMode) == 0) {
    return ExposureControllerFailed();
  }
  // The LUT mode is changed only while live or recording. The exposure adjustment state follows
  // the new mode in every state.
  const int32_t state = State();
  if ((state == kCamStateLiveView || state == kCamStateRecording) &&
      ChangeIPLUTMode(GetIPLUTModeForLV(m_hardwareFlag, m_lvBinning, expMode), 0) == 0) {
    return 0;
  }
  return ChangeEXPAdjustmentState(GetExpAdjustmentMode(expMode), 0);
}

int CCameraZQ13::SetBBRGBOffset(int mode, int16_t red, int16_t green, int16_t blue) {
  if (!CheckFuncEnable(kFuncSetBBRGBOffset)) return 0;
  if (m_pBlackBalancer == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  return m_pBlackBalancer->SetRGBOffset(mode, red, green, blue) != 0 ? 1 : PartFailed(m_pBlackBalancer.get());
}

// --- Checks -------------------------------------------------------------------------------------

int CCameraZQ13::GetRECFrameRate(int32_t, tagCAM_REC_BINNING_MODE binning, uint32_t* rate) {
  // Binning 0 gives 15 and binning 1 gives 27. A null output or another binning gives 0 without
  // setting an error.
  if (rate == nullptr || (binning != 0 && binning != 1)) return 0;
  *rate = binning == 0 ? 15 : 27;
  return 1;
}

uint32_t CCameraZQ13::GetRecCacheSize() { return kRecCacheBytes; }

uint16_t CCameraZQ13::CheckCamInitStatus(uint16_t status) {
  return (status & kInitCompleteBits) == kInitCompleteBits ? 8 : 12;
}

// The format is ignored, and a null region fails.
int CCameraZQ13::CheckRecordTrimmingRegion(tagCAM_REC_FORMAT, const tagRECT* region) {
  if (region == nullptr) return 0;
  return region->right - region->left < kRecordWidthLimit && region->bottom - region->top < kRecordHeightLimit ? 1 : 0;
}

int CCameraZQ13::RenewRectSIATrimmingRegion(tagCAM_LV_CONDITION* condition) {
  // Without a converter or condition the region is kept and the call succeeds.
  if (m_pCoordinatesConverter == nullptr || condition == nullptr) return 1;
  tagCAM_RECTANGLE_EX region{};
  tagCAM_CCD_REGION sensor{};
  // The region is first mapped into the current live condition, then checked against the sensor.
  // The sensor result is only a check; on failure the stored region is unchanged.
  if (m_pCoordinatesConverter->ConvertRegionInCurrentLVCondition(condition, &m_siaTrimmingRegion, &region, 0) == 0 ||
      m_pCoordinatesConverter->ConvertToCCDCoordinates(&region, &sensor, 0) == 0) {
    return SetError(kCAM_SIA_INVALID_TRIMMING_REGION), 0;
  }
  m_siaTrimmingRegion = region;
  return 1;
}

// --- Shading ------------------------------------------------------------------------------------

int32_t CCameraZQ13::ShadingImageBytes() {
  tagCAM_CCD_REGION full{};
  if (m_pCoordinatesConverter == nullptr || m_pCoordinatesConverter->GetCCDFullRegion(&full) == 0) return 0;
  // Two bytes for each pixel of the full sensor region, or 0 without a converter.
  return static_cast<int32_t>(full.width * full.height * 2);
}

int CCameraZQ13::GetShadingImageSize(int mode, int32_t* bytes) {
  if (!CheckFuncEnable(kFuncGetShadingImageSize) || !CheckSyncMode(mode)) return 0;
  if (bytes == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *bytes = ShadingImageBytes();
  return 1;
}

int CCameraZQ13::CreateShadingData(int mode, void* data, uint8_t fill) {
  // No function-enable check here; both callers make it.
  if (!CheckSyncMode(mode)) return 0;
  if (data == nullptr) return 0;
  // Exactly the bytes GetShadingImageSize announces.
  std::memset(data, fill, static_cast<size_t>(ShadingImageBytes()));
  return 1;
}

int CCameraZQ13::CreateBlackShadingCorrectionData(int mode, tagCAM_RATIONAL*, void* data) {
  if (!CheckFuncEnable(kFuncCreateBlackShadingCorrectionData)) return 0;
  // The rational is ignored; black data is all zero bytes.
  return CreateShadingData(mode, data, 0x00);
}

int CCameraZQ13::CreateWhiteShadingCorrectionData(int mode, tagCAM_RATIONAL*, void*, void* data) {
  if (!CheckFuncEnable(kFuncCreateWhiteShadingCorrectionData)) return 0;
  // The rational and the first buffer are ignored; white data is all 0xFF.
  return CreateShadingData(mode, data, 0xFF);
}

// --- Defaults -----------------------------------------------------------------------------------

int CCameraZQ13::InitDefaultZQ() {
  // When IsInitializeParam reports 0, no default is applied and the result is success.
  if (IsInitializeParam() == 0) return 1;
  uint32_t newAsymmetry = 0;
  if (IsNewAsymmetryCmdFirmware(&newAsymmetry) == 0) return 0;
  if (m_pImageProcessor != nullptr) m_pImageProcessor->SetNewAsymmetryCmdFlag(static_cast<int>(newAsymmetry));
  const tagCAM_RECTANGLE_EX fullArea{0, 0, kFullWidth - 1, kFullHeight - 1};
  // The same 1/15000 serves as the first rotation rational and the manual shutter speed.
  tagCAM_RATIONAL shutter{1, 15000};
  tagCAM_ROTATE_RATIONALS rotation{};
  rotation.rationals[0] = shutter;
  tagCAM_RATIONAL limit{1, 4};
  const tagCAM_IP_LEVEL_ADJUST_EX level{0, 0, 4095, 1.0, 0, 1023};
  // The chain stops at the first failing setter, leaving later ones unapplied. The comma
  // expression ignores SetLVBinningMode's result. The rotation and manual shutter are set under
  // exposure mode 0 before mode 1 is chosen. SetIPColor comes after the contrast mode and
  // re-applies it.
  const bool settings =
      SetLastError(1, kCAM_NO_ERROR, nullptr) != 0 && SetLVImageSize(1, kFullWidth, kFullHeight) != 0 &&
      (SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(0)), true) && SetLVROI(1, nullptr) != 0 &&
      SetBytesAChannel(1) != 0 &&
      SetSIAImageSizeAndMode(1, kFullWidth, kFullHeight, static_cast<tagCAM_SIA_SHIFT_MODE>(0)) != 0 &&
      SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(0)) != 0 && SetSIATrimmingRegion(1, nullptr) != 0 &&
      SetSIAShiftBitsFor16(1, 4) != 0 && SetSIAAccumulateMode(1, static_cast<tagCAM_SIA_ACCUMULATE_MODE>(0)) != 0 &&
      SetSIAAccumulateTimes(1, 1) != 0 && SetRECImageSize(1, kFullWidth, kFullHeight) != 0 &&
      SetRECBinningMode(1, static_cast<tagCAM_REC_BINNING_MODE>(0)) != 0 && SetRECTrimmingRegion(1, 1, nullptr) != 0 &&
      SetEXPAdjustment(1, 0) != 0 && SetEXPTargetValue(1, 87) != 0 && SetEXPAeRegion(1, &fullArea) != 0 &&
      SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0)) != 0 && SetExposureRotation(1, 1, &rotation) != 0 &&
      SetEXPManualShutterSpeed(1, &shutter) != 0 && SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(1)) != 0 &&
      SetEXPAeLock(1, static_cast<tagCAM_AE_LOCK_STATE>(1)) != 0 && SetEXPIso(1, 200) != 0 &&
      SetEXPOneTimeAEConditions(1, 5, 10000) != 0 &&
      SetEXPGainedExposureMode(1, static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(0)) != 0 &&
      SetEXPRealExposureLimit(1, &limit) != 0 && SetBBMode(1, static_cast<tagCAM_BB_MODE>(0)) != 0 &&
      SetBBRegion(1, nullptr) != 0 && SetBBRGBOffset(1, 0, 0, 0) != 0 &&
      SetWBMode(1, static_cast<tagCAM_WB_MODE>(2)) != 0 && SetWBRegion(1, nullptr) != 0 &&
      SetWBRGBGain(1, 1.0, 1.0, 1.0) != 0 && SetFCSRegion(1, &fullArea) != 0 &&
      SetIPSharpness(1, static_cast<tagCAM_IP_SHARPNESS>(1)) != 0 &&
      SetIPCustomBWCoefficient(1, 0.299, 0.587, 0.114) != 0 &&
      SetIPContrastMode(1, static_cast<tagCAM_IP_CONTRAST_MODE>(1)) != 0 &&
      Set8ColorAdjustmentMode(1, static_cast<tagCAM_IP_8COLOR_ADJUSTMENT_MODE>(0), 0, 0, 0, 0) != 0 &&
      SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(0)) != 0 &&
      SetIPColorSpace(1, static_cast<tagCAM_IP_COLOR_SPACE_MODE>(0)) != 0 && SetIPLuminanceLevel(1, &level) != 0;
  if (!settings) return 0;
  // Anti-halation and device noise reduction are set only with the extended image processor.
  if (m_extendImageProcessor != 0 &&
      (SetAntiHalationMode(1, static_cast<tagCAM_IP_ANTI_HALATION_MODE>(0), 10, 64, 30) == 0 ||
       SetDevNoiseReductionMode(1, static_cast<tagCAM_IP_DEV_NR_MODE>(0)) == 0)) {
    return 0;
  }
  // The OB clamp is re-read after every setting and given to the processor and the black balancer.
  if (m_pImageProcessor != nullptr) {
    int32_t clamp = 0;
    if (m_pImageProcessor->GetOBClamp(1, &clamp) == 0) return ImageProcessorFailed();
    m_pImageProcessor->SetOBCorrection(clamp);
    if (m_pBlackBalancer != nullptr) m_pBlackBalancer->SetOBCorrection(clamp);
  }
  // The qualified name calls the CIF3 version directly, passing over any override.
  if (CCameraZQCIF3::SetTriggerCondition(1, 0, 0, 0.0, 0, 0, 0) == 0) return 0;
  return InitDefault();
}

// --- Registration -------------------------------------------------------------------------------

namespace {

// Plain new: failure throws rather than returning null.
CCameraCore* MakeZQ13(uint32_t frameBufferBytes) { return new CCameraZQ13(frameBufferBytes); }

// Registration happens at static initialisation. The hooks returned are kept but unused, and the
// second hook is null.
[[maybe_unused]] const CameraModelHooks kPreviousZQ13 = RegisterCameraModel(CameraModel::ZQ13, {&MakeZQ13, nullptr});

}  // namespace
