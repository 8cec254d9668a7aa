// CCameraZQ20Sub: one sensor channel of the two-sensor ZQ20 head -- its parts and their
// lifecycle, its size tables, the display area read from the head, live-view, still-image and
// recording geometry, the trimming regions carried over size and orientation changes, the
// per-frame part events and the default settings of each sensor.
//
// Threads: the camera serialises the callers. Setters run on the application's thread (the
// camera holds its live-view mutex around size, binning, ROI and bytes changes); the per-frame
// events and the copy geometry run on the task thread under the same mutex. No lock of its own.
#include "cif3/CameraZQ20Sub.h"

#include <cstring>
#include <new>

#include "board/HeadProtocol.h"
#include "board/VirtualCamera.h"
#include "driver/ErrorConverterZQ.h"
#include "parts/BlackBalancer.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ExposureControllerZQ20.h"
#include "parts/FocusIndicator.h"
#include "parts/ImageProcessorZQ20.h"
#include "parts/ROIController.h"
#include "parts/WhiteBalancer.h"
#include "platform/Event.h"

namespace {

// Sensor indices compared against m_sensor. Any value other than these two selects the monochrome
// parameter ids in WriteWord, and makes SetLVBinningMode, SetLVROI and the source-region getters
// fail or return 0.
constexpr int32_t kColourSensor = 0;
constexpr int32_t kMonoSensor = 1;
// Frames a balancer waits after a calibration request before it measures.
constexpr int32_t kBalancerAcceptCount = 3;

// --- Size tables ---------------------------------------------------------------------------------

struct LiveSizeRow {
  int32_t width;
  int32_t height;
  // The size id handed to the coordinates converter and tested by the binning rules and the
  // still-trimming rules.
  int32_t id;
};
// The live-view sizes of both sensors: ids 0, 1, 3 the full family, 6, 7, 8 the trimmed one.
constexpr LiveSizeRow kLiveSizes[] = {
    {340, 256, 3}, {680, 512, 0}, {1360, 1024, 1}, {304, 228, 8}, {608, 456, 7}, {1216, 912, 6},
};
// Returned by GetLVImageSizeID for a size missing from kLiveSizes. IsLVBinningModeAllowed rejects
// it for every binning.
constexpr int32_t kLiveSizeIdUnknown = 9;

// One still size. The colour and mono flags say whether each sensor offers it; GetSIAImageSizeID
// gives the unknown id when the caller's sensor does not.
struct StillSizeRow {
  int32_t width;
  int32_t height;
  int32_t id;
  bool colour;
  bool mono;
};
// The still sizes: ids 0-4 the full family, 13-17 the trimmed one; the monochrome sensor has
// only the sizes up to its own resolution.
constexpr StillSizeRow kStillSizes[] = {
    {340, 256, 0, true, true},     {680, 512, 1, true, true},    {1360, 1024, 2, true, true},
    {2040, 1536, 3, true, false},  {4080, 3072, 4, true, false}, {304, 228, 15, true, true},
    {608, 456, 14, true, true},    {1216, 912, 13, true, true},  {1824, 1368, 16, true, false},
    {3648, 2736, 17, true, false},
};
// Returned for an unlisted or unoffered still size. Binning 0 and still trimming both refuse it,
// while binning 1 and 2 do not look at the size id.
constexpr int32_t kStillSizeIdUnknown = 18;

// Sizes each still capture mode takes.
struct ModeSize {
  // Capture mode as passed to SetSIAImageSizeAndMode. The monochrome sensor accepts only mode 0.
  int32_t mode;
  int32_t width;
  int32_t height;
};
// CheckSIAImageSizeAndMode accepts only an exact (mode, width, height) triple. Mode 4 at 2720x2048
// passes, but that size is not in kStillSizes, so its still size id becomes 18.
constexpr ModeSize kModeSizes[] = {
    {0, 340, 256},   {0, 680, 512},   {0, 1360, 1024}, {0, 304, 228},   {0, 608, 456},   {0, 1216, 912},
    {1, 2040, 1536}, {1, 4080, 3072}, {1, 1824, 1368}, {1, 3648, 2736}, {4, 1360, 1024}, {4, 2720, 2048},
};

// LUT mode of the live view by exposure mode (the same for every binning row): modes 2, 5, 6
// and 8 take LUT mode 1.
constexpr int32_t kLiveLutByExposureMode[] = {0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0};
// Bounds the binning argument of GetIPLUTModeForLV only. The lookup itself uses the exposure mode,
// so expMode 5 gives LUT mode 1 for any binning 0-3, and expMode 13 falls back to mode 0.
constexpr int32_t kLutBinningRows = 4;

// The sensor geometry of the live image without a trimmed window, by binning.
constexpr tagCAM_ZQ_DISP_RECT kFullLiveRect[] = {{0, 0, 1360, 1024}, {0, 0, 680, 512}, {0, 0, 340, 256}};
// The raw read-out of live-view sensor image type 1, by binning.
constexpr int32_t kRawLiveSize[][2] = {{1434, 1050}, {718, 525}, {360, 263}};
// Lines a monochrome ROI window spans when it is whole, by binning.
constexpr int32_t kMonoLineSpan[] = {1023, 511, 255};

// Binning modes are 0-2. They index kFullLiveRect, kRawLiveSize and kMonoLineSpan, and they index
// the display rectangles as rect[b] (full) and rect[4 + b] (trimmed).
constexpr int32_t kBinningCount = 3;

// The display-area layout: which rectangle each group of four head words fills, per sensor
// (-1: words not used). Colour: 88 bytes; monochrome: 48 bytes.
constexpr int32_t kColourDispLayout[] = {0, 1, 2, 3, -1, -1, 4, 5, 6, 7, -1};
// Six groups of four words fill rect 0-2 (full, by binning) and rect 4-6 (trimmed, by binning).
// The colour layout has eleven groups, 11 * 4 * 2 = 88 bytes, and skips groups 4, 5 and 10.
constexpr int32_t kMonoDispLayout[] = {0, 1, 2, 4, 5, 6};

// Linear search that returns the first row whose width and height both match exactly, or nullptr
// when none does.
template <size_t N>
const LiveSizeRow* FindLive(const LiveSizeRow (&rows)[N], int32_t width, int32_t height) {
  for (const LiveSizeRow& row : rows) {
    if (row.width == width && row.height == height) return &row;
  }
  return nullptr;
}

// Still ids 13-15 take the trimmed display rectangles (rect[4 + binning]) in the binning-based
// geometry.
bool IsTrimmedStillId(int32_t id) { return id >= 13 && id <= 15; }
// Live ids 6-8 are the trimmed family. Their source rectangles come from rect[4 + binning], and
// they allow still trimming only for still ids 13-17.
bool IsTrimmedLiveId(int32_t id) { return id >= 6 && id <= 8; }

// Corners are inclusive. Region {10,10,50,50} against ROI {0,0,40,60} is outside because 50 > 40,
// so SetLVROI replaces it with the ROI.
bool IsRectOutside(const tagCAM_RECTANGLE_EX& region, const tagCAM_RECTANGLE_EX& roi) {
  return region.left < roi.left || region.top < roi.top || region.right > roi.right || region.bottom > roi.bottom;
}

// A zero-initialised rectangle counts as empty, which is how cleared recording regions are marked.
// A rectangle with right equal to left, such as {5,5,5,9}, also counts as empty.
bool IsRectEmpty(const tagCAM_RECTANGLE_EX& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// --- Lifecycle -----------------------------------------------------------------------------------

CCameraZQ20Sub::CCameraZQ20Sub(int32_t sensor, CVirtualCamera* board, CAM_IMAGE_INFO_V2* imageInfo)
    : m_sensor(sensor), m_board(board), m_frameInfo(imageInfo) {
  // Default shift bits per sensor: live view 2 (monochrome) or 6 (colour), still image 2 or 4.
  // Parts are not created here; CreateCommonParts and then CreateParts must run so that the part
  // context carries the converters.
  m_lvShiftBits16 = sensor == kMonoSensor ? 2 : 6;
  m_siaShiftBits16 = sensor == kMonoSensor ? 2 : 4;
}

// Parts go first, since each was given m_partsContext, which holds raw pointers to the converters
// destroyed next.
CCameraZQ20Sub::~CCameraZQ20Sub() {
  DeleteParts();
  DeleteCommonParts();
}

// Replaces both converters. If either allocation fails, both are released and 0 is returned, so a
// half pair never remains.
int CCameraZQ20Sub::CreateCommonParts() {
  DeleteCommonParts();
  m_coordinatesConverter.reset(new (std::nothrow) CCoordinatesConverterZQ20());
  m_errorConverter.reset(new (std::nothrow) CErrorConverterZQ(m_board));
  if (m_coordinatesConverter == nullptr || m_errorConverter == nullptr) {
    DeleteCommonParts();
    return 0;
  }
  // Regions stored before the defaults run are taken in the converter's starting geometry, not
  // in an all-zero condition that no conversion can start from.
  SaveLVCondition();
  return 1;
}

void CCameraZQ20Sub::DeleteCommonParts() {
  m_coordinatesConverter.reset();
  m_errorConverter.reset();
}

// std::nothrow covers only allocation failure. This catch also cleans up after an exception thrown
// by a part's constructor.
int CCameraZQ20Sub::CreateParts() {
  try {
    return BuildParts();
  } catch (...) {
    // A part whose construction failed: nothing half-built stays.
    DeleteParts();
    return 0;
  }
}

// Each part is built only when the previous one exists, so the single null check on the ROI
// controller catches a failure anywhere in the chain. The context is a member so that its address
// stays valid for as long as the parts hold it.
int CCameraZQ20Sub::BuildParts() {
  DeleteParts();
  m_partsContext = {m_board, m_coordinatesConverter.get(), m_errorConverter.get()};
  const tagCAM_PARTS_CONTEXT* context = &m_partsContext;
  m_exposureController.reset(new (std::nothrow) CExposureControllerZQ20(context, m_frameInfo, m_sensor));
  if (m_exposureController != nullptr)
    m_focusIndicator.reset(new (std::nothrow) CFocusIndicatorZQ20(context, m_frameInfo, m_sensor));
  if (m_focusIndicator != nullptr)
    m_whiteBalancer.reset(new (std::nothrow) CWhiteBalancerZQ20(context, m_frameInfo, kBalancerAcceptCount, m_sensor));
  if (m_whiteBalancer != nullptr)
    m_blackBalancer.reset(new (std::nothrow) CBlackBalancerZQ20(context, m_frameInfo, kBalancerAcceptCount, m_sensor));
  if (m_blackBalancer != nullptr) m_imageProcessor.reset(new (std::nothrow) CImageProcesserZQ20(context, m_sensor));
  if (m_imageProcessor != nullptr) m_roiController.reset(new (std::nothrow) CROIControllerZQ20(context, m_sensor));
  if (m_roiController == nullptr) {
    DeleteParts();
    return 0;
  }
  // A timeout stored while no balancers existed is applied to the new ones here.
  SetCalibrationTimeout(m_calibrationTimeoutMs);
  return 1;
}

// The value is kept even with no balancers, so BuildParts can apply it later.
void CCameraZQ20Sub::SetCalibrationTimeout(uint32_t ms) {
  m_calibrationTimeoutMs = ms;
  if (m_whiteBalancer != nullptr) m_whiteBalancer->SetTimeout(ms);
  if (m_blackBalancer != nullptr) m_blackBalancer->SetTimeout(ms);
}

void CCameraZQ20Sub::DeleteParts() {
  m_exposureController.reset();
  m_focusIndicator.reset();
  m_whiteBalancer.reset();
  m_blackBalancer.reset();
  m_imageProcessor.reset();
  m_roiController.reset();
}

// --- Error pair ----------------------------------------------------------------------------------

int CCameraZQ20Sub::Fail(int32_t error) {
  SetError(error);
  return 0;
}

template <typename Part>
int CCameraZQ20Sub::PartFailed(Part* part) {
  // Copies the part's error pair only when the part reports one. Otherwise, and for a null part,
  // the current error stays. The result is always 0.
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  if (part != nullptr && part->GetDetailError(&error, &detail) != 0) SetErrors(error, detail);
  return 0;
}

// Before CreateCommonParts has run, a temporary converter over the same board is used, so a board
// error is still translated.
int CCameraZQ20Sub::BoardFailed(int32_t result) {
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  if (m_errorConverter != nullptr) {
    m_errorConverter->ConvertCameraBoardFuncError(static_cast<tagVRELRESULT>(result), &error, &detail);
  } else {
    CErrorConverterZQ(m_board).ConvertCameraBoardFuncError(static_cast<tagVRELRESULT>(result), &error, &detail);
  }
  SetErrors(error, detail);
  return 0;
}

// Sensor 0 takes the colour parameter id, and any other sensor takes the monochrome one. The value
// is written as one 2-byte word.
int CCameraZQ20Sub::WriteWord(tagE_PRMID colourParam, tagE_PRMID monoParam, uint16_t value) {
  const tagE_PRMID id = m_sensor == kColourSensor ? colourParam : monoParam;
  uint16_t word = value;
  const tagVRELRESULT result = m_board->SetCameraParam(id, &word, 2);
  return result == VREL_OK ? 1 : BoardFailed(result);
}

// --- Tables --------------------------------------------------------------------------------------

int32_t CCameraZQ20Sub::GetLVImageSizeID(int32_t width, int32_t height) {
  const LiveSizeRow* row = FindLive(kLiveSizes, width, height);
  return row != nullptr ? row->id : kLiveSizeIdUnknown;
}

// Also the size check for recording sizes, so recording accepts exactly the live-view sizes.
int CCameraZQ20Sub::CheckLVImageSize(int32_t width, int32_t height) {
  return FindLive(kLiveSizes, width, height) != nullptr ? 1 : 0;
}

// 2040x1536 gives id 3 on the colour sensor but 18 on the monochrome one, whose row flag is false.
int32_t CCameraZQ20Sub::GetSIAImageSizeID(int32_t width, int32_t height) const {
  for (const StillSizeRow& row : kStillSizes) {
    if (row.width != width || row.height != height) continue;
    const bool offered = m_sensor == kMonoSensor ? row.mono : row.colour;
    return offered ? row.id : kStillSizeIdUnknown;
  }
  return kStillSizeIdUnknown;
}

// Fills width and height from the live row with this id. For an unknown id the outputs are left
// untouched and 0 is returned.
int CCameraZQ20Sub::SetupBinningSize(int32_t sizeId, int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr) return 0;
  for (const LiveSizeRow& row : kLiveSizes) {
    if (row.id != sizeId) continue;
    *width = row.width;
    *height = row.height;
    return 1;
  }
  return 0;
}

// Every id in kLiveSizes appears in this list, so only an unknown size id (9) or a binning outside
// 0-2 is refused.
int CCameraZQ20Sub::IsLVBinningModeAllowed(int32_t binning, int32_t sizeId) {
  if (binning < 0 || binning >= kBinningCount) return 0;
  return sizeId == 0 || sizeId == 1 || sizeId == 3 || IsTrimmedLiveId(sizeId) ? 1 : 0;
}

// The firmware word equals the binning index.
int CCameraZQ20Sub::GetBinningValueFW(int32_t binning, uint16_t* value) {
  if (binning < 0 || binning >= kBinningCount || value == nullptr) return 0;
  *value = static_cast<uint16_t>(binning);
  return 1;
}

tagE_IP_LUT_MODE CCameraZQ20Sub::GetIPLUTModeForLV(int32_t binning, int32_t expMode) {
  constexpr int32_t columns = static_cast<int32_t>(sizeof(kLiveLutByExposureMode) / sizeof(kLiveLutByExposureMode[0]));
  if (binning < 0 || binning >= kLutBinningRows || expMode < 0 || expMode >= columns) {
    return static_cast<tagE_IP_LUT_MODE>(0);
  }
  return static_cast<tagE_IP_LUT_MODE>(kLiveLutByExposureMode[expMode]);
}

// Still images always take LUT mode 0, whatever the binning.
tagE_IP_LUT_MODE CCameraZQ20Sub::GetIPLUTModeForSIA(int32_t /*binning*/) { return static_cast<tagE_IP_LUT_MODE>(0); }

// --- Display area --------------------------------------------------------------------------------

int CCameraZQ20Sub::ReadDisplayArea() {
  // The head's answer is a flat array of words. Group g occupies words 4g to 4g+3 as x, y, width,
  // height, and the layout decides which rectangle it fills. For colour, group 6 (words 24-27)
  // becomes rect[4].
  if (m_board == nullptr) return Fail(kCAM_API_INTERNAL_ERROR);
  const bool mono = m_sensor == kMonoSensor;
  const int32_t* layout = mono ? kMonoDispLayout : kColourDispLayout;
  // The buffer is sized for the colour layout, the larger of the two, so the monochrome request
  // fits too.
  const size_t groups = mono ? std::size(kMonoDispLayout) : std::size(kColourDispLayout);
  // The buffer starts zeroed: words a short answer leaves out read as 0, never as stale memory.
  uint16_t words[4 * std::size(kColourDispLayout)] = {};
  // Requested length in bytes: 48 for monochrome and 88 for colour. The board may change it on
  // return.
  int32_t bytes = static_cast<int32_t>(groups * 4 * sizeof(uint16_t));
  const tagE_PRMID id = mono ? E_PRMID_MONO_DISPLAY_AREA : E_PRMID_DISPLAY_AREA;
  const tagVRELRESULT result = m_board->GetCameraParam(id, words, &bytes);
  if (result != VREL_OK) return BoardFailed(result);
  tagCAM_ZQ_DISP_AREA area{};
  for (size_t g = 0; g < groups; ++g) {
    if (layout[g] < 0) continue;
    const uint16_t* w = words + 4 * g;
    area.rect[layout[g]] = {w[0], w[1], w[2], w[3]};
  }
  // The new area is stored and then passed to the converter. The source-region and still-geometry
  // getters read m_dispArea directly.
  m_dispArea = area;
  SaveLVCondition();
  if (m_coordinatesConverter != nullptr) m_coordinatesConverter->SetDispArea(&m_dispArea);
  return 1;
}

// --- Live view -----------------------------------------------------------------------------------

int CCameraZQ20Sub::SetLVCCDImageType(int32_t type) {
  // Only types 0 and 1 are valid. Word 0 is sent only for colour type 0; every other case sends 6.
  if (type != 0 && type != 1) return Fail(kCAM_LV_INVALID_CCD_IMAGE_TYPE);
  if (m_board == nullptr) return Fail(kCAM_API_INTERNAL_ERROR);
  // The monochrome sensor always delivers its raw format.
  const uint16_t value = m_sensor == kColourSensor && type == 0 ? 0 : 6;
  if (WriteWord(E_PRMID_LV_FORMAT, E_PRMID_MONO_LV_FORMAT, value) == 0) return 0;
  m_lvCcdType = type;
  return 1;
}

int CCameraZQ20Sub::SetLVBinningMode(int32_t mode) {
  // Range and size-id checks come first, so a refused mode leaves the board and all parts
  // unchanged.
  if (mode < 0 || mode >= kBinningCount) return Fail(kCAM_LV_INVALID_BINNING_MODE);
  if (IsLVBinningModeAllowed(mode, m_lvSizeId) == 0) return Fail(kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE);
  // Without a board the mode is still stored and passed to the parts; only the firmware write is
  // skipped.
  if (m_board != nullptr) {
    uint16_t value = 0;
    if (GetBinningValueFW(mode, &value) == 0 || (m_sensor != kColourSensor && m_sensor != kMonoSensor)) {
      return Fail(kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE);
    }
    if (WriteWord(E_PRMID_LV_BINNING, E_PRMID_MONO_LV_BINNING, value) == 0) return 0;
  }
  const auto binning = static_cast<tagCAM_LV_BINNING_MODE>(mode);
  if (m_coordinatesConverter != nullptr) m_coordinatesConverter->SetLVBinningMode(binning);
  if (m_blackBalancer != nullptr) m_blackBalancer->SetLVBinningMode(binning);
  // Must be stored before UpdateROILineMode, because LineModeOn reads m_lvBinning.
  m_lvBinning = mode;
  if (UpdateROILineMode() == 0) return 0;
  // Each part's region is set again under the new binning; the first refusal ends the call.
  tagCAM_RECTANGLE_EX r{};
  // Each region is read and set again so that the part maps it under the new binning. The white
  // balancer is skipped on the monochrome sensor.
  if (m_exposureController != nullptr &&
      (m_exposureController->GetRegion(1, &r) == 0 || m_exposureController->SetRegion(1, &r) == 0)) {
    return PartFailed(m_exposureController.get());
  }
  if (m_sensor == kColourSensor && m_whiteBalancer != nullptr &&
      (m_whiteBalancer->GetRegion(1, &r) == 0 || m_whiteBalancer->SetRegion(1, &r) == 0)) {
    return PartFailed(m_whiteBalancer.get());
  }
  if (m_blackBalancer != nullptr &&
      (m_blackBalancer->GetRegion(1, &r) == 0 || m_blackBalancer->SetRegion(1, &r) == 0)) {
    return PartFailed(m_blackBalancer.get());
  }
  if (m_focusIndicator != nullptr &&
      (m_focusIndicator->GetRegion(1, &r) == 0 || m_focusIndicator->SetRegion(1, &r) == 0)) {
    return PartFailed(m_focusIndicator.get());
  }
  return 1;
}

// Negative corners are refused before conversion, and with no converter nothing fits. Otherwise
// the region must convert to sensor coordinates.
bool CCameraZQ20Sub::RegionFitsSensor(const tagCAM_RECTANGLE_EX& region) {
  if (region.left < 0 || region.top < 0) return false;
  tagCAM_CCD_REGION ccd{};
  return m_coordinatesConverter != nullptr && m_coordinatesConverter->ConvertToCCDCoordinates(&region, &ccd, 0) != 0;
}

// A region that can be read but no longer converts to sensor coordinates is handed back as null.
template <typename Part>
void CCameraZQ20Sub::ResetRegionIfOutside(Part* part) {
  if (part == nullptr) return;
  tagCAM_RECTANGLE_EX r{};
  if (part->GetRegion(1, &r) != 0 && !RegionFitsSensor(r)) part->SetRegion(1, nullptr);
}

// The size is checked against the current live binning before anything changes, so a refused size
// leaves all state as it was.
int CCameraZQ20Sub::SetLVImageSize(int32_t width, int32_t height) {
  const LiveSizeRow* row = FindLive(kLiveSizes, width, height);
  if (row == nullptr || IsLVBinningModeAllowed(m_lvBinning, row->id) == 0) return Fail(kCAM_LV_INVALID_IMAGE_SIZE);
  // The converter takes the new size first, so the fit checks below test regions against the new
  // geometry.
  if (m_coordinatesConverter != nullptr)
    m_coordinatesConverter->SetLVImageSize(width, height, static_cast<tagCAM_LV_IMAGE_SIZE>(row->id));
  if (m_roiController != nullptr) {
    tagCAM_RECTANGLE_EX region{};
    int lineMode = 1;
    if (m_roiController->GetROI(1, &region, &lineMode) != 0 && !RegionFitsSensor(region))
      m_roiController->SetROI(1, nullptr, lineMode);
  }
  ResetRegionIfOutside(m_exposureController.get());
  ResetRegionIfOutside(m_focusIndicator.get());
  if (m_sensor == kColourSensor) ResetRegionIfOutside(m_whiteBalancer.get());
  ResetRegionIfOutside(m_blackBalancer.get());
  // The stored size changes only after the regions are checked. Trimming is then switched off when
  // the still/live pairing no longer allows it, and the kept regions are carried from the saved
  // condition to the new one.
  m_lvWidth = width;
  m_lvHeight = height;
  m_lvSizeId = row->id;
  if (IsSIATrimmingAllowed() == 0) m_siaTrimmingActive = 0;
  RenewTrimmingRegions();
  return 1;
}

// Only a result of exactly 1 from the controller counts as active.
int CCameraZQ20Sub::IsLVROIEnabled() {
  return m_roiController != nullptr && m_roiController->IsROIActive() == 1 ? 1 : 0;
}

// With an active ROI, the size is the ROI's inclusive extent: ROI {100,50,419,289} gives 320x240.
// Otherwise it is the stored live size. Either output may be null.
int CCameraZQ20Sub::GetLVImageSize(int32_t* width, int32_t* height) {
  int32_t w = m_lvWidth;
  int32_t h = m_lvHeight;
  tagCAM_RECTANGLE_EX roi{};
  if (IsLVROIEnabled() != 0 && m_roiController->GetROI(1, &roi, nullptr) != 0) {
    w = roi.right - roi.left + 1;
    h = roi.bottom - roi.top + 1;
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return 1;
}

// Only the colour sensor writes a board word (0 for 1 byte, 1 for 2). The monochrome sensor just
// stores the value. With no board, 0 is returned without setting an error.
int CCameraZQ20Sub::SetLVBytesAChannel(int32_t bytes) {
  if (bytes != 1 && bytes != 2) return Fail(kCAM_LV_INVALID_BYTES_A_CHANNEL);
  if (m_board == nullptr) return 0;
  if (m_sensor == kColourSensor) {
    uint16_t value = bytes == 1 ? 0 : 1;
    const tagVRELRESULT result = m_board->SetCameraParam(E_PRMID_LV_BYTES_A_CHANNEL, &value, 2);
    if (result != VREL_OK) return BoardFailed(result);
  }
  m_lvBytesAChannel = bytes;
  return 1;
}

// Always on for the monochrome sensor. On colour it needs anti-halation off, device noise
// reduction off and binning 0.
bool CCameraZQ20Sub::LineModeOn() {
  if (m_sensor == kMonoSensor) return true;
  int halation = 0;
  int noiseReduction = 0;
  GetHalationAndNRFlags(&halation, &noiseReduction);
  return halation == 0 && noiseReduction == 0 && m_lvBinning == 0;
}

// An active ROI is read and set again with the new line mode. Without one, a null ROI still
// carries the line mode to the controller.
int CCameraZQ20Sub::UpdateROILineMode() {
  if (m_roiController == nullptr) return 1;
  const int lineMode = LineModeOn() ? 1 : 0;
  if (m_roiController->IsROIActive() == 1) {
    tagCAM_RECTANGLE_EX roi{};
    if (m_roiController->GetROI(1, &roi, nullptr) == 0 || m_roiController->SetROI(1, &roi, lineMode) == 0)
      return PartFailed(m_roiController.get());
    return 1;
  }
  return m_roiController->SetROI(1, nullptr, lineMode) != 0 ? 1 : PartFailed(m_roiController.get());
}

// The ROI is read back after setting, so part regions are compared with the rectangle the
// controller actually holds. Exposure region {0,0,200,200} against ROI {50,50,300,300} has left 0
// < 50, so it becomes the ROI.
int CCameraZQ20Sub::SetLVROI(const tagCAM_RECTANGLE_EX* region) {
  if (m_roiController == nullptr) return 0;
  if (m_sensor != kColourSensor && m_sensor != kMonoSensor) return Fail(kCAM_API_INTERNAL_ERROR);
  if (m_roiController->SetROI(1, region, LineModeOn() ? 1 : 0) == 0) return PartFailed(m_roiController.get());
  tagCAM_RECTANGLE_EX roi{};
  if (m_roiController->GetROI(1, &roi, nullptr) == 0) return PartFailed(m_roiController.get());
  // A part region that no longer lies inside the ROI becomes the ROI.
  auto fit = [&](auto* part) {
    tagCAM_RECTANGLE_EX r{};
    if (part != nullptr && part->GetRegion(1, &r) != 0 && IsRectOutside(r, roi)) part->SetRegion(1, &roi);
  };
  fit(m_exposureController.get());
  fit(m_focusIndicator.get());
  if (m_sensor == kColourSensor) fit(m_whiteBalancer.get());
  fit(m_blackBalancer.get());
  return 1;
}

int CCameraZQ20Sub::GetLVROI(tagCAM_RECTANGLE_EX* roi) {
  if (m_roiController == nullptr) return 0;
  return m_roiController->GetROI(1, roi, nullptr) != 0 ? 1 : PartFailed(m_roiController.get());
}

// Passes 0 as the controller's second argument, the same value GetLVSourceRegion uses.
int CCameraZQ20Sub::GetROIForImageType(tagCAM_RECTANGLE_EX* out) {
  if (m_roiController == nullptr) return 0;
  return m_roiController->GetROIForImageType(out, 0) != 0 ? 1 : PartFailed(m_roiController.get());
}

// Sensor left 8, top 4, width 320 and height 240 give {8, 4, 327, 243}.
int CCameraZQ20Sub::GetROIRegion(tagCAM_RECTANGLE_EX* out) {
  if (m_roiController == nullptr) return 0;
  if (out == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  tagCAM_CCD_REGION ccd{};
  if (m_roiController->GetROIRegion(1, &ccd) == 0) return PartFailed(m_roiController.get());
  // Sensor left and top with width and height, as inclusive corners.
  *out = {ccd.left, ccd.top, ccd.left + static_cast<int32_t>(ccd.width) - 1,
          ccd.top + static_cast<int32_t>(ccd.height) - 1};
  return 1;
}

// Snapshot of the converter's current live size, binning and orientation, with zoom cleared. Kept
// regions are stored relative to this snapshot, and ConvertRegionInCurrentLVCondition moves them
// from it to the current condition. Returns 0 when no converter exists.
int CCameraZQ20Sub::SaveLVCondition() {
  if (m_coordinatesConverter == nullptr) return 0;
  int32_t width = 0;
  int32_t height = 0;
  tagCAM_LV_IMAGE_SIZE size{};
  tagCAM_LV_BINNING_MODE binning{};
  tagCAM_IP_ORIENTATION orientation{};
  m_coordinatesConverter->GetLVImageSize(&width, &height, &size);
  m_coordinatesConverter->GetLVBinningMode(&binning);
  m_coordinatesConverter->GetLVOrientation(&orientation);
  m_savedLVCondition.width = width;
  m_savedLVCondition.height = height;
  m_savedLVCondition.imageSize = size;
  m_savedLVCondition.binningMode = binning;
  m_savedLVCondition.zoomX = 0;
  m_savedLVCondition.zoomY = 0;
  m_savedLVCondition.zoomRate = 0;
  m_savedLVCondition.orientation = orientation;
  return 1;
}

int CCameraZQ20Sub::DetermineLVDestinationSizeForCopy(int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr) return 0;
  // Image type 1 copies the raw read-out, for example 718x525 at binning 1. With a binning out of
  // range the outputs are left untouched but 1 is still returned.
  if (m_lvCcdType == 1) {
    if (m_lvBinning >= 0 && m_lvBinning < kBinningCount) {
      *width = kRawLiveSize[m_lvBinning][0];
      *height = kRawLiveSize[m_lvBinning][1];
    }
    return 1;
  }
  // Other types copy the live size, which is the ROI size when a ROI is active.
  return GetLVImageSize(width, height);
}

// The result is an x, y, width, height rectangle. It is zeroed first, so an unknown sensor gets an
// empty rectangle along with the 0.
int CCameraZQ20Sub::GetLVSourceRegion(tagCAM_ZQ_DISP_RECT* out) {
  if (out == nullptr) return 0;
  *out = {};
  if (m_sensor != kColourSensor && m_sensor != kMonoSensor) return 0;
  const int32_t b = m_lvBinning;
  const bool roiActive = IsLVROIEnabled() != 0;
  // With an active ROI the colour sensor returns the ROI itself. The monochrome sensor adds the
  // display-area offset of the current binning to it.
  if (roiActive) {
    tagCAM_RECTANGLE_EX r{};
    m_roiController->GetLVROI(&r, 0);
    *out = {r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1};
    if (m_sensor == kColourSensor) return 1;
    if (b < 0 || b >= kBinningCount) return 0;
    tagCAM_RECTANGLE_EX window{};
    m_roiController->GetROIForImageType(&window, 0);
    bool skipOffset = false;
    // A band shorter than the whole frame starts two lines into the transfer.
    if (window.bottom != window.top + kMonoLineSpan[b]) {
      out->y += 2;
      skipOffset = true;
    }
    out->x += m_dispArea.rect[b].x;
    if (!skipOffset) out->y += m_dispArea.rect[b].y;
    return 1;
  }
  // Without a ROI, monochrome reads the full or trimmed display rectangle for its binning. Colour
  // uses the fixed full rectangle, or the trimmed rectangle placed relative to the full one.
  if (b < 0 || b >= kBinningCount) return 1;
  const bool trimmed = IsTrimmedLiveId(m_lvSizeId);
  if (m_sensor == kMonoSensor) {
    *out = m_dispArea.rect[trimmed ? 4 + b : b];
    return 1;
  }
  *out = trimmed ? TrimmedInsideFull(b) : kFullLiveRect[b];
  return 1;
}

// The trimmed rectangle's position relative to the full one of the same binning. Full {10,6,...}
// and trimmed {82,62,1216,912} give {72,56,1216,912}.
tagCAM_ZQ_DISP_RECT CCameraZQ20Sub::TrimmedInsideFull(int32_t binning) const {
  const tagCAM_ZQ_DISP_RECT& full = m_dispArea.rect[binning];
  const tagCAM_ZQ_DISP_RECT& trimmed = m_dispArea.rect[4 + binning];
  return {trimmed.x - full.x, trimmed.y - full.y, trimmed.width, trimmed.height};
}

// --- Still image ---------------------------------------------------------------------------------

int CCameraZQ20Sub::CheckSIAImageSizeAndMode(int32_t width, int32_t height, int32_t mode) const {
  if (m_sensor == kMonoSensor && mode != 0) return 0;
  for (const ModeSize& row : kModeSizes) {
    if (row.mode == mode && row.width == width && row.height == height) return 1;
  }
  return 0;
}

// A mode other than 0 needs still binning 0. The image processor takes the shift mode before any
// field changes, so a refusal leaves the stored size and mode as they were.
int CCameraZQ20Sub::SetSIAImageSizeAndMode(int32_t width, int32_t height, int32_t mode) {
  if (CheckSIAImageSizeAndMode(width, height, mode) == 0) return Fail(kCAM_SIA_INVALID_IMAGE_SIZE);
  if (mode != 0 && m_siaBinning != 0) return Fail(kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE);
  if (m_imageProcessor != nullptr && m_imageProcessor->SetSIAShiftMode(1, mode) == 0) {
    return PartFailed(m_imageProcessor.get());
  }
  m_siaWidth = width;
  m_siaHeight = height;
  // The id is derived from the size and may be the unknown 18, as for mode 4 at 2720x2048. That id
  // then blocks binning 0 and still trimming.
  m_siaSizeId = GetSIAImageSizeID(width, height);
  m_siaMode = mode;
  if (m_coordinatesConverter != nullptr)
    m_coordinatesConverter->SetSIAImageSize(static_cast<tagCAM_SIA_IMAGE_SIZE>(m_siaSizeId));
  if (IsSIATrimmingAllowed() == 0) m_siaTrimmingActive = 0;
  return 1;
}

int CCameraZQ20Sub::GetSIAImageSizeAndMode(int32_t* width, int32_t* height, int32_t* mode) {
  if (width != nullptr) *width = m_siaWidth;
  if (height != nullptr) *height = m_siaHeight;
  if (mode != nullptr) *mode = m_siaMode;
  return 1;
}

// Binning 0 needs a known still id (0-4 or 13-17). Binning 1 and 2 need mode 0 and ignore the size
// id, so (1, 18, 0) is allowed.
int CCameraZQ20Sub::IsSIABinningModeAllowed(int32_t binning, int32_t sizeId, int32_t mode) {
  if (binning == 0) return (sizeId >= 0 && sizeId <= 4) || (sizeId >= 13 && sizeId <= 17) ? 1 : 0;
  if (binning == 1 || binning == 2) return mode == 0 ? 1 : 0;
  return 0;
}

int CCameraZQ20Sub::SetSIABinningMode(int32_t mode) {
  // With no board, 0 is returned without setting an error. The black balancer learns the new mode
  // only after the firmware write succeeds.
  if (m_board == nullptr) return 0;
  if (mode < 0 || mode >= kBinningCount) return Fail(kCAM_SIA_INVALID_BINNING_MODE);
  uint16_t value = 0;
  if (IsSIABinningModeAllowed(mode, m_siaSizeId, m_siaMode) == 0 || GetBinningValueFW(mode, &value) == 0) {
    return Fail(kCAM_SIA_CANNOT_SET_SPECIFIED_BINNING_MODE);
  }
  if (WriteWord(E_PRMID_SIA_BINNING, E_PRMID_MONO_SIA_BINNING, value) == 0) return 0;
  m_siaBinning = mode;
  if (m_blackBalancer != nullptr) m_blackBalancer->SetSIABinningMode(static_cast<tagCAM_SIA_BINNING_MODE>(mode));
  return 1;
}

int CCameraZQ20Sub::SetSIAShiftBitsFor16(int32_t bits) {
  // Accepts -15 to 15 inclusive.
  if (bits < -15 || bits > 15) return Fail(kCAM_SIA_INVALID_SHIFT_BITS_FOR_16);
  m_siaShiftBits16 = bits;
  return 1;
}

int CCameraZQ20Sub::SetSIABytesAChannel(int32_t bytes) {
  if (bytes != 1 && bytes != 2) return Fail(kCAM_SIA_INVALID_BYTES_A_CHANNEL);
  // The processor is told first, so a refusal keeps the previous byte count.
  if (m_imageProcessor != nullptr && m_imageProcessor->SetSIABytesAChannel(1, bytes) == 0) {
    return PartFailed(m_imageProcessor.get());
  }
  m_siaBytesAChannel = bytes;
  return 1;
}

int CCameraZQ20Sub::SetSIACCDImageType(int32_t type) {
  // Valid types are 0, 1, 7 and 8. As with the byte count, the processor must accept the type
  // before it is stored.
  if (type != 0 && type != 1 && type != 7 && type != 8) return Fail(kCAM_SIA_INVALID_CCD_IMAGE_TYPE);
  if (m_imageProcessor != nullptr && m_imageProcessor->SetSIACCDImageType(1, type) == 0) {
    return PartFailed(m_imageProcessor.get());
  }
  m_siaCcdType = type;
  return 1;
}

int CCameraZQ20Sub::SetSIAAccumulateMode(int32_t mode) {
  if (mode < 0 || mode > 2) return Fail(kCAM_SIA_INVALID_ACCUMULATE_MODE);
  m_siaAccumulateMode = mode;
  return 1;
}

int CCameraZQ20Sub::SetSIAAccumulateTimes(int32_t times) {
  if (times < 1 || times > 64) return Fail(kCAM_SIA_INVALID_ACCUMULATE_TIMES);
  m_siaAccumulateTimes = times;
  return 1;
}

int CCameraZQ20Sub::SetBleachCorrectionMode(int32_t mode) {
  if (mode != 0 && mode != 1) return Fail(kCAM_IP_INVALID_BLEACH_CORRECTION_MODE);
  m_bleachCorrectionMode = mode;
  return 1;
}

// The monochrome sensor, or a getter that fails, reports both flags as off.
int CCameraZQ20Sub::GetHalationAndNRFlags(int* halation, int* noiseReduction) {
  int on = 0;
  int nr = 0;
  if (m_sensor == kColourSensor && m_imageProcessor != nullptr) {
    tagCAM_IP_ANTI_HALATION_MODE mode{};
    int32_t level = 0;
    int32_t saturation = 0;
    int32_t strength = 0;
    if (m_imageProcessor->GetAntiHalationMode(1, &mode, &level, &saturation, &strength) != 0) on = mode != 0;
    tagCAM_IP_DEV_NR_MODE nrMode{};
    if (m_imageProcessor->GetDevNoiseReductionMode(1, &nrMode) != 0) nr = nrMode != 0;
  }
  if (halation != nullptr) *halation = on;
  if (noiseReduction != nullptr) *noiseReduction = nr;
  return 1;
}

// --- Still trimming ------------------------------------------------------------------------------

int CCameraZQ20Sub::IsSIATrimmingAllowed() const {
  const int32_t lv = m_lvSizeId;
  if (m_siaSizeId >= 0 && m_siaSizeId <= 4) return lv == 0 || lv == 1 || lv == 3 ? 1 : 0;
  if (m_siaSizeId >= 13 && m_siaSizeId <= 17) return IsTrimmedLiveId(lv) ? 1 : 0;
  return 0;
}

int CCameraZQ20Sub::SetSIATrimmingRegion(const tagCAM_RECTANGLE_EX* region) {
  if (IsSIATrimmingAllowed() == 0) return Fail(kCAM_SIA_TRIMMING_NOT_ALLOWED_FOR_SIZES);
  // A null region switches trimming off but keeps the last stored region.
  if (region == nullptr) {
    m_siaTrimmingActive = 0;
    return 1;
  }
  tagCAM_CCD_REGION ccd{};
  // Conversion must return exactly 1. The region is then stored in live coordinates, together with
  // a fresh snapshot of the live condition it was drawn in.
  if (m_coordinatesConverter == nullptr || m_coordinatesConverter->ConvertToCCDCoordinates(region, &ccd, 0) != 1) {
    return Fail(kCAM_SIA_INVALID_TRIMMING_REGION);
  }
  m_siaTrimmingRegion = *region;
  SaveLVCondition();
  m_siaTrimmingActive = 1;
  return 1;
}

int CCameraZQ20Sub::GetSIATrimmingRegion(tagCAM_RECTANGLE_EX* out, int liveViewCoordinates) {
  if (out == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  if (IsSIATrimmingAllowed() == 0) return Fail(kCAM_SIA_TRIMMING_NOT_ALLOWED_FOR_SIZES);
  if (m_coordinatesConverter == nullptr) return Fail(kCAM_API_INTERNAL_ERROR);
  // A nonzero flag moves the stored region from the saved condition into current live coordinates.
  // Zero asks the converter for the trimming conversion of the stored region instead.
  const int ok = liveViewCoordinates != 0 ? m_coordinatesConverter->ConvertRegionInCurrentLVCondition(
                                                &m_savedLVCondition, &m_siaTrimmingRegion, out, 0)
                                          : m_coordinatesConverter->ConvertTrimmingRegion(&m_siaTrimmingRegion, out, 0);
  return ok != 0 ? 1 : Fail(kCAM_SIA_INVALID_TRIMMING_REGION);
}

int CCameraZQ20Sub::RenewSIATrimmingRegion(const tagCAM_LV_CONDITION& condition) {
  if (m_coordinatesConverter == nullptr) return 0;
  tagCAM_RECTANGLE_EX moved{};
  tagCAM_CCD_REGION ccd{};
  // The moved region is kept only when it has non-negative corners and still converts to sensor
  // coordinates.
  if (m_coordinatesConverter->ConvertRegionInCurrentLVCondition(&condition, &m_siaTrimmingRegion, &moved, 0) != 0 &&
      moved.left >= 0 && moved.top >= 0 && m_coordinatesConverter->ConvertToCCDCoordinates(&moved, &ccd, 0) != 0) {
    m_siaTrimmingRegion = moved;
    return 1;
  }
  // A region that no longer fits becomes the whole live image.
  int32_t width = 0;
  int32_t height = 0;
  m_coordinatesConverter->GetLVImageSize(&width, &height, nullptr);
  m_siaTrimmingRegion = {0, 0, width - 1, height - 1};
  return 1;
}

int CCameraZQ20Sub::RenewTrimmingRegions() {
  // Every region is moved from the same copy of the snapshot. The snapshot is refreshed only at
  // the end, so the next renewal starts from the condition these regions are now in. The loop's
  // converter use is reached only after RenewSIATrimmingRegion confirmed that a converter exists.
  const tagCAM_LV_CONDITION saved = m_savedLVCondition;
  if (RenewSIATrimmingRegion(saved) == 0) return 0;
  for (auto& [key, region] : m_recTrimmingRegions) {
    tagCAM_RECTANGLE_EX moved{};
    // An empty region, or one that cannot be moved, is cleared to all zeros, which later reads as
    // empty.
    if (IsRectEmpty(region) ||
        m_coordinatesConverter->ConvertRegionInCurrentLVCondition(&saved, &region, &moved, 0) == 0) {
      region = {};
    } else {
      region = moved;
    }
  }
  SaveLVCondition();
  return 1;
}

// --- Still capture geometry ----------------------------------------------------------------------

int CCameraZQ20Sub::GetSIACaptureRegion(uint32_t first[4], uint32_t second[4]) {
  if (first == nullptr || second == nullptr) return 0;
  auto put = [](uint32_t* out, const tagCAM_ZQ_DISP_RECT& r) {
    out[0] = static_cast<uint32_t>(r.x);
    out[1] = static_cast<uint32_t>(r.y);
    out[2] = static_cast<uint32_t>(r.width);
    out[3] = static_cast<uint32_t>(r.height);
  };
  if (m_siaMode == 0) {
    if (m_siaBinning < 0 || m_siaBinning >= kBinningCount) return 1;
    put(first, m_dispArea.rect[(IsTrimmedStillId(m_siaSizeId) ? 4 : 0) + m_siaBinning]);
    put(second, {});
  } else if (m_siaMode == 1) {
    const bool trimmed = m_siaSizeId == 16 || m_siaSizeId == 17;
    put(first, m_dispArea.rect[trimmed ? 4 : 0]);
    put(second, m_dispArea.rect[trimmed ? 7 : 3]);
  }
  return 1;
}

// Same choice as the live source region without a ROI, but driven by the still binning and still
// size id.
int CCameraZQ20Sub::GetSIASensorRegion(tagCAM_ZQ_DISP_RECT* out) {
  if (out == nullptr) return 0;
  *out = {};
  if (m_sensor != kColourSensor && m_sensor != kMonoSensor) return 0;
  const int32_t b = m_siaBinning;
  if (b < 0 || b >= kBinningCount) return 1;
  const bool trimmed = IsTrimmedStillId(m_siaSizeId);
  if (m_sensor == kMonoSensor) {
    *out = m_dispArea.rect[trimmed ? 4 + b : b];
  } else {
    *out = trimmed ? TrimmedInsideFull(b) : kFullLiveRect[b];
  }
  return 1;
}

// --- Recording -----------------------------------------------------------------------------------

int CCameraZQ20Sub::SetRECImageSize(int32_t width, int32_t height) {
  // Only live-view sizes are accepted. The recording binning is checked separately and the two are
  // not cross-checked.
  if (CheckLVImageSize(width, height) == 0) return Fail(kCAM_API_INVALID_PARAM);
  m_recWidth = width;
  m_recHeight = height;
  return 1;
}

int CCameraZQ20Sub::GetRECImageSize(int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *width = m_recWidth;
  *height = m_recHeight;
  return 1;
}

int CCameraZQ20Sub::SetRECBinningMode(int32_t mode) {
  if (mode < 0 || mode >= kBinningCount) return Fail(kCAM_API_INVALID_PARAM);
  m_recBinning = mode;
  return 1;
}

int CCameraZQ20Sub::SetRECTrimmingRegion(int32_t key, const tagCAM_RECTANGLE_EX* region) {
  // Any key creates or overwrites an entry, and a null region stores an empty rectangle. Entries
  // are kept in the coordinates of the saved live condition, and RenewTrimmingRegions moves them.
  m_recTrimmingRegions[key] = region != nullptr ? *region : tagCAM_RECTANGLE_EX{};
  return 1;
}

int CCameraZQ20Sub::GetRECTrimmingRegion(int32_t key, tagCAM_RECTANGLE_EX* out) {
  if (out == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *out = {};
  const auto it = m_recTrimmingRegions.find(key);
  if (it == m_recTrimmingRegions.end() || IsRectEmpty(it->second) || m_coordinatesConverter == nullptr) return 1;
  tagCAM_RECTANGLE_EX moved{};
  if (m_coordinatesConverter->ConvertRegionInCurrentLVCondition(&m_savedLVCondition, &it->second, &moved, 0) != 0)
    *out = moved;
  return 1;
}

// --- Image processing and exposure ---------------------------------------------------------------

int CCameraZQ20Sub::ChangeIPLUTMode(tagE_IP_LUT_MODE mode, int flag) {
  if (m_imageProcessor == nullptr) return 0;
  // The monochrome sensor has no LUT, so it succeeds without touching the processor.
  if (m_sensor != kColourSensor) return 1;
  if (m_imageProcessor->SetLUTMode(mode, flag) != 0) return 1;
  PartFailed(m_imageProcessor.get());
  // The mode passed in is derived by this class rather than given by the application, so an
  // invalid-parameter error from the processor is reported as an internal error.
  if (m_error == kCAM_API_INVALID_PARAM) m_error = kCAM_API_INTERNAL_ERROR;
  return 0;
}

int CCameraZQ20Sub::SetEXPAdjustmentGainToLUT() {
  // The gain is passed only on the colour sensor, and only when both parts exist. The result is
  // always 1.
  if (m_sensor == kColourSensor && m_exposureController != nullptr && m_imageProcessor != nullptr) {
    m_imageProcessor->SetEXPAdjustmentGainToLUT(m_exposureController->GetAdjustmentGainForLUT());
  }
  return 1;
}

const int16_t* CCameraZQ20Sub::GetSWDevelopLUT(int32_t plane) {
  // Null on the monochrome sensor or before the parts are created.
  if (m_sensor != kColourSensor || m_imageProcessor == nullptr) return nullptr;
  return m_imageProcessor->GetSWDevelopLUT(plane);
}

const int16_t* CCameraZQ20Sub::GetSWDevelopEdgeLUT() {
  if (m_sensor != kColourSensor || m_imageProcessor == nullptr) return nullptr;
  return m_imageProcessor->GetSWDevelopEdgeLUT();
}

int CCameraZQ20Sub::SetNewAsymmetryCmdFlag(uint32_t flag) {
  // The flag is passed through as an int. Only a missing processor gives 0.
  if (m_imageProcessor == nullptr) return 0;
  m_imageProcessor->SetNewAsymmetryCmdFlag(static_cast<int>(flag));
  return 1;
}

int CCameraZQ20Sub::SetIPPixelDefectsMode(int32_t mode) {
  if (m_imageProcessor == nullptr) return 0;
  return m_imageProcessor->SetPixelDefectsMode(1, static_cast<tagCAM_IP_PIXEC_DEFECTS_MODE>(mode)) != 0
             ? 1
             : PartFailed(m_imageProcessor.get());
}

int CCameraZQ20Sub::GetIPPixelDefectsMode(int32_t* mode) {
  if (m_imageProcessor == nullptr) return 0;
  if (mode == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  tagCAM_IP_PIXEC_DEFECTS_MODE value{};
  if (m_imageProcessor->GetPixelDefectsMode(1, &value) == 0) return PartFailed(m_imageProcessor.get());
  *mode = value;
  return 1;
}

int CCameraZQ20Sub::SetIPContrastMode(int32_t mode) {
  // The processor takes the contrast mode first, then the exposure controller. The live LUT mode
  // is then recomputed from the current exposure mode with flag 1.
  if (m_imageProcessor == nullptr || m_exposureController == nullptr) return 0;
  const auto contrast = static_cast<tagCAM_IP_CONTRAST_MODE>(mode);
  if (m_imageProcessor->SetContrastMode(1, contrast) == 0) return PartFailed(m_imageProcessor.get());
  if (m_exposureController->SetContrastMode(contrast) == 0) return PartFailed(m_exposureController.get());
  tagCAM_EXP_MODE expMode{};
  if (m_exposureController->GetMode(1, &expMode) == 0) return PartFailed(m_exposureController.get());
  return ChangeIPLUTMode(GetIPLUTModeForLV(m_lvBinning, expMode), 1);
}

int CCameraZQ20Sub::SetEXPTargetValue(uint32_t value) {
  if (m_exposureController == nullptr) return 0;
  int autoMode = 0;
  // The automatic target chooses the value itself: the caller's value is ignored.
  if (m_exposureController->GetAutoAETargetValueMode(&autoMode) != 0 && autoMode != 0) return 1;
  return m_exposureController->SetTargetValue(1, value) != 0 ? 1 : PartFailed(m_exposureController.get());
}

int CCameraZQ20Sub::SetIPOrientation(int32_t orientation, int32_t flag) {
  // The orientation is set first, then the kept trimming regions are carried over. The ROI and
  // part regions are reapplied only when a ROI is active.
  if (m_imageProcessor == nullptr) return 0;
  if (m_imageProcessor->SetOrientation(1, static_cast<tagCAM_IP_ORIENTATION>(orientation), flag) == 0)
    return PartFailed(m_imageProcessor.get());
  if (RenewTrimmingRegions() == 0) return 0;
  if (IsLVROIEnabled() == 0) return 1;
  // The ROI and the part regions are applied again under the new orientation.
  tagCAM_RECTANGLE_EX roi{};
  int lineMode = 1;
  // The ROI is set again with the line mode it already had. Failures while reapplying here are
  // ignored and the call still returns 1. The white balancer is reapplied on both sensors.
  if (m_roiController->GetROI(1, &roi, &lineMode) != 0) m_roiController->SetROI(1, &roi, lineMode);
  auto again = [](auto* part) {
    tagCAM_RECTANGLE_EX r{};
    if (part != nullptr && part->GetRegion(1, &r) != 0) part->SetRegion2(1, &r);
  };
  again(m_exposureController.get());
  again(m_whiteBalancer.get());
  again(m_blackBalancer.get());
  again(m_focusIndicator.get());
  return 1;
}

// Reads the processor's pending error. Any error other than none is copied straight into this
// object's pair and gives 0.
int CCameraZQ20Sub::CheckCreateLUTBuf() {
  if (m_imageProcessor == nullptr) return 0;
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  m_imageProcessor->GetDetailError(&error, &detail);
  if (error == kCAM_NO_ERROR) return 1;
  m_error = error;
  m_detail = detail;
  return 0;
}

int CCameraZQ20Sub::ReadDefaultLut() {
  if (m_imageProcessor == nullptr) return 0;
  return m_imageProcessor->ReadDefaultLUTFile(1) != 0 ? 1 : PartFailed(m_imageProcessor.get());
}

// --- Live-view events ----------------------------------------------------------------------------

int CCameraZQ20Sub::NotifyPartsLVStart() {
  if (m_focusIndicator != nullptr) m_focusIndicator->CancelWaitingIndicatorCalculation();
  if (m_whiteBalancer != nullptr) m_whiteBalancer->NotifyCalibrationRequestAcceptance();
  if (m_blackBalancer != nullptr) m_blackBalancer->NotifyCalibrationRequestAcceptance();
  return 1;
}

int CCameraZQ20Sub::UpdateExposureControlCondition() {
  // Needs both parts and returns 1 without them. It passes the black balancer's offsets, the live
  // binning and the current exposure region into the controller.
  if (m_blackBalancer == nullptr || m_exposureController == nullptr) return 1;
  int16_t red = 0;
  int16_t green = 0;
  int16_t blue = 0;
  m_blackBalancer->GetRGBOffset(1, &red, &green, &blue);
  m_exposureController->SetBBOffset(red, green, blue);
  m_exposureController->SetLVBinningMode(static_cast<tagCAM_LV_BINNING_MODE>(m_lvBinning));
  tagCAM_RECTANGLE_EX region{};
  m_exposureController->GetRegion(1, &region);
  m_exposureController->SetRegionBuffer(region);
  return 1;
}

int CCameraZQ20Sub::ExecLVPatchProcessInMovieStart() {
  if (m_exposureController == nullptr) return 1;
  // The exposed status is reset, and the LUT mode for the current exposure mode is applied with
  // flag 0.
  m_exposureController->ResetExposedStatus();
  tagCAM_EXP_MODE mode{};
  m_exposureController->GetMode(1, &mode);
  return ChangeIPLUTMode(GetIPLUTModeForLV(m_lvBinning, mode), 0);
}

int CCameraZQ20Sub::ExecLvCameraPartsInMovieStop() {
  // Stops both calibrations and then the exposure, whether or not a calibration is running.
  if (m_whiteBalancer != nullptr) m_whiteBalancer->StopCalibration();
  if (m_blackBalancer != nullptr) m_blackBalancer->StopCalibration();
  if (m_exposureController != nullptr) m_exposureController->StopExposure();
  return 1;
}

// Returns 0 with no focus indicator. A failed calculation copies the indicator's error pair.
int CCameraZQ20Sub::CalculateFocusIndicator() {
  if (m_focusIndicator == nullptr) return 0;
  return m_focusIndicator->CalculateIndicatorValue() != 0 ? 1 : PartFailed(m_focusIndicator.get());
}

int CCameraZQ20Sub::ExecAeControl(CCameraZQ* camera, unsigned char* frame, int32_t width, int32_t height, int* changed,
                                  tagCAM_EXP_MODE* value) {
  if (m_exposureController == nullptr) return 0;
  // One byte per channel passes 32 and two bytes pass 16 to the controller.
  const int bits = m_lvBytesAChannel == 1 ? 32 : 16;
  if (m_exposureController->ExecAeControl(camera, frame, width, height, bits, changed, value) != 0) return 1;
  return PartFailed(m_exposureController.get());
}

template <typename Balancer>
int CCameraZQ20Sub::ExecCalibration(Balancer* balancer, int32_t* done) {
  int finished = 0;
  int ok = 0;
  if (balancer != nullptr) {
    ok = balancer->ExecCalibrationProcess(&finished);
    if (finished != 0) {
      if (ok == 0) PartFailed(balancer);
      zq::platform::Event* event = balancer->GetCalibrationEvent();
      if (event != nullptr) {
        event->Set();
      } else {
        ok = Fail(kCAM_WINAPI_ERROR);
      }
    }
  }
  if (done != nullptr) *done = finished;
  return ok;
}

int CCameraZQ20Sub::ExecWBCalibrationProcess(int32_t* done) { return ExecCalibration(m_whiteBalancer.get(), done); }
int CCameraZQ20Sub::ExecBBCalibrationProcess(int32_t* done) { return ExecCalibration(m_blackBalancer.get(), done); }

int CCameraZQ20Sub::ExecLUTProcess(unsigned char* frame, int32_t width, int32_t height) {
  if (m_imageProcessor == nullptr) return 0;
  if (m_sensor != kColourSensor) return 1;
  // Byte counts other than 1 or 2 give 0 without an error. One byte passes format 0 and two bytes
  // pass format 2.
  if (m_lvBytesAChannel != 1 && m_lvBytesAChannel != 2) return 0;
  if (m_imageProcessor->ExecLUTProcess(frame, m_lvBytesAChannel == 1 ? 0 : 2, width, height) != 0) return 1;
  return PartFailed(m_imageProcessor.get());
}

// --- Getters of the kept values ------------------------------------------------------------------

int CCameraZQ20Sub::Get(int32_t value, int32_t* out) {
  if (out == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *out = value;
  return 1;
}

int CCameraZQ20Sub::GetLVCCDImageType(int32_t* type) { return Get(m_lvCcdType, type); }
int CCameraZQ20Sub::GetLVBinningMode(int32_t* mode) { return Get(m_lvBinning, mode); }
int CCameraZQ20Sub::GetLVBytesAChannel(int32_t* bytes) { return Get(m_lvBytesAChannel, bytes); }
int CCameraZQ20Sub::GetLVShiftBitsFor16(int32_t* bits) { return Get(m_lvShiftBits16, bits); }
int CCameraZQ20Sub::GetSIABinningMode(int32_t* mode) { return Get(m_siaBinning, mode); }
int CCameraZQ20Sub::GetSIAShiftBitsFor16(int32_t* bits) { return Get(m_siaShiftBits16, bits); }
int CCameraZQ20Sub::GetSIABytesAChannel(int32_t* bytes) { return Get(m_siaBytesAChannel, bytes); }
int CCameraZQ20Sub::GetSIACCDImageType(int32_t* type) { return Get(m_siaCcdType, type); }
int CCameraZQ20Sub::GetSIAAccumulateMode(int32_t* mode) { return Get(m_siaAccumulateMode, mode); }
int CCameraZQ20Sub::GetSIAAccumulateTimes(int32_t* times) { return Get(m_siaAccumulateTimes, times); }
int CCameraZQ20Sub::GetBleachCorrectionMode(int32_t* mode) { return Get(m_bleachCorrectionMode, mode); }
int CCameraZQ20Sub::GetRECBinningMode(int32_t* mode) { return Get(m_recBinning, mode); }

// Stored as given, and returned unchanged by GetLVShiftBitsFor16.
int CCameraZQ20Sub::SetLVShiftBitsFor16(int32_t bits) {
  m_lvShiftBits16 = bits;
  return 1;
}
