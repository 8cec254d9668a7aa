// Still-image settings: accumulation, bytes a channel, shift, size, binning, trimming, CCD type.
// They take effect at the next capture; nothing here pauses live view.
#include "board/VirtualCamera.h"
#include "driver/CameraZQ.h"
#include "parts/BlackBalancer.h"
#include "parts/CoordinatesConverter.h"
#include "parts/PartsTypes.h"

// Holds the still-image capture settings in member fields and checks each one against its range.
// Byte depth, size, binning and CCD type are also written to a 2-byte head parameter when a board
// is present, and the member changes only after that write succeeds. Getters return the stored
// fields, except byte depth and CCD type, which are read back from the head when there is a board.
// A binning change first re-runs SetSIAImageSize under the new binning and then restores the old
// one. A trimming region is stored together with the live-view condition it was given in, and the
// getters convert it for the current condition or for the capture size.
int CCameraZQ::CheckSIAImageSize(int32_t, int32_t) { return 0; }
int32_t CCameraZQ::GetSIAImageSizeID(int32_t, int32_t) { return 18; }
int CCameraZQ::GetSIABinningSizeEnable(int32_t, int32_t) { return 0; }
int CCameraZQ::GetSIAImageSizeAcceptable(int32_t, int32_t, int32_t*, int32_t*) { return 0; }
uint16_t CCameraZQ::GetSIAImageSizeValueFW(int32_t) { return 0; }
// Returns 1 for anything outside 0..2, so only 0, 1 and 2 pass.
int CCameraZQ::IsOutsideSIABinningModeParam(int32_t binning) { return binning < 0 || binning > 2 ? 1 : 0; }
int CCameraZQ::IsOutsideSIACCDImageImageTypeParam(int32_t type) { return type < 0 || type > 2 ? 1 : 0; }
// Maps 1 and 2 to themselves and every other value, including 0, to 0.
uint16_t CCameraZQ::GetSIACCDImageTypeValueFW(int32_t type) {
  return type == 1 || type == 2 ? static_cast<uint16_t>(type) : 0;
}
// Accepts head values 0..2 only; on a larger value or a null output it returns 0 and leaves *type
// untouched.
int CCameraZQ::GetSIACCDImageTypeValue(uint16_t value, int32_t* type) {
  if (value > 2 || type == nullptr) return 0;
  *type = value;
  return 1;
}

