// The PCI-board generation base and the ZQ10 model.
#include "driver/CameraZQ10.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "board/VirtualCamera.h"
#include "driver/CameraModels.h"
#include "driver/ErrorConverterZQ.h"
#include "driver/FunctionEnable.h"
#include "parts/CoordinatesConverter.h"
#include "parts/BlackBalancer.h"
#include "parts/ExposureControllerModels.h"
#include "parts/FocusIndicator.h"
#include "parts/ImageProcessor.h"
#include "parts/WhiteBalancer.h"
#include "parts/PartsTypes.h"

namespace {

// Transfer geometry by image type, one table for live view and stills: {type, pixels (32-bit
// words) per line, lines per transfer, transfers a frame}. A transfer is X x Y x 4 bytes.
struct TransferRow {
  int32_t type;
  int32_t x;
  int32_t y;
  int32_t transfers;
};
// Worked example: type 3 moves 1360 x 512 x 4 = 2,785,280 bytes in each of 2 transfers. Types are
// matched exactly, so any type missing from this table falls through to kNoTransfer.
constexpr TransferRow kTransferZQ10[] = {
    {1, 340, 256, 1},   {2, 680, 512, 1},   {3, 1360, 512, 2},   {4, 680, 1536, 3},
    {5, 1360, 768, 12}, {29, 1434, 525, 2}, {30, 1434, 630, 15},
};
// Returned for an unknown type, so every transfer getter then answers 0 rather than failing.
constexpr TransferRow kNoTransfer{0, 0, 0, 0};

// Linear search that returns the first row with this type. The reference points into static
// storage, so callers may keep it.
const TransferRow& FindTransfer(int32_t type) {
  for (const TransferRow& row : kTransferZQ10) {
    if (row.type == type) return row;
  }
  return kNoTransfer;
}

// The product is taken in 32 bits. The largest row, 680 x 1536 x 4 = 4,177,920, fits with room to
// spare.
uint32_t PacketBytes(const TransferRow& row) {
  return static_cast<uint32_t>(row.x) * static_cast<uint32_t>(row.y) * 4u;
}

// Still-image sizes in search order: {width, height, size id, firmware value}.
struct SiaSizeRow {
  int32_t width;
  int32_t height;
  int32_t id;
  uint16_t firmware;
};
// Ids do not follow table order, and one firmware value can serve several ids (3 for ids 4 and 6).
// Each id appears once, so a lookup by id finds a single row, e.g. 2070 x 1548 gives id 5 and
// firmware 2.
constexpr SiaSizeRow kSiaSizesZQ10[] = {
    {340, 256, 0, 0},   {680, 512, 1, 0},   {1360, 1024, 2, 1}, {2040, 1536, 3, 2},
    {4080, 3072, 4, 3}, {4140, 3096, 6, 3}, {2070, 1548, 5, 2},
};
// Returned by GetSIAImageSizeID when no row matches exactly; CheckSIAImageSize tests for it.
constexpr int32_t kUnknownSiaSize = 18;

// LUT mode (0 hardware, 1 software) live view needs: [hardware flag][LV binning][exposure mode].
constexpr int8_t kLutModeForLV[2][4][13] = {
    {{0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0},
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}},
    {{0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0},
     {0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0},
     {0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0},
     {0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0}},
};

// Plain new, so an allocation failure throws rather than returning null.
CCameraCore* MakeZQ10(uint32_t bytes) { return new CCameraZQ10(bytes); }
// Registers the factory for CameraModel::ZQ10 during static initialisation of this file; the
// variable exists only so the call runs, and its value is not used.
[[maybe_unused]] const CameraModelHooks kPreviousZQ10 = RegisterCameraModel(CameraModel::ZQ10, {&MakeZQ10, nullptr});

}  // namespace

// --- CCameraZQ1X ----------------------------------------------------------------------------

CCameraZQ1X::CCameraZQ1X(uint32_t frameBufferBytes) : CCameraZQ(frameBufferBytes) {}
CCameraZQ1X::~CCameraZQ1X() = default;

// Shared by the whole generation: the answer comes from the FuncEnableZQ1X table, not from the
// model.
int CCameraZQ1X::GetFuncEnable(int32_t function, int32_t state) { return FuncEnableZQ1X(function, state); }

