// The monochrome ZQ40 model: construction, parts, the model's tables (transfer geometry, sizes,
// binnings, ranges, LUT modes, correct times), defaults and the operations it answers itself.
//
// Threads: as CCameraZQ (application threads call the operations; InitDefault and WarmupDMA run
// on the delivery thread at the end of the initialisation).
#include "driver/CameraZQ40.h"

#include <cstdio>
#include <iterator>
#include <new>
#include <vector>

#include "board/VirtualCamera.h"
#include "driver/CameraModels.h"
#include "driver/ErrorConverterZQ.h"
#include "driver/FunctionEnable.h"
#include "driver/TimeOut.h"
#include "parts/BlackBalancer.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ExposureControllerModels.h"
#include "parts/FocusIndicator.h"
#include "parts/ImageProcessor.h"
#include "parts/PartsTypes.h"
#include "parts/WhiteBalancer.h"

#include "../camera/PartErrors.h"

namespace {

// Transfer geometry by image type, one table for live view and stills: {type, 32-bit words a
// line, lines, transfers a frame}. A transfer is X x Y x 4 bytes; other types keep no geometry.
struct TransRow {
  // Image type as the live-view and still code paths pass it; GetTransData matches on it, so a
  // type that appears in no row gets the fallback geometry.
  int32_t type;
  int32_t x;
  int32_t y;
  // Transfers a frame takes. Types 31 and 32 share 1434 x 525 words, but type 31 needs two such
  // transfers, so its frame is twice the packet.
  int32_t transfers;
};
// Searched linearly by type, first match wins. Worked row: type 3 is 340 words x 1024 lines, so a
// packet is 340 * 1024 * 4 = 1,392,640 bytes and, at four pixels a word, a line is 1360 pixels.
// Type 13 is 680 words at two pixels a word, which is also 1360 pixels.
constexpr TransRow kTransZQ40[] = {
    {0, 43, 128, 1},    {1, 85, 256, 1},    {2, 170, 512, 1},   {3, 340, 1024, 1},  {10, 85, 128, 1},
    {11, 170, 256, 1},  {12, 340, 512, 1},  {13, 680, 1024, 1}, {29, 359, 1050, 1}, {31, 1434, 525, 2},
    {32, 1434, 525, 1}, {34, 1434, 262, 1}, {36, 1434, 131, 1},
};
// Type 0's transfer lines are 43 words, but only 170 of its 172 bytes are pixels.
constexpr int32_t kType0PixelWidth = 170;

// Live-view sizes and their ids; 9 for any other.
struct SizeRow {
  int32_t width;
  int32_t height;
  // Size id that GetLVImageSizeID returns and that indexes the columns of kLVBinningSize.
  int32_t id;
};
// Exact width and height pairs only. For example 340 x 256 gives id 3, while 1360 x 512 matches no
// row and gives kUnknownLVSize.
constexpr SizeRow kLVSizes[] = {{680, 512, 0}, {1360, 1024, 1}, {170, 128, 2}, {340, 256, 3}};
// CheckLVImageSize treats this id as "not a live-view size", so no row of kLVSizes may use 9.
constexpr int32_t kUnknownLVSize = 9;
// Still sizes: ids, firmware values; every other pair (680 x 512 included) is id 1, value 2.
struct SiaSizeRow {
  int32_t width;
  int32_t height;
  int32_t id;
  // Word sent to the head for this still size id; GetSIAImageSizeValueFW looks it up by id, not by
  // width and height.
  uint16_t firmware;
};
// Forward lookup by size and reverse lookup by id. For example 1360 x 1024 gives id 2 and firmware
// value 3, and 170 x 128 gives id 7 and value 0.
constexpr SiaSizeRow kSiaSizes[] = {{340, 256, 0, 1}, {1360, 1024, 2, 3}, {170, 128, 7, 0}};
// Returned for any unmatched pair, including sizes that CheckSIAImageSize would reject, so an
// unknown size is never reported by this lookup.
constexpr int32_t kSiaSizeOther = 1;
// Firmware value for id 1 and for any id missing from kSiaSizes.
constexpr uint16_t kSiaSizeOtherFirmware = 2;

// Still binning x size id (0, 1, 2, 7) allowed, and live-view binning x size id (0 to 3).
constexpr int32_t kSiaSizeIds[4] = {0, 1, 2, 7};
// Row is still binning 0 to 3 and column is SiaSizeIndex of the size id. For example binning 3
// allows only column 3 (id 7, 170 x 128), and binning 1 rejects column 2 (id 2, 1360 x 1024).
constexpr bool kSiaBinningSize[4][4] = {
    {true, true, true, true}, {true, true, false, true}, {true, false, false, true}, {false, false, false, true}};
// Indexed by binning and by the live-view size id directly. For example binning 0 allows only ids
// 0 and 1 (680 x 512, 1360 x 1024), while binning 3 allows all four.
constexpr bool kLVBinningSize[4][4] = {
    {true, true, false, false}, {true, true, false, false}, {true, true, false, true}, {true, true, true, true}};

// SIA CCD image types and their firmware values (index).
constexpr int32_t kSiaCcdTypes[] = {0, 3, 4, 5, 6};

// Correct times (ms) by still binning and image type column (types 0/10, 1/11, 2/12, 3/13);
// 0 where not listed. They only count with dark-frame noise reduction.
constexpr double kCorrectTimes[4][4] = {
    {-303.16784, -288.780983, -292.402282, -285.435614},
    {-275.406232, -273.107308, -315.720266, 0.0},
    {-313.179094, -264.772858, 0.0, 0.0},
    {-211.556731, 0.0, 0.0, 0.0},
};

// Head parameters of the model.
constexpr int32_t kTargetTemperatureMin = -15;
// Upper end of the inclusive range SetCCDTargetTemperature accepts; the lower end is
// kTargetTemperatureMin, so -15 and 30 both pass and 31 fails.
constexpr int32_t kTargetTemperatureMax = 30;
// The only temperature type GetTemperature reads; any other type fails with
// kCAM_EST_INVALID_TEMPERATURE_TYPE.
constexpr int32_t kTemperatureTypeCCD = 4;
// Bit of the status word that CheckInit requires; when it is clear the error is
// KCAM_CAMERA_NO_CAMPS.
constexpr uint16_t kHeadInitialisedBit = 0x0040;

// The head's word of each light-path position.
constexpr uint16_t kLightPathCodes[3] = {0, 2, 3};

// Factory handed to the model registry. Plain new throws std::bad_alloc on failure instead of
// returning null.
CCameraCore* MakeZQ40(uint32_t bytes) { return new CCameraZQ40(bytes); }
// The registration call runs during static initialisation of this translation unit. Its result is
// kept only so that the call happens, hence [[maybe_unused]].
[[maybe_unused]] const CameraModelHooks kPreviousZQ40 = RegisterCameraModel(CameraModel::ZQ40, {&MakeZQ40, nullptr});

// Maps a still size id to its column in kSiaBinningSize by linear search: 7 gives 3 and 2 gives 2,
// and an id outside kSiaSizeIds, such as 3, gives -1, which the caller rejects.
int32_t SiaSizeIndex(int32_t sizeId) {
  for (size_t i = 0; i < std::size(kSiaSizeIds); ++i) {
    if (kSiaSizeIds[i] == sizeId) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

// Colour mode 1 and hardware flag 1 are set before anything reads them; CheckHWVersion sets the
// flag to 1 again.
CCameraZQ40::CCameraZQ40(uint32_t frameBufferBytes) : CCameraZQ(frameBufferBytes) {
  m_colorMode = 1;
  m_hardwareFlag = 1;
}

// The light-path time-out is stopped before Exit. StopLightPathTimeOut waits for a running
// time-out procedure, which calls back into this object.
CCameraZQ40::~CCameraZQ40() {
  StopLightPathTimeOut();
  Exit();
}

// snprintf truncates to size - 1 characters plus the terminator, so size 5 yields "CCam". A null
// or non-positive size writes nothing and returns 0.
int CCameraZQ40::GetTypeID(char* text, int32_t size) {
  if (text == nullptr || size <= 0) return 0;
  std::snprintf(text, static_cast<size_t>(size), "%s", "CCameraZQ40");
  return 1;
}

int CCameraZQ40::GetFuncEnable(int32_t function, int32_t state) { return FuncEnableZQ40(function, state); }

// The converter is allocated with nothrow new, so a failed allocation passes an empty pointer to
// CreateCommonPartsAround instead of throwing.
int CCameraZQ40::CreateCameraCommonParts() {
  return CreateCommonPartsAround(
      std::unique_ptr<CCoordinatesConverterZQ40>(new (std::nothrow) CCoordinatesConverterZQ40()));
}

// Every part receives the raw parts-context pointer, so the context must outlive them. The parts
// are made in this order, and any exception stops the sequence.
int CCameraZQ40::CreateCameraParts() {
  if (m_partsContext == nullptr) return 0;
  try {
    m_pExposureController = std::make_unique<CExposureControllerZQ40>(m_partsContext.get());
    m_pFocusIndicator = std::make_unique<CFocusIndicatorZQ>(m_partsContext.get());
    m_pWhiteBalancer = std::make_unique<CWhiteBalancerZQ40>(m_partsContext.get());
    m_pBlackBalancer = std::make_unique<CBlackBalancerZQ>(m_partsContext.get(), 2);
    m_pImageProcessor = std::make_unique<CImageProcesserZQ40>(m_partsContext.get());
  } catch (...) {
    return 0;  // InitializeCamera deletes the parts made so far
  }
  return 1;
}

// --- Transfer geometry ------------------------------------------------------------------------

CCameraZQ40::TransData CCameraZQ40::GetTransData(int32_t imageType) {
  for (const TransRow& row : kTransZQ40) {
    if (row.type == imageType) return {row.x, row.y, row.transfers};
  }
  // An unknown type gets 0 x 0 words and one transfer, so its packet size is 0 and its pixel width
  // is 0.
  return {0, 0, 1};
}

// Pixels packed in one 32-bit word: two for types 10 to 13 (two bytes a pixel) and one for types
// 31, 32, 34 and 36. Every other type, including those missing from kTransZQ40, gets four.
int32_t CCameraZQ40::GetPixelNumInDWORD(int32_t imageType) {
  if (imageType >= 10 && imageType <= 13) return 2;
  if (imageType == 31 || imageType == 32 || imageType == 34 || imageType == 36) return 1;
  return 4;
}

int32_t CCameraZQ40::GetLvTransSizeX(int32_t imageType) { return GetTransData(imageType).x; }
int32_t CCameraZQ40::GetLvTransSizeY(int32_t imageType) { return GetTransData(imageType).y; }
int32_t CCameraZQ40::GetLvTransSizeXPixel(int32_t imageType) {
  // Type 0 lines are 43 words, which is 172 bytes, but only 170 of those bytes are pixels, so the
  // table-derived width would overstate it by 2.
  if (imageType == 0) return kType0PixelWidth;
  return GetTransData(imageType).x * GetPixelNumInDWORD(imageType);
}
int32_t CCameraZQ40::GetLvTransSizeYPixel(int32_t imageType) { return GetTransData(imageType).y; }
// The DMA line size is the table's line count y, not a byte count.
int32_t CCameraZQ40::GetLvDMALineSize(int32_t imageType) { return GetTransData(imageType).y; }
// The product is computed in 32 bits. The largest row is 1434 * 525 * 4 = 3,011,400 bytes, which
// fits.
uint32_t CCameraZQ40::GetLvPacketSize(int32_t imageType) {
  const TransData data = GetTransData(imageType);
  return static_cast<uint32_t>(data.x) * static_cast<uint32_t>(data.y) * 4u;
}
int32_t CCameraZQ40::GetLvTotalTransNum(int32_t imageType) { return GetTransData(imageType).transfers; }
// Stills use the same table.
int32_t CCameraZQ40::GetSIATransSizeX(int32_t imageType) { return GetLvTransSizeX(imageType); }
int32_t CCameraZQ40::GetSIATransSizeY(int32_t imageType) { return GetLvTransSizeY(imageType); }
int32_t CCameraZQ40::GetSIATransSizeXPixel(int32_t imageType) { return GetLvTransSizeXPixel(imageType); }
int32_t CCameraZQ40::GetSIATransSizeYPixel(int32_t imageType) { return GetLvTransSizeYPixel(imageType); }
int32_t CCameraZQ40::GetSIADMALineSize(int32_t imageType) { return GetLvDMALineSize(imageType); }
uint32_t CCameraZQ40::GetSIAPacketSize(int32_t imageType) { return GetLvPacketSize(imageType); }
// The still path shares every value with live view, so one change to kTransZQ40 affects both.
int32_t CCameraZQ40::GetSIATotalTransNum(int32_t imageType) { return GetLvTotalTransNum(imageType); }

// --- Sizes, binnings, ranges ------------------------------------------------------------------

int CCameraZQ40::CheckLVImageSize(int32_t width, int32_t height) {
  // Any pair in kLVSizes is accepted, because no row carries id 9.
  return GetLVImageSizeID(width, height) != kUnknownLVSize ? 1 : 0;
}

int32_t CCameraZQ40::GetLVImageSizeID(int32_t width, int32_t height) {
  for (const SizeRow& row : kLVSizes) {
    if (row.width == width && row.height == height) return row.id;
  }
  return kUnknownLVSize;
}

// Bounds are checked before indexing, so the unknown id 9 is rejected rather than read out of
// range.
int CCameraZQ40::GetLVBinningSizeEnable(int32_t binning, int32_t sizeId) {
  if (binning < 0 || binning > 3 || sizeId < 0 || sizeId > 3) return 0;
  return kLVBinningSize[binning][sizeId] ? 1 : 0;
}

// Zoom 0 accepts binning 0 to 3. Zoom 1 to 3 accept only binning 0, and any other zoom value is
// refused.
int CCameraZQ40::GetLVZoomBinningEnable(int32_t zoomValue, int32_t binning) {
  if (zoomValue == 0) return binning >= 0 && binning <= 3 ? 1 : 0;
  if (zoomValue >= 1 && zoomValue <= 3) return binning == 0 ? 1 : 0;
  return 0;
}

// The still sizes are the live-view ones.
int CCameraZQ40::CheckSIAImageSize(int32_t width, int32_t height) { return CheckLVImageSize(width, height); }

int32_t CCameraZQ40::GetSIAImageSizeID(int32_t width, int32_t height) {
  for (const SiaSizeRow& row : kSiaSizes) {
    if (row.width == width && row.height == height) return row.id;
  }
  return kSiaSizeOther;
}

// Reverse lookup by id. Id 1 has no row, so it and every unknown id get kSiaSizeOtherFirmware.
uint16_t CCameraZQ40::GetSIAImageSizeValueFW(int32_t sizeId) {
  for (const SiaSizeRow& row : kSiaSizes) {
    if (row.id == sizeId) return row.firmware;
  }
  return kSiaSizeOtherFirmware;
}

// For example binning 1 with id 2 maps to column 2, which is false. Id 3 has no column and is
// rejected before the table is indexed.
int CCameraZQ40::GetSIABinningSizeEnable(int32_t binning, int32_t sizeId) {
  const int32_t index = SiaSizeIndex(sizeId);
  if (binning < 0 || binning > 3 || index < 0) return 0;
  return kSiaBinningSize[binning][index] ? 1 : 0;
}

// Branches are tried in order, and the outputs are written only on success. Binning 0 with id 0
// gives 680 x 512 in colour mode 1, but 1360 x 1024 in colour mode 2 or 3, because the full-size
// branch comes first. Binning 1 with id 2 matches no branch and returns 0.
int CCameraZQ40::GetSIAImageSizeAcceptable(int32_t binning, int32_t sizeId, int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr) return 0;
  const bool smallSize = sizeId == 0 || sizeId == 1 || sizeId == 7;
  const bool colourModeFull = m_colorMode == 2 || m_colorMode == 3;
  int32_t w = 0;
  int32_t h = 0;
  if (binning == 0 && (sizeId == 2 || (smallSize && colourModeFull))) {
    w = 1360, h = 1024;
  } else if ((binning == 0 || binning == 1) && smallSize) {
    w = 680, h = 512;
  } else if (binning == 2 && (sizeId == 0 || sizeId == 7)) {
    w = 340, h = 256;
  } else if (binning == 3 && sizeId == 7) {
    w = 170, h = 128;
  } else {
    return 0;
  }
  *width = w;
  *height = h;
  return 1;
}

int CCameraZQ40::IsOutsideLVBinningModeParam(int32_t binning) { return binning < 0 || binning > 3 ? 1 : 0; }
int CCameraZQ40::IsOutsideSIABinningModeParam(int32_t binning) { return binning < 0 || binning > 3 ? 1 : 0; }

int CCameraZQ40::IsOutsideSIACCDImageImageTypeParam(int32_t type) {
  for (const int32_t allowed : kSiaCcdTypes) {
    if (allowed == type) return 0;
  }
  return 1;
}

// The search starts at index 1, so type 0 and any unlisted type both yield 0, which is type 0's
// own index. Type 5 yields 3.
uint16_t CCameraZQ40::GetSIACCDImageTypeValueFW(int32_t type) {
  for (size_t i = 1; i < std::size(kSiaCcdTypes); ++i) {
    if (kSiaCcdTypes[i] == type) return static_cast<uint16_t>(i);
  }
  return 0;
}

// The firmware value is used as an index: 2 gives type 4. Values of 5 or more fail, and *type is
// left unchanged.
int CCameraZQ40::GetSIACCDImageTypeValue(uint16_t value, int32_t* type) {
  if (type == nullptr || value >= std::size(kSiaCcdTypes)) return 0;
  *type = kSiaCcdTypes[value];
  return 1;
}

// --- LUT modes, correct times, orientation, frame rate ----------------------------------------

bool CCameraZQ40::IsSWLUT(int32_t expMode) { return expMode == 2 || expMode == 5 || expMode == 6 || expMode == 8; }

// The first argument is ignored. Exposure modes 0, 1, 3, 4 and 7 select LUT mode 0; every other
// mode, and binning outside 0 to 3, selects mode 1.
tagE_IP_LUT_MODE CCameraZQ40::GetIPLUTModeForLV(int32_t, int32_t binning, int32_t expMode) {
  if (binning < 0 || binning > 3) return static_cast<tagE_IP_LUT_MODE>(1);
  const bool hardware = expMode == 0 || expMode == 1 || expMode == 3 || expMode == 4 || expMode == 7;
  return static_cast<tagE_IP_LUT_MODE>(hardware ? 0 : 1);
}

// Stills always use LUT mode 0, whatever the flag and binning.
tagE_IP_LUT_MODE CCameraZQ40::GetIPLUTModeForSIA(int32_t, int32_t) { return static_cast<tagE_IP_LUT_MODE>(0); }

// Types 0 to 3 and 10 to 13 share columns 0 to 3. For example binning 2 with type 11 uses column 1
// and gives -264.772858, binning 3 with type 13 gives 0.0, and any other type or binning gives
// 0.0.
double CCameraZQ40::CorrectTimeMs(int32_t binning, int32_t imageType) {
  int32_t column = -1;
  if (imageType >= 0 && imageType <= 3) column = imageType;
  if (imageType >= 10 && imageType <= 13) column = imageType - 10;
  if (binning < 0 || binning > 3 || column < 0) return 0.0;
  return kCorrectTimes[binning][column];
}

// Whole milliseconds; the progress estimate uses the fractions (CorrectTimeMs).
int32_t CCameraZQ40::GetSIACorrectTime(int32_t, int32_t binning, int32_t imageType) {
  // The cast truncates toward zero, so -264.772858 becomes -264.
  return static_cast<int32_t>(CorrectTimeMs(binning, imageType));
}

// Maps 0 to 3 and 1 to 2 and back, so applying it twice restores the value. Out-of-range values
// and null are left unchanged.
void CCameraZQ40::MountRotate(tagCAM_IP_ORIENTATION* orientation) {
  if (orientation == nullptr || *orientation < 0 || *orientation > 3) return;
  *orientation = static_cast<tagCAM_IP_ORIENTATION>(3 - *orientation);
}

// The first argument is ignored. Binning 1 gives 29, binning 2 or 3 gives 53, and binning 0 or any
// other value gives 15.
int CCameraZQ40::GetRECFrameRate(int32_t, tagCAM_REC_BINNING_MODE binning, uint32_t* rate) {
  if (rate == nullptr) return 0;
  if (binning == 1) {
    *rate = 29;
  } else if (binning == 2 || binning == 3) {
    *rate = 53;
  } else {
    *rate = 15;
  }
  return 1;
}

// --- Lifecycle --------------------------------------------------------------------------------

int CCameraZQ40::CheckInit(uint16_t status) {
  if ((status & kHeadInitialisedBit) != 0) return 1;
  SetError(KCAM_CAMERA_NO_CAMPS);
  return 0;
}

// No pre-power-on check is made for this model; the status word is ignored.
int CCameraZQ40::CheckPrePowerOn(uint16_t) { return 1; }

// Black-balance RGB offset correction is set to 0 whenever a balancer exists. Its result is not
// checked, and the call always succeeds.
int CCameraZQ40::CheckHWVersion() {
  m_hardwareFlag = 1;
  if (m_pBlackBalancer != nullptr) m_pBlackBalancer->SetRGBOffsetCorrection(static_cast<tagE_BB_CORRECTION>(0));
  return 1;
}

// The steps run in order and stop at the first failure, so the settings already applied stay in
// force. Both luminance channels 0 and 1 get the same level record. ApplyOBClamp runs after the
// image-processor settings.
int CCameraZQ40::InitDefault() {
  if (SetSIAShiftBitsFor16(1, 4) == 0) return 0;
  for (int32_t channel = 0; channel <= 1; ++channel) {
    const tagCAM_IP_LEVEL_ADJUST_EX level{channel, 0, 4095, 1.0, 0, 4095};
    if (SetIPLuminanceLevel(1, &level) == 0) return 0;
  }
  tagCAM_RATIONAL limit{1, 4};
  if (SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(1)) == 0 ||
      SetIPContrastMode(1, static_cast<tagCAM_IP_CONTRAST_MODE>(3)) == 0 ||
      SetEXPCCDSensitivityMode(1, static_cast<tagCAM_EXP_CCD_SENSITIVITY_MODE>(0)) == 0 ||
      SetIPNoiseReduction(1, static_cast<tagCAM_IP_NOISE_REDUCTION>(0)) == 0 ||
      SetEXPGainedExposureMode(1, static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(0)) == 0 ||
      SetEXPRealExposureLimit(1, &limit) == 0 || SetIPDarkImageTimes(1, 1) == 0 || ApplyOBClamp() == 0) {
    return 0;
  }
  // The defaults also end a light-path error.
  StopLightPathTimeOut();
  // The state is stored directly as settled position 0. The timer was stopped first, so no late
  // time-out can turn it into kLightPathError.
  m_lightPathState.store(0);
  return 1;
}

void CCameraZQ40::WarmupDMA() {
  // One process-wide scratch frame (the largest live-view image); the run's results are ignored.
  static std::vector<unsigned char> scratch(static_cast<size_t>(1360) * 1024 * 4);
  tagCAM_RATIONAL limit{10, 1};
  tagCAM_RATIONAL shutter{10, 1};
  SetEXPGainedExposureMode(1, static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(1));
  SetEXPRealExposureLimit(1, &limit);
  SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0));
  SetEXPManualShutterSpeed(1, &shutter);
  SetLVImageSize(1, 680, 512);
  SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(0));
  // Live view is stopped only when it started. A failed start leaves nothing to stop, and neither
  // result is reported.
  if (StartLVMovie(0, scratch.data()) != 0) StopLVMovie(1);
}