// Writes one 2-byte head parameter; 0 with the converted board error on failure.
static int WriteHead(CCameraZQ& camera, CVirtualCamera* board, tagE_PRMID parameter, uint16_t value) {
  const tagVRELRESULT result = board->SetCameraParam(parameter, &value, 2);
  // The comma operator discards the conversion's result, so the caller sees 0 and the converted
  // code is what remains stored as the error.
  if (result != VREL_OK) return camera.ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// Reads one 2-byte head parameter into value; 0 with the converted board error on failure.
static int ReadHead(CCameraZQ& camera, CVirtualCamera* board, tagE_PRMID parameter, uint16_t* value) {
  // The buffer size, passed by address to GetCameraParam.
  int32_t bytes = 2;
  const tagVRELRESULT result = board->GetCameraParam(parameter, value, &bytes);
  if (result != VREL_OK) return camera.ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// Expands to code that uses a local named mode, so it only compiles in methods with a mode
// parameter; a failed check returns 0 without setting an error here.
#define ZQ_SIA_CHECKS(function) \
  if (!CheckFuncEnable(function) || !CheckSyncMode(mode)) return 0

// A getter's output must be given.
#define ZQ_SIA_OUTPUT(pointer) \
  if ((pointer) == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0

// Only 0..2 are accepted, and the value is only stored: no head write happens.
int CCameraZQ::SetSIAAccumulateMode(int mode, tagCAM_SIA_ACCUMULATE_MODE accumulate) {
  ZQ_SIA_CHECKS(kFuncSetSIAAccumulateMode);
  if (accumulate < 0 || accumulate > 2) return SetError(kCAM_SIA_INVALID_ACCUMULATE_MODE), 0;
  m_siaAccumulateMode = accumulate;
  return 1;
}

int CCameraZQ::GetSIAAccumulateMode(int mode, tagCAM_SIA_ACCUMULATE_MODE* accumulate) {
  ZQ_SIA_CHECKS(kFuncGetSIAAccumulateMode);
  ZQ_SIA_OUTPUT(accumulate);
  *accumulate = static_cast<tagCAM_SIA_ACCUMULATE_MODE>(m_siaAccumulateMode);
  return 1;
}

int CCameraZQ::SetSIAAccumulateTimes(int mode, int32_t times) {
  ZQ_SIA_CHECKS(kFuncSetSIAAccumulateTimes);
  // Inclusive range: 1 and 64 pass, 0 and 65 are rejected.
  if (times < 1 || times > 64) return SetError(kCAM_SIA_INVALID_ACCUMULATE_TIMES), 0;
  m_siaAccumulateTimes = times;
  return 1;
}

int CCameraZQ::GetSIAAccumulateTimes(int mode, int32_t* times) {
  ZQ_SIA_CHECKS(kFuncGetSIAAccumulateTimes);
  ZQ_SIA_OUTPUT(times);
  *times = m_siaAccumulateTimes;
  return 1;
}

int CCameraZQ::SetSIABytesAChannel(int mode, int32_t bytes) {
  ZQ_SIA_CHECKS(kFuncSetSIABytesAChannel);
  if (bytes != 1 && bytes != 2) return SetError(kCAM_SIA_INVALID_BYTES_A_CHANNEL), 0;
  // The head codes 1 byte as 0 and 2 bytes as 1. If the write fails, the member and the black
  // balancer's LUT keep their old values; without a board the value is only stored.
  if (m_pBoard != nullptr && WriteHead(*this, m_pBoard.get(), E_PRMID_SIA_BYTES_A_CHANNEL, bytes == 1 ? 0 : 1) == 0)
    return 0;
  m_siaBytesAChannel = bytes;
  if (m_pBlackBalancer != nullptr) m_pBlackBalancer->SelectLUT(bytes);
  return 1;
}

int CCameraZQ::GetSIABytesAChannel(int mode, int32_t* bytes) {
  ZQ_SIA_CHECKS(kFuncGetSIABytesAChannel);
  ZQ_SIA_OUTPUT(bytes);
  // Without a board the stored value is returned; with one the head is the source, so its code is
  // decoded instead.
  if (m_pBoard == nullptr) {
    *bytes = m_siaBytesAChannel;
    return 1;
  }
  uint16_t code = 0;
  if (ReadHead(*this, m_pBoard.get(), E_PRMID_SIA_BYTES_A_CHANNEL, &code) == 0) return 0;
  // Only codes 0 and 1 are defined; any other head value is reported as an undefined parameter.
  if (code > 1) return SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR), 0;
  *bytes = code == 0 ? 1 : 2;
  return 1;
}

int CCameraZQ::SetSIAShiftBitsFor16(int mode, int32_t bits) {
  ZQ_SIA_CHECKS(kFuncSetSIAShiftBitsFor16);
  // Inclusive range -15..15; stored only.
  if (bits < -15 || bits > 15) return SetError(kCAM_SIA_INVALID_SHIFT_BITS_FOR_16), 0;
  m_siaShiftBits = bits;
  return 1;
}

int CCameraZQ::GetSIAShiftBitsFor16(int mode, int32_t* bits) {
  ZQ_SIA_CHECKS(kFuncGetSIAShiftBitsFor16);
  ZQ_SIA_OUTPUT(bits);
  *bits = m_siaShiftBits;
  return 1;
}

int CCameraZQ::SetSIAImageSize(int mode, int32_t width, int32_t height) {
  ZQ_SIA_CHECKS(kFuncSetSIAImageSize);
  if (CheckSIAImageSize(width, height) == 0) return SetError(kCAM_SIA_INVALID_IMAGE_SIZE), 0;
  const int32_t id = GetSIAImageSizeID(width, height);
  int32_t acceptedWidth = width;
  int32_t acceptedHeight = height;
  // The check uses the current binning. GetSIAImageSizeAcceptable may change acceptedWidth and
  // acceptedHeight through their addresses: the head then gets the firmware value for the accepted
  // size, while the members keep the requested width and height.
  if (GetSIABinningSizeEnable(m_siaBinning, id) == 0 ||
      GetSIAImageSizeAcceptable(m_siaBinning, id, &acceptedWidth, &acceptedHeight) == 0) {
    return SetError(kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE), 0;
  }
  if (m_pBoard != nullptr && WriteHead(*this, m_pBoard.get(), E_PRMID_SIA_SIZE,
                                       GetSIAImageSizeValueFW(GetSIAImageSizeID(acceptedWidth, acceptedHeight))) == 0) {
    return 0;
  }
  // Reached only after the head write succeeded, so a failure leaves the previous size, size id
  // and converter state in place.
  m_siaWidth = width;
  m_siaHeight = height;
  m_siaSizeId = id;
  if (m_pCoordinatesConverter != nullptr) {
    m_pCoordinatesConverter->SetSIAImageSize(static_cast<tagCAM_SIA_IMAGE_SIZE>(id));
  }
  return 1;
}

int CCameraZQ::GetSIAImageSize(int mode, int32_t* width, int32_t* height) {
  ZQ_SIA_CHECKS(kFuncGetSIAImageSize);
  if (width == nullptr || height == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *width = m_siaWidth;
  *height = m_siaHeight;
  return 1;
}

int CCameraZQ::SetSIABinningMode(int mode, tagCAM_SIA_BINNING_MODE binning) {
  ZQ_SIA_CHECKS(kFuncSetSIABinningMode);
  // First the range check, then whether the new binning works with the size id now stored.
  if (IsOutsideSIABinningModeParam(binning) != 0) return SetError(kCAM_SIA_INVALID_BINNING_MODE), 0;
  if (GetSIABinningSizeEnable(binning, m_siaSizeId) == 0)
    return SetError(kCAM_SIA_CANNOT_SET_SPECIFIED_BINNING_MODE), 0;
  const int32_t previous = m_siaBinning;
  // SetSIAImageSize reads m_siaBinning, so the new binning is put in for the trial call. If the
  // trial succeeds, that call also writes the size to the head and updates the size members and
  // the converter.
  m_siaBinning = binning;
  const int sizeFits = SetSIAImageSize(1, m_siaWidth, m_siaHeight);
  // Restored before the result is checked, so the binning stays at its old value both when the
  // trial fails and when the head write below fails.
  m_siaBinning = previous;
  // Any error the size call stored is replaced by the binning error.
  if (sizeFits == 0) return SetError(kCAM_SIA_CANNOT_SET_SPECIFIED_BINNING_MODE), 0;
  if (m_pBoard != nullptr &&
      WriteHead(*this, m_pBoard.get(), E_PRMID_SIA_BINNING, static_cast<uint16_t>(binning)) == 0) {
    return 0;
  }
  m_siaBinning = binning;
  if (m_pBlackBalancer != nullptr) m_pBlackBalancer->SetSIABinningMode(binning);
  return 1;
}

int CCameraZQ::GetSIABinningMode(int mode, tagCAM_SIA_BINNING_MODE* binning) {
  ZQ_SIA_CHECKS(kFuncGetSIABinningMode);
  ZQ_SIA_OUTPUT(binning);
  *binning = static_cast<tagCAM_SIA_BINNING_MODE>(m_siaBinning);
  return 1;
}

int CCameraZQ::SetSIATrimmingRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  ZQ_SIA_CHECKS(kFuncSetSIATrimmingRegion);
  // A null region turns trimming off; the previously stored region is kept but no longer used by
  // the capture size.
  if (region == nullptr) {
    m_siaTrimming = 0;
    return 1;
  }
  tagCAM_CCD_REGION sensor{};
  // The conversion to CCD coordinates serves only as a validity check, and its result is
  // discarded. Without a converter every region is rejected.
  if (m_pCoordinatesConverter == nullptr || m_pCoordinatesConverter->ConvertToCCDCoordinates(region, &sensor, 0) == 0) {
    return SetError(kCAM_SIA_INVALID_TRIMMING_REGION), 0;
  }
  m_siaTrimming = 1;
  m_siaTrimmingRegion = *region;
  MemoryLVCondition();  // the condition the region was given in
  return 1;
}

int CCameraZQ::GetSIATrimmingRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  ZQ_SIA_CHECKS(kFuncGetSIATrimmingRegion);
  ZQ_SIA_OUTPUT(region);
  // The region as it lies in the current live-view condition; while a recording runs (or its
  // end is processed) the condition and region saved at its start.
  const bool recording = m_recording.load() != 0 || m_recordingEnd.load() != 0;
  const tagCAM_LV_CONDITION& condition = recording ? m_savedLvCondition : m_lvCondition;
  const tagCAM_RECTANGLE_EX& stored = recording ? m_savedSiaTrimmingRegion : m_siaTrimmingRegion;
  // Without a converter the stored region is returned unconverted.
  if (m_pCoordinatesConverter == nullptr) {
    *region = stored;
    return 1;
  }
  tagCAM_RECTANGLE_EX converted{};
  if (m_pCoordinatesConverter->ConvertRegionInCurrentLVCondition(&condition, &stored, &converted, 0) == 0) {
    return SetError(kCAM_SIA_INVALID_TRIMMING_REGION), 0;
  }
  // Only the recording case gets this extra adjustment of the converted region.
  if (recording) ConvertRegionGet(&converted);
  *region = converted;
  return 1;
}

int CCameraZQ::SetSIACCDImageType(int mode, tagCAM_SIA_CCD_IMAGE_TYPE type) {
  ZQ_SIA_CHECKS(kFuncSetSIACCDImageType);
  if (IsOutsideSIACCDImageImageTypeParam(type) != 0) return SetError(kCAM_SIA_INVALID_CCD_IMAGE_TYPE), 0;
  // The head parameter may only be written once the board reports its FPGA as configured; a failed
  // status query or an unfinished configuration each stops before the write.
  if (m_pBoard != nullptr) {
    tagE_CONFIGSTATUS status = E_CONFIGSTATUS_NOT_CONFIGURED;
    const tagVRELRESULT result = m_pBoard->GetFPGAConfigurationStatus(&status);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    if (status != E_CONFIGSTATUS_CONFIGURED) return SetError(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED), 0;
    if (WriteHead(*this, m_pBoard.get(), E_PRMID_SIA_CCD_TYPE, GetSIACCDImageTypeValueFW(type)) == 0) return 0;
  }
  m_siaCcdType = type;
  return 1;
}

int CCameraZQ::GetSIACCDImageType(int mode, tagCAM_SIA_CCD_IMAGE_TYPE* type) {
  ZQ_SIA_CHECKS(kFuncGetSIACCDImageType);
  ZQ_SIA_OUTPUT(type);
  // Without a board the stored type is returned. With one, the head is read after the same
  // FPGA-configured check, and a value above 2 is reported as undefined.
  if (m_pBoard == nullptr) {
    *type = static_cast<tagCAM_SIA_CCD_IMAGE_TYPE>(m_siaCcdType);
    return 1;
  }
  tagE_CONFIGSTATUS status = E_CONFIGSTATUS_NOT_CONFIGURED;
  const tagVRELRESULT result = m_pBoard->GetFPGAConfigurationStatus(&status);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  if (status != E_CONFIGSTATUS_CONFIGURED) return SetError(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED), 0;
  uint16_t value = 0;
  if (ReadHead(*this, m_pBoard.get(), E_PRMID_SIA_CCD_TYPE, &value) == 0) return 0;
  int32_t decoded = 0;
  if (GetSIACCDImageTypeValue(value, &decoded) == 0) return SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR), 0;
  *type = static_cast<tagCAM_SIA_CCD_IMAGE_TYPE>(decoded);
  return 1;
}