// Applies the defaults in a fixed order with mode 1 and stops at the first setter returning 0.
// Settings applied before that point stay applied. The model-specific InitDefault7X runs last.
int CCameraZQ1X::InitDefault() {
  if (SetSIAShiftBitsFor16(1, 6) == 0) return 0;
  if (SetSIAPreCaptureMode(1, static_cast<tagCAM_SIA_PRECAPTUREMODE>(0)) == 0) return 0;
  if (SetWBMode(1, static_cast<tagCAM_WB_MODE>(2)) == 0 || SetWBRegion(1, nullptr) == 0 ||
      SetWBRGBGain(1, 1.0, 1.0, 1.0) == 0) {
    return 0;
  }
  if (SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(0)) == 0 ||
      SetIPContrastMode(1, static_cast<tagCAM_IP_CONTRAST_MODE>(1)) == 0) {
    return 0;
  }
  return InitDefault7X();
}

// Sets channels 0 to 3 to the same level record. A failure on one channel leaves the earlier
// channels already changed.
int CCameraZQ1X::InitDefaultIPLuminanceLevel() {
  for (int32_t channel = 0; channel <= 3; ++channel) {
    const tagCAM_IP_LEVEL_ADJUST_EX level{channel, 0, 2047, 1.0, 0, 1023};
    if (SetIPLuminanceLevel(1, &level) == 0) return 0;
  }
  return 1;
}

// --- CCameraZQ10 ----------------------------------------------------------------------------

CCameraZQ10::CCameraZQ10(uint32_t frameBufferBytes) : CCameraZQ1X(frameBufferBytes) {}
// The camera's threads stop here, while the model's operations still exist: a report or frame
// still in flight may call them until the threads have ended.
CCameraZQ10::~CCameraZQ10() { Exit(); }

// snprintf truncates to size - 1 characters and still terminates, so size 6 yields "CCame". The
// call returns 1 even when the name was cut.
int CCameraZQ10::GetTypeID(char* text, int32_t size) {
  if (text == nullptr || size <= 0) return 0;
  std::snprintf(text, static_cast<size_t>(size), "%s", "CCameraZQ10");
  return 1;
}

// The nothrow allocation hands CreateCommonPartsAround an empty pointer on failure instead of
// throwing.
int CCameraZQ10::CreateCameraCommonParts() {
  return CreateCommonPartsAround(
      std::unique_ptr<CCoordinatesConverterZQ10>(new (std::nothrow) CCoordinatesConverterZQ10()));
}

int CCameraZQ10::CreateCameraParts() {
  // Every part keeps a raw pointer to the context, so the context must exist before the parts and
  // outlive them.
  if (m_partsContext == nullptr) return 0;
  try {
    m_pExposureController = std::make_unique<CExposureControllerZQ10>(m_partsContext.get());
    m_pFocusIndicator = std::make_unique<CFocusIndicatorZQ>(m_partsContext.get());
    m_pWhiteBalancer = std::make_unique<CWhiteBalancerZQ10>(m_partsContext.get(), 2);
    m_pBlackBalancer = std::make_unique<CBlackBalancerZQ>(m_partsContext.get(), 2);
    m_pImageProcessor = std::make_unique<CImageProcesserZQ10>(m_partsContext.get());
  } catch (...) {
    return 0;  // InitializeCamera deletes the parts made so far
  }
  return 1;
}

// Only the first six characters are compared, so any text beginning with "V01.01" gives flag 0.
// The flag becomes the first index of kLutModeForLV.
int CCameraZQ10::CheckHWVersion() {
  char text[32] = {};
  if (GetVersionFromHW(kCAM_DEVICE_SDRAM_CONTROLLER, text) == 0) return 0;
  m_hardwareFlag = std::strncmp(text, "V01.01", 6) == 0 ? 0 : 1;
  return 1;
}

int CCameraZQ10::CheckLVImageSize(int32_t width, int32_t height) {
  // 9 is the value GetLVImageSizeID returns for a size it does not know.
  return GetLVImageSizeID(width, height) != 9 ? 1 : 0;
}

// Ids are not in size order (340 x 256 is 3), and 2 is never returned.
int32_t CCameraZQ10::GetLVImageSizeID(int32_t width, int32_t height) {
  if (width == 680 && height == 512) return 0;
  if (width == 1360 && height == 1024) return 1;
  if (width == 340 && height == 256) return 3;
  return 9;
}

// Binnings 0 and 1 allow ids 0 and 1 only. Binning 2 also allows id 3, and every other binning
// allows none.
int CCameraZQ10::GetLVBinningSizeEnable(int32_t binning, int32_t sizeId) {
  if (binning == 0 || binning == 1) return sizeId == 0 || sizeId == 1 ? 1 : 0;
  if (binning == 2) return sizeId == 0 || sizeId == 1 || sizeId == 3 ? 1 : 0;
  return 0;
}