// --- Operations -------------------------------------------------------------------------------

int CCameraZQ40::BlackBalancerFailed() { return CopyPartError(*this, m_pBlackBalancer.get()); }

// Reads the black balancer's hardware offsets and writes their negatives as the LUT offset: red 12
// becomes -12. Either part missing or failing returns that part's error.
int CCameraZQ40::ExecOBCorection() {
  if (m_pBlackBalancer == nullptr) return BlackBalancerFailed();
  if (m_pImageProcessor == nullptr) return ImageProcessorFailed();
  int16_t red = 0;
  int16_t green = 0;
  int16_t blue = 0;
  if (m_pBlackBalancer->GetRGBHWOffset(&red, &green, &blue) == 0) return BlackBalancerFailed();
  if (m_pImageProcessor->SetLUTOffset(static_cast<int16_t>(-red), static_cast<int16_t>(-green),
                                      static_cast<int16_t>(-blue)) == 0) {
    return ImageProcessorFailed();
  }
  return 1;
}

// The clamp read from the image processor is written back as the processor's OB correction first,
// then as the black balancer's, so both hold the same value.
int CCameraZQ40::ApplyOBClamp() {
  if (m_pImageProcessor == nullptr) return ImageProcessorFailed();
  if (m_pBlackBalancer == nullptr) return BlackBalancerFailed();
  int32_t clamp = 0;
  if (m_pImageProcessor->GetOBClamp(1, &clamp) == 0 || m_pImageProcessor->SetOBCorrection(clamp) == 0) {
    return ImageProcessorFailed();
  }
  if (m_pBlackBalancer->SetOBCorrection(clamp) == 0) return BlackBalancerFailed();
  return 1;
}