namespace {

// Pre-capture on the large still sizes takes its first image at 1360 x 1024.
bool PreCaptureOnLargeSize(int32_t preCapture, int32_t sizeId) { return preCapture == 1 && sizeId >= 3 && sizeId <= 6; }

// Inclusive extent, with the corners allowed in either order: left 10 and right 3 give width 8,
// the same as left 3 and right 10.
void RegionSize(const tagCAM_RECTANGLE_EX& region, int32_t* width, int32_t* height) {
  *width = (region.right >= region.left ? region.right - region.left : region.left - region.right) + 1;
  *height = (region.bottom >= region.top ? region.bottom - region.top : region.top - region.bottom) + 1;
}

}  // namespace

void CCameraZQ::DetermineSIADestinationSizeForCopy(int32_t* width, int32_t* height) const {
  // CCD types 1 to 6 each fix the size regardless of the stored size; for example, type 2 gives
  // 4302 x 3150.
  switch (m_siaCcdType) {
    case 1:
    case 3:
      *width = 1434, *height = 1050;
      return;
    case 2:
      *width = 4302, *height = 3150;
      return;
    case 4:
      *width = 1434, *height = 525;
      return;
    case 5:
      *width = 1434, *height = 262;
      return;
    case 6:
      *width = 1434, *height = 131;
      return;
    default:
      break;
  }
  // Reached for CCD type 0 and any unlisted type: a pre-capture on size ids 3..6 gives 1360 x
  // 1024, otherwise the stored still size.
  if (PreCaptureOnLargeSize(GetSIAPreCaptureModeValue(), m_siaSizeId)) {
    *width = 1360, *height = 1024;
    return;
  }
  *width = m_siaWidth;
  *height = m_siaHeight;
}