// Zoom 0 accepts binnings 0 to 2, zooms 1 to 3 accept only binning 0, and any other zoom accepts
// nothing.
int CCameraZQ10::GetLVZoomBinningEnable(int32_t zoomValue, int32_t binning) {
  if (zoomValue == 0) return binning >= 0 && binning <= 2 ? 1 : 0;
  if (zoomValue >= 1 && zoomValue <= 3) return binning == 0 ? 1 : 0;
  return 0;
}

int CCameraZQ10::CheckSIAImageSize(int32_t width, int32_t height) {
  return GetSIAImageSizeID(width, height) != kUnknownSiaSize ? 1 : 0;
}

int32_t CCameraZQ10::GetSIAImageSizeID(int32_t width, int32_t height) {
  for (const SiaSizeRow& row : kSiaSizesZQ10) {
    if (row.width == width && row.height == height) return row.id;
  }
  return kUnknownSiaSize;
}

// Binning 0 accepts ids 0 to 6, binning 1 accepts ids 0 and 1, and binning 2 accepts only id 0.
int CCameraZQ10::GetSIABinningSizeEnable(int32_t binning, int32_t sizeId) {
  switch (binning) {
    case 0:
      return sizeId >= 0 && sizeId <= 6 ? 1 : 0;
    case 1:
      return sizeId == 0 || sizeId == 1 ? 1 : 0;
    case 2:
      return sizeId == 0 ? 1 : 0;
    default:
      return 0;
  }
}

// The first argument is ignored. Only ids 0 to 4 are answered, so ids 5 and 6 return 0 even though
// the table holds them, and the outputs are left untouched whenever 0 is returned.
int CCameraZQ10::GetSIAImageSizeAcceptable(int32_t, int32_t sizeId, int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr || sizeId < 0 || sizeId > 4) return 0;
  for (const SiaSizeRow& row : kSiaSizesZQ10) {
    if (row.id == sizeId) {
      *width = row.width;
      *height = row.height;
      return 1;
    }
  }
  return 0;
}

// An unknown id gives 0, the same value as ids 0 and 1.
uint16_t CCameraZQ10::GetSIAImageSizeValueFW(int32_t sizeId) {
  for (const SiaSizeRow& row : kSiaSizesZQ10) {
    if (row.id == sizeId) return row.firmware;
  }
  return 0;
}

// The ZQ10's model-specific default step is the luminance levels alone.
int CCameraZQ10::InitDefault7X() { return InitDefaultIPLuminanceLevel(); }

// Out-of-range indexes give mode 0 before the table is touched, keeping every read in bounds.
// Example: flag 0, binning 0, exposure mode 2 reads 1.
tagE_IP_LUT_MODE CCameraZQ10::GetIPLUTModeForLV(int32_t hardwareFlag, int32_t binning, int32_t expMode) {
  if (hardwareFlag < 0 || hardwareFlag > 1 || binning < 0 || binning > 3 || expMode < 0 || expMode > 12) {
    return static_cast<tagE_IP_LUT_MODE>(0);
  }
  return static_cast<tagE_IP_LUT_MODE>(kLutModeForLV[hardwareFlag][binning][expMode]);
}

CCameraZQ10::TransData CCameraZQ10::GetLvTransData(int32_t imageType) {
  const TransferRow& row = FindTransfer(imageType);
  // Division is always 1, so the pixel widths below equal x; an unknown type gives zeros with
  // division 1.
  return {row.x, row.y, PacketBytes(row), row.transfers, 1};
}
// Stills use the same table.
CCameraZQ10::TransData CCameraZQ10::GetSIATransData(int32_t imageType) { return GetLvTransData(imageType); }