// Order: set the mode in the controller, run OB correction for software-LUT modes, switch the
// balancer's software mode with the processor's two LUTs, then change the LUT mode, but only while
// live view or recording runs. The adjustment state is changed last.
int CCameraZQ40::SetEXPMode(int mode, tagCAM_EXP_MODE expMode) {
  if (!CheckFuncEnable(kFuncSetEXPMode)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetMode(mode, expMode) == 0) {
    return ExposureControllerFailed();
  }
  const bool software = IsSWLUT(expMode);
  if (software && ExecOBCorection() == 0) return 0;
  // The comma operator records the internal error and yields 0.
  if (m_pBlackBalancer == nullptr || m_pImageProcessor == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  if (m_pBlackBalancer->SetSWBBMode(software ? 1 : 0, m_pImageProcessor->GetLUT1(), m_pImageProcessor->GetLUT2()) ==
      0) {
    return BlackBalancerFailed();
  }
  const int32_t state = State();
  if ((state == kCamStateLiveView || state == kCamStateRecording) &&
      ChangeIPLUTMode(GetIPLUTModeForLV(m_hardwareFlag, m_lvBinning, expMode), 0) == 0) {
    return 0;
  }
  return ChangeEXPAdjustmentState(GetExpAdjustmentMode(expMode), 0);
}

// Forwards to the exposure controller; a missing controller and a failed call report the same
// error.
int CCameraZQ40::SetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gained) {
  if (!CheckFuncEnable(kFuncSetEXPGainedExposureMode)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetGainedExposureMode(mode, gained) == 0) {
    return ExposureControllerFailed();
  }
  return 1;
}