// (width, height) is the image a capture delivers; (fullWidth, fullHeight) the second, full
// image of a pre-capture (the same as the first without one).
int CCameraZQ::GetSIACaptureImageSize(int mode, int32_t* width, int32_t* height, int32_t* fullWidth,
                                      int32_t* fullHeight) {
  ZQ_SIA_CHECKS(kFuncGetSIACaptureImageSize);
  ZQ_SIA_OUTPUT(width);
  ZQ_SIA_OUTPUT(height);
  ZQ_SIA_OUTPUT(fullWidth);
  ZQ_SIA_OUTPUT(fullHeight);
  int32_t destinationWidth = 0;
  int32_t destinationHeight = 0;
  DetermineSIADestinationSizeForCopy(&destinationWidth, &destinationHeight);
  const int32_t preCapture = GetSIAPreCaptureModeValue();
  // With a non-zero CCD type, both images are the fixed destination size and trimming is ignored.
  if (m_siaCcdType != 0) {
    *width = *fullWidth = destinationWidth;
    *height = *fullHeight = destinationHeight;
    return 1;
  }
  if (m_siaTrimming == 0) {
    // With pre-capture on and no trimming, the first image is the stored size while the full one
    // is the destination size. For example, pre-capture 1 with size id 4 gives the stored size and
    // 1360 x 1024.
    if (preCapture != 0) {
      *width = m_siaWidth, *height = m_siaHeight;
    } else {
      *width = destinationWidth, *height = destinationHeight;
    }
    *fullWidth = destinationWidth;
    *fullHeight = destinationHeight;
    return 1;
  }
  // Trimming on: the stored region in full still-image coordinates, and for a pre-capture on a
  // large size also in the pre-capture image's.
  tagCAM_RECTANGLE_EX first{};
  // Trimming needs the converter; without one, or on a failed conversion, the call fails.
  if (m_pCoordinatesConverter == nullptr ||
      m_pCoordinatesConverter->ConvertTrimmingRegion(&m_siaTrimmingRegion, &first, 0) == 0) {
    return SetError(kCAM_SIA_INVALID_TRIMMING_REGION), 0;
  }
  // Starts as a copy, so without a pre-capture on a large size both reported sizes are equal.
  tagCAM_RECTANGLE_EX second = first;
  if (PreCaptureOnLargeSize(preCapture, m_siaSizeId) &&
      m_pCoordinatesConverter->ConvertTrimmingRegionForPreCaptureImage(&m_siaTrimmingRegion, &second) == 0) {
    return SetError(kCAM_SIA_INVALID_TRIMMING_REGION), 0;
  }
  int32_t w = 0, h = 0, w2 = 0, h2 = 0;
  RegionSize(first, &w, &h);
  RegionSize(second, &w2, &h2);
  *width = w, *height = h, *fullWidth = w2, *fullHeight = h2;
  return 1;
}

// Makes the same checks as the file's macros, written out, and returns the stored mode without a
// head read.
int CCameraZQ::GetSIAPreCaptureMode(int mode, tagCAM_SIA_PRECAPTUREMODE* preCapture) {
  if (!CheckFuncEnable(kFuncGetSIAPreCaptureMode) || !CheckSyncMode(mode)) return 0;
  if (preCapture == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *preCapture = m_preCaptureMode;
  return 1;
}