int32_t CCameraZQ10::GetLvTransSizeX(int32_t imageType) { return GetLvTransData(imageType).x; }
int32_t CCameraZQ10::GetLvTransSizeY(int32_t imageType) { return GetLvTransData(imageType).y; }
int32_t CCameraZQ10::GetLvTransSizeXPixel(int32_t imageType) {
  const TransData data = GetLvTransData(imageType);
  return data.x * data.division;
}
int32_t CCameraZQ10::GetLvTransSizeYPixel(int32_t imageType) { return GetLvTransData(imageType).y; }
// The DMA line count is the transfer's line count y, for live view and (below) for stills alike.
int32_t CCameraZQ10::GetLvDMALineSize(int32_t imageType) { return GetLvTransData(imageType).y; }
uint32_t CCameraZQ10::GetLvPacketSize(int32_t imageType) { return GetLvTransData(imageType).packetBytes; }
int32_t CCameraZQ10::GetLvTotalTransNum(int32_t imageType) { return GetLvTransData(imageType).transfers; }
int32_t CCameraZQ10::GetSIATransSizeX(int32_t imageType) { return GetSIATransData(imageType).x; }
int32_t CCameraZQ10::GetSIATransSizeY(int32_t imageType) { return GetSIATransData(imageType).y; }
int32_t CCameraZQ10::GetSIATransSizeXPixel(int32_t imageType) {
  const TransData data = GetSIATransData(imageType);
  return data.x * data.division;
}
int32_t CCameraZQ10::GetSIATransSizeYPixel(int32_t imageType) { return GetSIATransData(imageType).y; }
int32_t CCameraZQ10::GetSIADMALineSize(int32_t imageType) { return GetSIATransData(imageType).y; }
uint32_t CCameraZQ10::GetSIAPacketSize(int32_t imageType) { return GetSIATransData(imageType).packetBytes; }
int32_t CCameraZQ10::GetSIATotalTransNum(int32_t imageType) { return GetSIATransData(imageType).transfers; }

// Not available on this model: these forward to NotSupported and return its result.
int CCameraZQ10::SetLightPathShutterState(int, tagCAM_LIGHTPATH_SHUTTER_STATE) { return NotSupported(); }
int CCameraZQ10::GetLightPathShutterState(int, tagCAM_LIGHTPATH_SHUTTER_STATE*) { return NotSupported(); }

// Order matters. The controller takes the mode first, the LUT is switched only while frames flow,
// and the adjustment follows. A LUT failure returns 0 with the controller already holding the new
// mode.
int CCameraZQ10::SetEXPMode(int mode, tagCAM_EXP_MODE expMode) {
  if (!CheckFuncEnable(kFuncSetEXPMode)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetMode(mode, expMode) == 0) {
    return ExposureControllerFailed();
  }
  // While frames flow (live view or recording) the LUT mode follows the exposure mode.
  const int32_t state = State();
  if ((state == kCamStateLiveView || state == kCamStateRecording) &&
      ChangeIPLUTMode(GetIPLUTModeForLV(m_hardwareFlag, m_lvBinning, expMode), 0) == 0) {
    return 0;
  }
  // The exposure adjustment follows the mode (and with it the LUT's gain).
  return ChangeEXPAdjustmentState(GetExpAdjustmentMode(expMode), 0);
}

// Only 0 is accepted, and accepting it stores nothing.
int CCameraZQ10::SetEXPGainedExposureMode(int, tagCAM_EXP_GAINED_EXPOSURE_MODE gained) {
  if (!CheckFuncEnable(kFuncSetEXPGainedExposureMode)) return 0;
  if (gained != 0) {
    SetError(kCAM_EXP_INVALID_GAINED_EXPOSURE_MODE);
    return 0;
  }
  return 1;
}

// Always reports 0 when the pointer is given.
int CCameraZQ10::GetEXPGainedExposureMode(int, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) {
  if (gained == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *gained = static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(0);
  return 1;
}

int CCameraZQ10::SetEXPCCDSensitivityMode(int, tagCAM_EXP_CCD_SENSITIVITY_MODE) { return NotSupported(); }

// The output is set to 0 first, so a caller reading it after the failure sees a defined value.
int CCameraZQ10::GetEXPCCDSensitivityMode(int, tagCAM_EXP_CCD_SENSITIVITY_MODE* sensitivity) {
  if (sensitivity != nullptr) *sensitivity = static_cast<tagCAM_EXP_CCD_SENSITIVITY_MODE>(0);
  return NotSupported();
}

// Success returns early. A missing balancer reports an internal error; otherwise the balancer's
// own error and detail are copied into the camera.
int CCameraZQ10::SetBBRGBOffset(int mode, int16_t red, int16_t green, int16_t blue) {
  if (!CheckFuncEnable(kFuncSetBBRGBOffset)) return 0;
  if (m_pBlackBalancer != nullptr && m_pBlackBalancer->SetRGBOffset(mode, red, green, blue) != 0) return 1;
  if (m_pBlackBalancer == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  m_pBlackBalancer->GetDetailError(&error, &detail);
  SetErrors(error, detail);
  return 0;
}
// The processor takes the colour first and the controller second. m_colorMode changes only when
// both succeed; a controller failure leaves the processor already on the new colour.
int CCameraZQ10::SetIPColor(int mode, tagCAM_IP_COLOR_MODE color) {
  if (!CheckFuncEnable(kFuncSetIPColor)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->SetColor(mode, color) == 0) return CopyImageProcessorError();
  // The exposure controller weighs the channels by the colour mode.
  if (m_pExposureController == nullptr || m_pExposureController->SetIPColor(color) == 0) {
    return ExposureControllerFailed();
  }
  m_colorMode = color;
  return 1;
}

// The matrix pointer goes to the image processor unchecked here, and so does the one in each
// matrix call below.
int CCameraZQ10::SetIP3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) {
  if (!CheckFuncEnable(kFuncSetIP3x4Matrix)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->Set3x4Matrix(mode, matrix) == 0)
    return CopyImageProcessorError();
  return 1;
}

int CCameraZQ10::GetIP3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) {
  if (!CheckFuncEnable(kFuncGetIP3x4Matrix)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->Get3x4Matrix(mode, matrix) == 0)
    return CopyImageProcessorError();
  return 1;
}