int CCameraZQ40::GetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) {
  if (!CheckFuncEnable(kFuncGetEXPGainedExposureMode)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetGainedExposureMode(mode, gained) == 0) {
    return ExposureControllerFailed();
  }
  return 1;
}

int CCameraZQ40::SetEXPCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE sensitivity) {
  if (!CheckFuncEnable(kFuncSetEXPCCDSensitivityMode)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->SetCCDSensitivityMode(mode, sensitivity) == 0) {
    return ExposureControllerFailed();
  }
  return 1;
}

int CCameraZQ40::GetEXPCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE* sensitivity) {
  if (!CheckFuncEnable(kFuncGetEXPCCDSensitivityMode)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetCCDSensitivityMode(mode, sensitivity) == 0) {
    return ExposureControllerFailed();
  }
  return 1;
}

// Green and blue are ignored: red is stored for all three channels, then ExecOBCorection pushes
// the new offsets into the LUT.
int CCameraZQ40::SetBBRGBOffset(int mode, int16_t red, int16_t, int16_t) {
  if (!CheckFuncEnable(kFuncSetBBRGBOffset)) return 0;
  if (m_pBlackBalancer == nullptr || m_pBlackBalancer->SetRGBOffset(mode, red, red, red) == 0) {
    return BlackBalancerFailed();
  }
  return ExecOBCorection();
}

