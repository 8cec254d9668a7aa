// The region-of-interest controllers of ZQ13 and of the ZQ20 sensor channels.
#include "parts/ROIController.h"

#include <algorithm>
#include <cmath>

#include "frame/PartsMath.h"
#include "parts/CoordinatesConverter.h"

using zq::parts::ClampToInt32;

namespace {

// The window starts on a multiple of this many lines...
constexpr int32_t kLineAlignment = 16;
// ...and is a multiple of this many lines long.
constexpr int32_t kLineGranule = 64;

bool SameRect(const tagCAM_RECTANGLE_EX& a, const tagCAM_RECTANGLE_EX& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SameRect(const tagRECT& a, const tagRECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The platform's rectangle intersection: an empty result is all zeros.
tagRECT Intersect(const tagRECT& a, const tagRECT& b) {
  tagRECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return tagRECT{0, 0, 0, 0};
  return r;
}

}  // namespace

// --- CROIControllerZQ -------------------------------------------------------------------------

CROIControllerZQ::CROIControllerZQ(const tagCAM_PARTS_CONTEXT* context) : CCameraPartBase(context) {
  // With no converter the condition is all zeros, so the initial ROI is {0, 0, -1, -1}; otherwise
  // it covers the whole live-view image, corners inclusive.
  m_condition = CurrentCondition();
  m_roi = {0, 0, m_condition.width - 1, m_condition.height - 1};
  m_window = m_roi;
}

CROIControllerZQ::~CROIControllerZQ() = default;

// Snapshot of live-view size, binning, zoom and orientation; SetROI stores one with the ROI so
// that GetROI and GetROIRegion can map it into later conditions.
tagCAM_LV_CONDITION CROIControllerZQ::CurrentCondition() const {
  tagCAM_LV_CONDITION condition{};
  if (m_converter == nullptr) return condition;
  tagCAM_LV_IMAGE_SIZE size{};
  tagCAM_LV_BINNING_MODE binning{};
  tagCAM_LV_ZOOM_RATE_VALUE rate{};
  tagCAM_IP_ORIENTATION orientation{};
  m_converter->GetLVImageSize(&condition.width, &condition.height, &size);
  m_converter->GetLVBinningMode(&binning);
  m_converter->GetLVZoom(&condition.zoomX, &condition.zoomY, &rate);
  m_converter->GetLVOrientation(&orientation);
  condition.imageSize = size;
  condition.binningMode = binning;
  condition.zoomRate = rate;
  condition.orientation = orientation;
  return condition;
}

int32_t CROIControllerZQ::WindowParameter() const { return E_PRMID_LV_WINDOW; }

bool CROIControllerZQ::PositionIgnoresOrientation(int lineReadout) const { return lineReadout != 0; }

int32_t CROIControllerZQ::GetLineBlockSize() {
  tagCAM_LV_BINNING_MODE binning{};
  if (m_converter != nullptr) m_converter->GetLVBinningMode(&binning);
  // Largest band height, in sensor lines, that line readout may use: 320 with binning 1, otherwise
  // 768.
  return binning == 1 ? 320 : 768;
}

// Clears the live-view orientation for the conversion and restores it afterwards, whether or not
// the conversion succeeded.
int CROIControllerZQ::ConvertToCCDWithoutOrientation(const tagCAM_RECTANGLE_EX& region, tagCAM_CCD_REGION* out) {
  tagCAM_IP_ORIENTATION orientation{};
  m_converter->GetLVOrientation(&orientation);
  m_converter->SetLVOrientation(kCAM_IP_ORIENTATION_NONE);
  const int result = m_converter->ConvertToCCDCoordinates(&region, out, 0);
  m_converter->SetLVOrientation(orientation);
  return result;
}

int CROIControllerZQ::ConvertToCCDRegion(tagCAM_CCD_REGION* out, const tagCAM_RECTANGLE_EX* region) {
  if (m_converter == nullptr || out == nullptr || region == nullptr) return 0;
  return ConvertToCCDWithoutOrientation(*region, out);
}

int CROIControllerZQ::ConvertToMovieRegion(tagCAM_RECTANGLE_EX* out, const tagCAM_CCD_REGION* region) {
  if (m_converter == nullptr || out == nullptr || region == nullptr) return 0;
  tagCAM_IP_ORIENTATION orientation{};
  m_converter->GetLVOrientation(&orientation);
  m_converter->SetLVOrientation(kCAM_IP_ORIENTATION_NONE);
  const int result = m_converter->ConvertToMovieCoordinates(region, out, 0);
  m_converter->SetLVOrientation(orientation);
  return result;
}

int CROIControllerZQ::ComputeLineWindow(const tagCAM_RECTANGLE_EX& region, int lineReadout, int32_t* first,
                                        int32_t* count) {
  tagCAM_CCD_REGION full{};
  // Returns 0 with an error only when a conversion fails; otherwise 1, with the whole sensor
  // height as the band whenever no smaller band applies.
  if (m_converter->GetCCDFullRegion(&full) == 0) {
    SetError(kCAM_API_INTERNAL_ERROR);
    return 0;
  }
  const int32_t fullHeight = ClampToInt32(static_cast<int64_t>(full.height));
  *first = 0;
  *count = fullHeight;
  // Without line readout the whole height is read.
  if (lineReadout == 0) return 1;

  tagCAM_CCD_REGION ccd{};
  if (ConvertToCCDRegion(&ccd, &region) == 0) {
    SetError(kCAM_AE_INVALID_REGION);
    return 0;
  }
  if (ccd.left == full.left && ccd.top == full.top && ccd.width == full.width && ccd.height == full.height) return 1;

  int64_t top = ccd.top;
  int64_t height = ccd.height;
  // Aligns the band top down to a multiple of 16 and grows the height by the same amount: top 37,
  // height 100 becomes top 32, height 105.
  const int64_t misalignment = top % kLineAlignment;
  if (misalignment != 0) {
    top -= misalignment;
    height += misalignment;
  }
  const int64_t block = GetLineBlockSize();
  // A band taller than the line block falls back to the whole height; the unsigned compare sends a
  // negative height there too.
  if (static_cast<uint64_t>(height) > static_cast<uint64_t>(block)) return 1;

  // Rounds the height up to a multiple of 64, capped at the sensor height: 105 becomes 128.
  const int64_t lines = std::min<int64_t>((height + kLineGranule - 1) / kLineGranule * kLineGranule, fullHeight);
  if (top + lines <= fullHeight) {
    *first = ClampToInt32(top);
    *count = ClampToInt32(lines);
    return 1;
  }
  // The band runs past the last line: it is moved up to end on the last line.
  const int64_t start = fullHeight - lines;
  // Example: sensor height 1000, top 928 and 128 lines give start 872, which is not aligned, so
  // the band starts at 864 and reads 136 lines, provided 136 fits the block.
  if (start % kLineAlignment == 0) {
    *first = ClampToInt32(start);
    *count = ClampToInt32(lines);
    return 1;
  }
  // The sensor height of this binning is not a multiple of 16: start on the 16-line boundary
  // below and read to the last line, or the whole height when that outgrows the line block.
  const int64_t aligned = start - start % kLineAlignment;
  const int64_t refitted = fullHeight - aligned;
  if (refitted > block) return 1;
  *first = ClampToInt32(aligned);
  *count = ClampToInt32(refitted);
  return 1;
}

// Validation, band computation and the firmware write all come before any ROI member changes, so a
// failed call keeps the previous ROI, window and position.
int CROIControllerZQ::SetROI(int mode, const tagCAM_RECTANGLE_EX* region, int lineReadout) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  if (m_converter == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  int32_t width = 0;
  int32_t height = 0;
  m_converter->GetLVImageSize(&width, &height, nullptr);
  const tagCAM_RECTANGLE_EX whole{0, 0, width - 1, height - 1};
  // A null region means the whole image; the ROI counts as active only when a region is given and
  // differs from the whole image.
  const tagCAM_RECTANGLE_EX roi = region != nullptr ? *region : whole;
  const bool active = region != nullptr && !SameRect(roi, whole);

  // The ROI must be a non-empty rectangle inside the live-view image.
  tagRECT lines{};
  // The ROI in lines must equal its intersection with the image, so it must lie fully inside;
  // all-zero and inverted rectangles are rejected too.
  m_converter->ConvertPixelRegionToLineRegion(roi, &lines);
  const bool allZero = roi.left == 0 && roi.top == 0 && roi.right == 0 && roi.bottom == 0;
  const bool empty = roi.right < roi.left || roi.bottom < roi.top;
  if (allZero || empty || !SameRect(lines, Intersect(lines, tagRECT{0, 0, width, height}))) {
    SetError(kCAM_LV_INVALID_ROI_RECT);
    return 0;
  }

  int32_t first = 0;
  int32_t count = 0;
  if (ComputeLineWindow(roi, lineReadout, &first, &count) == 0) return 0;
  tagCAM_CCD_REGION ccd{};
  // The position is converted without orientation in line readout, always on ZQ20, and with the
  // current orientation otherwise.
  const int converted = PositionIgnoresOrientation(lineReadout) ? ConvertToCCDRegion(&ccd, &roi)
                                                                : m_converter->ConvertToCCDCoordinates(&roi, &ccd, 0);
  if (converted == 0) {
    SetError(kCAM_AE_INVALID_REGION);
    return 0;
  }
  // The band goes to firmware as two 16-bit words, first line then line count.
  uint16_t words[2] = {static_cast<uint16_t>(first), static_cast<uint16_t>(count)};
  if (SetROIToFW(words, sizeof(words)) == 0) return 0;

  m_roi = roi;
  m_condition = CurrentCondition();
  tagCAM_CCD_REGION full{};
  m_converter->GetCCDFullRegion(&full);
  // The window is the full-width sensor band from first to first + count, converted back to
  // pixels.
  m_converter->ConvertLineRegionToPixelRegion(
      tagRECT{full.left, first, ClampToInt32(static_cast<int64_t>(full.width)), first + count}, &m_window);
  // The position top is made relative to the band: sensor top 40 with band start 32 gives 8.
  m_position = {ccd.left, ccd.top - first, ccd.width, ccd.height};
  m_windowFirst = first;
  m_windowCount = count;
  m_lineReadout = lineReadout;
  m_active = active ? 1 : 0;
  return 1;
}

int CROIControllerZQ::GetROI(int mode, tagCAM_RECTANGLE_EX* region, int* lineReadout) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  if (region == nullptr || m_converter == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  // Maps the stored ROI from the condition saved by SetROI into the current live-view condition,
  // so later zoom or size changes show in the result.
  m_converter->ConvertRegionInCurrentLVCondition(&m_condition, &m_roi, region, 0);
  if (lineReadout != nullptr) *lineReadout = m_lineReadout;
  return 1;
}

int CROIControllerZQ::IsROIActive() { return m_active; }

int CROIControllerZQ::GetLVROI(tagCAM_RECTANGLE_EX* out, int32_t imageType) {
  if (out == nullptr || m_converter == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  int32_t width = 0;
  int32_t height = 0;
  tagCAM_LV_IMAGE_SIZE size{};
  m_converter->GetLVImageSize(&width, &height, &size);
  // Image types read at 800 x 600 and at 1600 x 1200.
  switch (imageType) {
    case 1:
    case 7:
    case 18:
    case 24:
      m_converter->SetLVImageSize(800, 600, static_cast<tagCAM_LV_IMAGE_SIZE>(4));
      break;
    case 2:
    case 8:
    case 19:
    case 25:
      m_converter->SetLVImageSize(1600, 1200, static_cast<tagCAM_LV_IMAGE_SIZE>(5));
      break;
    default:
      break;
  }
  // Converts the band-relative position at the size chosen for the image type, with flag 1 in line
  // readout, then restores the original size even if the conversion failed.
  const int result = m_converter->ConvertToMovieCoordinates(&m_position, out, m_lineReadout != 0 ? 1 : 0);
  m_converter->SetLVImageSize(width, height, size);
  return result;
}

int CROIControllerZQ::GetROIForImageType(tagCAM_RECTANGLE_EX* out, int32_t imageType) {
  if (out == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *out = m_window;
  // Types 18, 19, 24 and 25 replace the window's columns with 0 to a fixed right edge, 200, 400 or
  // 800 columns wide; other types return the window unchanged.
  int32_t right = -1;
  switch (imageType) {
    case 18:
      right = 199;
      break;
    case 19:
    case 24:
      right = 399;
      break;
    case 25:
      right = 799;
      break;
    default:
      break;
  }
  if (right >= 0) {
    out->left = 0;
    out->right = right;
  }
  return 1;
}

int CROIControllerZQ::GetROIRegion(int mode, tagCAM_CCD_REGION* out) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  if (out == nullptr || m_converter == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  tagCAM_RECTANGLE_EX current{};
  m_converter->ConvertRegionInCurrentLVCondition(&m_condition, &m_roi, &current, 0);
  // The ROI mapped into the current condition is turned into a sensor region by the same
  // conversion as the position.
  if (ConvertToCCDRegion(out, &current) == 0) {
    SetError(kCAM_AE_INVALID_REGION);
    return 0;
  }
  return 1;
}

int CROIControllerZQ::GetLastError(tagCAM_ERROR* error) { return CopyLastError(error); }

int CROIControllerZQ::GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  return CopyDetailError(error, detail);
}

int CROIControllerZQ::SetROIToFW(uint16_t* words, int32_t bytes) {
  // The parameter comes from the virtual WindowParameter, so ZQ20's mono sensor writes its own
  // window.
  if (m_board == nullptr || words == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (!WriteHeadChecked(WindowParameter(), words, bytes)) return 0;
  return 1;
}

void CROIControllerZQ::LineWindow(int32_t* first, int32_t* count) const {
  // Either output may be null; the values are those of the last successful SetROI.
  if (first != nullptr) *first = m_windowFirst;
  if (count != nullptr) *count = m_windowCount;
}

// --- CROIControllerZQ20 -----------------------------------------------------------------------

CROIControllerZQ20::CROIControllerZQ20(const tagCAM_PARTS_CONTEXT* context, int32_t sensor)
    : CROIControllerZQ(context), m_sensor(sensor) {}

int32_t CROIControllerZQ20::WindowParameter() const {
  // Sensor 1 writes the mono live-view window, every other sensor the shared one.
  return m_sensor == 1 ? E_PRMID_MONO_LV_WINDOW : E_PRMID_LV_WINDOW;
}

bool CROIControllerZQ20::PositionIgnoresOrientation(int /*lineReadout*/) const { return true; }

int32_t CROIControllerZQ20::GetLineBlockSize() {
  tagCAM_LV_BINNING_MODE binning{};
  if (m_converter != nullptr) m_converter->GetLVBinningMode(&binning);
  // Band limits per binning: 448 for 1, 192 for 2, 768 otherwise.
  switch (binning) {
    case 1:
      return 448;
    case 2:
      return 192;
    default:
      return 768;
  }
}

int CROIControllerZQ20::ConvertToCCDRegion(tagCAM_CCD_REGION* out, const tagCAM_RECTANGLE_EX* region) {
  if (m_converter == nullptr || out == nullptr || region == nullptr) return 0;
  // Passes flag 1 to the converter instead of clearing the orientation as the ZQ controller does.
  return m_converter->ConvertToCCDCoordinates(region, out, 1);
}

int CROIControllerZQ20::ConvertToMovieRegion(tagCAM_RECTANGLE_EX* out, const tagCAM_CCD_REGION* region) {
  if (m_converter == nullptr || out == nullptr || region == nullptr) return 0;
  return m_converter->ConvertToMovieCoordinates(region, out, 1);
}

int CROIControllerZQ20::GetLVROI(tagCAM_RECTANGLE_EX* out, int32_t /*imageType*/) {
  if (out == nullptr || m_converter == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  tagCAM_LV_BINNING_MODE binning{};
  m_converter->GetLVBinningMode(&binning);
  // Scales columns only, by 1/2 for binning 1 and 1/4 for binning 2; rows stay band-relative. Left
  // 101 and width 203 at binning 1 give left 50, width 102, right 151.
  const double f = binning == 1 ? 0.5 : binning == 2 ? 0.25 : 1.0;
  const int64_t left = ClampToInt32(std::floor(m_position.left * f));
  const int64_t top = m_position.top;
  out->left = ClampToInt32(left);
  out->top = ClampToInt32(top);
  out->right = ClampToInt32(left + ClampToInt32(std::ceil(m_position.width * f)) - 1);
  out->bottom = ClampToInt32(top + static_cast<int64_t>(m_position.height) - 1);
  return 1;
}

int CROIControllerZQ20::GetROIForImageType(tagCAM_RECTANGLE_EX* out, int32_t imageType) {
  if (out == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *out = m_window;
  // Types 31, 32 and 34 set only the right edge, keeping the window's left; other types return the
  // window as is.
  switch (imageType) {
    case 31:
      out->right = 716;
      break;
    case 32:
      out->right = 358;
      break;
    case 34:
      out->right = 179;
      break;
    default:
      break;
  }
  return 1;
}