int CCameraZQ10::SetIPChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) {
  if (!CheckFuncEnable(kFuncSetIPChromaKeyMatrix)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->SetChromaKeyMatrix(mode, matrix) == 0) {
    return CopyImageProcessorError();
  }
  return 1;
}

int CCameraZQ10::GetIPChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) {
  if (!CheckFuncEnable(kFuncGetIPChromaKeyMatrix)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->GetChromaKeyMatrix(mode, matrix) == 0) {
    return CopyImageProcessorError();
  }
  return 1;
}

int CCameraZQ10::SetIPNoiseReduction(int, tagCAM_IP_NOISE_REDUCTION) { return NotSupported(); }
int CCameraZQ10::GetIPNoiseReduction(int, tagCAM_IP_NOISE_REDUCTION* reduction) {
  if (reduction != nullptr) *reduction = static_cast<tagCAM_IP_NOISE_REDUCTION>(0);
  return NotSupported();
}
int CCameraZQ10::SetIPDarkImageTimes(int, int32_t) { return NotSupported(); }
int CCameraZQ10::GetIPDarkImageTimes(int, int32_t*) { return NotSupported(); }

// Only 0 and 1 pass. With a board, the 2-byte value is written first and m_preCaptureMode is
// updated only if the write succeeds. Without a board, only the cached value changes.
int CCameraZQ10::SetSIAPreCaptureMode(int mode, tagCAM_SIA_PRECAPTUREMODE preCapture) {
  if (!CheckFuncEnable(kFuncSetSIAPreCaptureMode) || !CheckSyncMode(mode)) return 0;
  if (preCapture < 0 || preCapture > 1) {
    SetError(kCAM_SIA_INVALID_PRECAPTUE_MODE);
    return 0;
  }
  if (m_pBoard != nullptr) {
    uint16_t value = static_cast<uint16_t>(preCapture);
    const tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_PRECAPTURE_MODE_OR_ACCUMULATION, &value, 2);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  }
  m_preCaptureMode = preCapture;
  return 1;
}

// Always fails after the function and sync checks: a null output gives an invalid-parameter error,
// and any other call gives an invalid-temperature-type error whatever the type.
int CCameraZQ10::GetTemperature(int mode, tagCAM_TEMPERATURE_TYPE_EX, double* temperature) {
  if (!CheckFuncEnable(kFuncGetTemperature) || !CheckSyncMode(mode)) return 0;
  SetError(temperature == nullptr ? kCAM_API_INVALID_PARAM : kCAM_EST_INVALID_TEMPERATURE_TYPE);
  return 0;
}

int CCameraZQ10::GetLightPathShutterCounter(int, uint32_t*) { return NotSupported(); }
int CCameraZQ10::Update(int, tagCAM_EST_UPDATE_DATA*) { return NotSupported(); }
int CCameraZQ10::GetFWMemoryData(int, uint32_t, uint32_t, unsigned char*) { return NotSupported(); }
int CCameraZQ10::GetFWCPUMemoryData(int, uint32_t, uint32_t, unsigned char*) { return NotSupported(); }
int CCameraZQ10::SetBehaviorMode(int, tagCAM_EST_BEHAVIOR_MODE, uint32_t) { return NotSupported(); }
int CCameraZQ10::GetImageInformation(int, CAM_IMAGE_INFO*) { return NotSupported(); }
int CCameraZQ10::GetSIAImageInformation(int, CAM_SIA_IMAGE_INFO*) { return NotSupported(); }