int CCameraZQ40::SetIPColor(int mode, tagCAM_IP_COLOR_MODE color) {
  if (!CheckFuncEnable(kFuncSetIPColor)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->SetColor(mode, color) == 0) return ImageProcessorFailed();
  if (m_pExposureController == nullptr || m_pExposureController->SetIPColor(color) == 0) {
    return ExposureControllerFailed();
  }
  // Stored before the still size is reapplied, because GetSIAImageSizeAcceptable reads m_colorMode
  // to choose full size for modes 2 and 3.
  m_colorMode = color;
  // Colour modes 2 and 3 capture stills at full size: the head's still size follows.
  if (SetSIAImageSize(1, m_siaWidth, m_siaHeight) == 0 || ApplyOBClamp() == 0) return 0;
  tagCAM_IP_CONTRAST_MODE contrast{};
  // The current contrast mode is read and set again unchanged, so that setting is reapplied after
  // the colour change.
  if (GetIPContrastMode(1, &contrast) == 0 || SetIPContrastMode(1, contrast) == 0) return 0;
  return 1;
}

// The matrix operations have no effect on this model and report not-supported.
int CCameraZQ40::SetIP3x4Matrix(int, tagCAM_EST_DECIMAL (*)[4]) { return NotSupported(); }
int CCameraZQ40::GetIP3x4Matrix(int, tagCAM_EST_DECIMAL (*)[4]) { return NotSupported(); }
int CCameraZQ40::SetIPChromaKeyMatrix(int, tagCAM_EST_DECIMAL (*)[2]) { return NotSupported(); }
int CCameraZQ40::GetIPChromaKeyMatrix(int, tagCAM_EST_DECIMAL (*)[2]) { return NotSupported(); }

// Forwards to the image processor; a missing processor and a failed call both report the
// processor's error.
int CCameraZQ40::SetIPNoiseReduction(int mode, tagCAM_IP_NOISE_REDUCTION reduction) {
  if (!CheckFuncEnable(kFuncSetIPNoiseReduction)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->SetNoiseReduction(mode, reduction) == 0) {
    return ImageProcessorFailed();
  }
  return 1;
}

int CCameraZQ40::GetIPNoiseReduction(int mode, tagCAM_IP_NOISE_REDUCTION* reduction) {
  if (!CheckFuncEnable(kFuncGetIPNoiseReduction)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->GetNoiseReduction(mode, reduction) == 0) {
    return ImageProcessorFailed();
  }
  return 1;
}

int CCameraZQ40::SetIPDarkImageTimes(int mode, int32_t times) {
  if (!CheckFuncEnable(kFuncSetIPDarkImageTimes)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->SetDarkImageTimes(mode, times) == 0) {
    return ImageProcessorFailed();
  }
  return 1;
}

int CCameraZQ40::GetIPDarkImageTimes(int mode, int32_t* times) {
  if (!CheckFuncEnable(kFuncGetIPDarkImageTimes)) return 0;
  if (m_pImageProcessor == nullptr || m_pImageProcessor->GetDarkImageTimes(mode, times) == 0) {
    return ImageProcessorFailed();
  }
  return 1;
}

// Only pre-capture mode 0 is accepted. Nothing is stored, so the call only validates.
int CCameraZQ40::SetSIAPreCaptureMode(int mode, tagCAM_SIA_PRECAPTUREMODE preCapture) {
  if (!CheckFuncEnable(kFuncSetSIAPreCaptureMode) || !CheckSyncMode(mode)) return 0;
  if (preCapture != 0) return SetError(kCAM_SIA_INVALID_PRECAPTUE_MODE), 0;
  return 1;
}

// --- Temperatures and the shutter counter -----------------------------------------------------

// Reads one head parameter of bytes bytes (2 or 4) into value; the board's converted error on
// failure.
static int ReadHead(CCameraZQ& camera, CVirtualCamera* board, tagE_PRMID parameter, void* value, int32_t bytes) {
  // The same uint16_t pointer is used for 2-byte and 4-byte reads. bytes is passed by address, so
  // the board may change it, but the caller never sees the change.
  const tagVRELRESULT result = board->GetCameraParam(parameter, static_cast<uint16_t*>(value), &bytes);
  // The comma operator records the converted board error and yields 0.
  if (result != VREL_OK) return camera.ConvertCameraBoardFuncError(result), 0;
  return 1;
}

int CCameraZQ40::SetCCDTargetTemperature(int mode, int32_t temperature) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncSetCCDTargetTemperature)) return 0;
  if (temperature < kTargetTemperatureMin || temperature > kTargetTemperatureMax) {
    return SetError(kCAM_INVALID_CCD_TARGET_TEMPERATURE), 0;
  }
  // Without a board the value is validated but never sent, and the call reports success.
  if (m_pBoard == nullptr) return 1;
  if (CheckFPGAConfigured() == 0) return 0;
  // Passes through int16 so a negative target keeps its two's-complement pattern: -10 is sent as
  // 0xFFF6.
  uint16_t word = static_cast<uint16_t>(static_cast<int16_t>(temperature));
  const tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_COOLING_TARGET_TEMPERATURE, &word, 2);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// Without a board it succeeds but leaves *temperature unwritten.
int CCameraZQ40::GetCCDTargetTemperature(int mode, int32_t* temperature) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncGetCCDTargetTemperature)) return 0;
  if (temperature == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  if (CheckFPGAConfigured() == 0) return 0;
  uint16_t word = 0;
  if (ReadHead(*this, m_pBoard.get(), E_PRMID_COOLING_TARGET_TEMPERATURE, &word, 2) == 0) return 0;
  *temperature = static_cast<int16_t>(word);
  return 1;
}

int CCameraZQ40::GetTemperature(int mode, tagCAM_TEMPERATURE_TYPE_EX type, double* temperature) {
  if (!CheckFuncEnable(kFuncGetTemperature) || !CheckSyncMode(mode)) return 0;
  if (temperature == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (type != kTemperatureTypeCCD) return SetError(kCAM_EST_INVALID_TEMPERATURE_TYPE), 0;
  if (m_pBoard == nullptr) return 1;
  if (CheckFPGAConfigured() == 0) return 0;
  uint16_t word = 0;
  if (ReadHead(*this, m_pBoard.get(), E_PRMID_COOLED_SENSOR_TEMPERATURE, &word, 2) == 0) return 0;
  *temperature = ConvertCCDHwTempToAppTemp(word);
  return 1;
}

int CCameraZQ40::GetLightPathShutterCounter(int mode, uint32_t* counter) {
  if (!CheckFuncEnable(kFuncGetLightPathShutterCounter) || !CheckSyncMode(mode)) return 0;
  if (counter == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  if (CheckFPGAConfigured() == 0) return 0;
  uint32_t value = 0;
  // A 4-byte read, unlike the other head reads here, which use 2 bytes.
  if (ReadHead(*this, m_pBoard.get(), E_PRMID_LIGHT_PATH_COUNTER, &value, 4) == 0) return 0;
  *counter = value;
  return 1;
}

// These operations report not-supported on this model.
int CCameraZQ40::Update(int, tagCAM_EST_UPDATE_DATA*) { return NotSupported(); }
int CCameraZQ40::GetFWMemoryData(int, uint32_t, uint32_t, unsigned char*) { return NotSupported(); }
int CCameraZQ40::GetFWCPUMemoryData(int, uint32_t, uint32_t, unsigned char*) { return NotSupported(); }
int CCameraZQ40::SetBehaviorMode(int, tagCAM_EST_BEHAVIOR_MODE, uint32_t) { return NotSupported(); }
int CCameraZQ40::GetImageInformation(int, CAM_IMAGE_INFO*) { return NotSupported(); }
int CCameraZQ40::GetSIAImageInformation(int, CAM_SIA_IMAGE_INFO*) { return NotSupported(); }

// --- Light-path shutter -----------------------------------------------------------------------

int CCameraZQ40::SetLightPathShutterState(int mode, tagCAM_LIGHTPATH_SHUTTER_STATE state) {
  // Asynchronous only: the result arrives through the registered callback, so one must exist.
  if (!CheckFuncEnable(kFuncSetLightPathShutterState) || !CheckAsyncMode(mode) || !CheckCallbackRegistered()) {
    return 0;
  }
  if (state < 0 || state > 2) return SetError(kCAM_INVALID_LIGHT_PATH_SHUTTER_STATE), 0;
  // The compare-exchange moves a settled position 0 to 2 to state plus kLightPathMovingOffset. A
  // second call during a move, or after an error, finds a value outside 0 to 2 and fails.
  int32_t settled = m_lightPathState.load();
  if (settled < 0 || settled > 2 ||
      !m_lightPathState.compare_exchange_strong(settled, state + kLightPathMovingOffset)) {
    return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  }
  {
    // Held across the start, so that a time-out firing at once finds its id.
    zq::platform::MutexLock lock(m_lightPathMutex);
    uint32_t timerId = 0;
    if (StartTimeOutDetection(m_timeoutMs, &PreMmTimerProcForLightPathTimeOut, this, &timerId) == 0) {
      m_lightPathState.store(settled);
      return SetError(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER), 0;
    }
    // With a zero time-out the stored id is 0, so StopLightPathTimeOut stops nothing and
    // ExecLightPathMmTimeOutProc ignores any procedure.
    m_lightPathTimerId = m_timeoutMs != 0 ? timerId : 0;
  }
  if (m_pBoard == nullptr) return 1;
  // state was range-checked, so the index is 0 to 2. For example state 1 sends 2.
  uint16_t code = kLightPathCodes[state];
  const tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_LIGHT_PATH, &code, 2);
  if (result != VREL_OK) {
    // Nothing moves: the move's time-out goes and the shutter keeps its position.
    StopLightPathTimeOut();
    // Restores the position captured before the move, undoing the moving value set by the
    // compare-exchange.
    m_lightPathState.store(settled);
    return ConvertCameraBoardFuncError(result), 0;
  }
  return 1;
}

// The head read only has to succeed. The value reported is the state tracked here, which during a
// move is position plus kLightPathMovingOffset and after a failure is kLightPathError.
int CCameraZQ40::GetLightPathShutterState(int mode, tagCAM_LIGHTPATH_SHUTTER_STATE* state) {
  if (!CheckFuncEnable(kFuncGetLightPathShutterState) || !CheckSyncMode(mode)) return 0;
  if (state == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard != nullptr) {
    uint16_t word = 0;
    if (ReadHead(*this, m_pBoard.get(), E_PRMID_LIGHT_PATH, &word, 2) == 0) return 0;
  }
  *state = static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(m_lightPathState.load());
  return 1;
}

// The id is taken and cleared under the lock, so a concurrent stop or time-out sees 0 and does
// nothing. The wait time passed on is at least 1.
void CCameraZQ40::StopLightPathTimeOut() {
  uint32_t timerId = 0;
  {
    zq::platform::MutexLock lock(m_lightPathMutex);
    timerId = m_lightPathTimerId;
    m_lightPathTimerId = 0;
  }
  // Outside the lock: a stop waits for a procedure that is running, and the procedure takes it.
  if (timerId != 0) StopTimeOutDetection(timerId, m_timeoutMs != 0 ? m_timeoutMs : 1);
}

// Task thread (board message 6): the move ended; its time-out goes with it.
void CCameraZQ40::CompleteLightPathShutterChange() {
  StopLightPathTimeOut();
  const int32_t moving = m_lightPathState.load();
  // A moving value maps back to its target: kLightPathMovingOffset + 1 settles at 1. Any value
  // outside the moving range, including a settled one, becomes kLightPathError.
  m_lightPathState.store(moving >= kLightPathMovingOffset && moving < kLightPathError ? moving - kLightPathMovingOffset
                                                                                      : kLightPathError);
}

// Overwrites any position or move without touching the timer.
void CCameraZQ40::SetErrorLightPathShutter() { m_lightPathState.store(kLightPathError); }

// Static timer callback; user carries the object pointer given to StartTimeOutDetection. A zero
// user value is ignored.
void CCameraZQ40::PreMmTimerProcForLightPathTimeOut(uint32_t timerId, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  if (user != 0) reinterpret_cast<CCameraZQ40*>(user)->ExecLightPathMmTimeOutProc(timerId);
}

void CCameraZQ40::ExecLightPathMmTimeOutProc(uint32_t timerId) {
  {
    // Only the time-out of the move now running acts; a stopped or earlier one does nothing.
    zq::platform::MutexLock lock(m_lightPathMutex);
    if (timerId == 0 || timerId != m_lightPathTimerId) return;
    m_lightPathTimerId = 0;
  }
  int32_t moving = m_lightPathState.load();
  // Retries while the state is still moving. If a completion or error settles it first, the loop
  // exits without reporting; a successful exchange records the error and reserves one callback
  // report.
  while (moving >= kLightPathMovingOffset && moving < kLightPathError) {
    if (m_lightPathState.compare_exchange_weak(moving, kLightPathError)) {
      SetError(kCAM_INVALID_LIGHT_PATH_SHUTTER_STATE);
      ReserveReport(kCAM_CALLBACK_LIGHTPATH_SHUTTER, 0, kCAM_INVALID_LIGHT_PATH_SHUTTER_STATE);
      return;
    }
  }
}
