// The converter models: operations 20 to 27 from each model's tables, and the model-specific
// conversions of ZQ12, ZQ13 and ZQ20.
#include <cmath>

#include "converter/ConverterGeometry.h"
#include "converter/ConverterMath.h"
#include "parts/CoordinatesConverter.h"

using zq::parts::ClampToInt32;
using zq::parts::ConverterGeometry;
using zq::parts::Orient;
using zq::parts::PlainRegion;
using zq::parts::Unorient;
using zq::parts::ZoomUse;

namespace {

// Searches the still-size table linearly for an entry with this size code, and the first match
// wins. A size with no entry gets the geometry's fallback entry, so callers always receive a valid
// reference.
const zq::parts::StillImageSize& StillOf(const ConverterGeometry& g, int32_t size) {
  for (int32_t i = 0; i < g.stillSizeCount; ++i) {
    if (g.stillSizes[i].size == size) return g.stillSizes[i];
  }
  return g.stillFallback;
}

// Searches the live-view scale table for this size code in the same way, and returns the
// geometry's fallback scale when no entry matches.
double ScaleOf(const ConverterGeometry& g, int32_t size) {
  for (int32_t i = 0; i < g.liveViewScaleCount; ++i) {
    if (g.liveViewScales[i].size == size) return g.liveViewScales[i].scale;
  }
  return g.liveViewFallbackScale;
}

// A binning value outside 0 to binningCount-1 becomes 0. This keeps every index into sensorHeights
// inside the table.
int32_t BinningIndex(const ConverterGeometry& g, int32_t binning) {
  return binning >= 0 && binning < g.binningCount ? binning : 0;
}

// A zoom rate outside 0 to 3 takes the x1 entry.
int32_t ZoomIndex(int32_t rate) { return rate >= 0 && rate < kLvZoomRateCount ? rate : 0; }

// A power of two as a fraction in lowest terms.
void AsFraction(double value, uint32_t* numerator, uint32_t* denominator) {
  // Values of 1 or more become n/1 and smaller values become 1/n, each rounded to the nearest
  // integer. For example, 4.0 gives 4/1 and 0.25 gives 1/4.
  if (value >= 1.0) {
    *numerator = static_cast<uint32_t>(std::lround(value));
    *denominator = 1;
  } else {
    *numerator = 1;
    *denominator = static_cast<uint32_t>(std::lround(1.0 / value));
  }
}

// The marker WindowOfSize returns for a live-view size that has no trimmed window. WindowOffset
// turns it into a zero offset.
constexpr int32_t kNoWindow = -1;

// The trimmed window of a ZQ20 live-view size: 6 full scale, 7 half, 8 quarter.
int32_t WindowOfSize(int32_t size) {
  switch (size) {
    case 6:
      return 0;
    case 7:
      return 1;
    case 8:
      return 2;
    default:
      return kNoWindow;
  }
}

// Sizes 0, 1 and 3 are the full-frame sizes that ConvertRegionInCurrentLVCondition maps trimmed
// windows into and out of.
bool IsZQ20FullSize(int32_t size) { return size == 0 || size == 1 || size == 3; }

}  // namespace

// --- Table-driven operations -----------------------------------------------------------------

CCoordinatesConverterModel::CCoordinatesConverterModel(const ConverterGeometry& geometry) : m_geometry(geometry) {}

// The geometry keeps this size as a plain integer. The trimming conversions use it in place of
// m_siaSize when a pre-capture conversion is requested.
tagCAM_SIA_IMAGE_SIZE CCoordinatesConverterModel::PreCaptureStillSize() const {
  return static_cast<tagCAM_SIA_IMAGE_SIZE>(m_geometry.preCaptureStillSize);
}

// Without an output buffer it returns 0 and sets no error. The region always starts at 0,0. Its
// height follows the current binning, so a binned read-out reports the shorter binned height.
int CCoordinatesConverterModel::GetCCDFullRegion(tagCAM_CCD_REGION* out) {
  if (out == nullptr) return 0;
  out->left = 0;
  out->top = 0;
  out->width = static_cast<uint32_t>(m_geometry.sensorWidth);
  out->height = static_cast<uint32_t>(m_geometry.sensorHeights[BinningIndex(m_geometry, m_binning)]);
  return 1;
}

tagCAM_COORDINATESCONVERTCOEF CCoordinatesConverterModel::GetCCDCoordinatesConv(tagCAM_LV_IMAGE_SIZE size,
                                                                                tagCAM_LV_ZOOM_RATE_VALUE rate,
                                                                                tagCAM_LV_BINNING_MODE binning) {
  // A geometry that ignores zoom treats every rate as x1 here.
  const int32_t zoom = m_geometry.zoomUse == ZoomUse::kIgnored ? 0 : ZoomIndex(rate);
  const int32_t bin = BinningIndex(m_geometry, binning);
  // Zoom and binning together have no table entry, so the result is the identity coefficient 1:1
  // on both axes.
  if (zoom != 0 && bin != 0) return {1, 1, 1, 1};
  // Sensor pixels per movie pixel: 1 / (c k) across, 1 / (c k 2^b) down.
  const double across = 1.0 / (ScaleOf(m_geometry, size) * static_cast<double>(1 << zoom));
  // For example, a scale of 0.5 with zoom index 1 gives across = 1/(0.5*2) = 1, which is 1/1.
  // Binning index 1 then halves it to 0.5, which becomes ccdY 1 over movieY 2.
  const double down = across / static_cast<double>(1 << bin);
  tagCAM_COORDINATESCONVERTCOEF coef{};
  AsFraction(across, &coef.ccdX, &coef.movieX);
  AsFraction(down, &coef.ccdY, &coef.movieY);
  return coef;
}

tagCAM_TRIMMINGREGION_CONVERTCOEF CCoordinatesConverterModel::GetTrimmingRegionConv(tagCAM_LV_ZOOM_RATE_VALUE rate,
                                                                                    tagCAM_LV_IMAGE_SIZE lvSize,
                                                                                    tagCAM_SIA_IMAGE_SIZE siaSize) {
  int32_t zoom = ZoomIndex(rate);
  // An ignored zoom used with a real zoom rate gives the all-zero coefficient instead of a ratio.
  if (m_geometry.zoomUse == ZoomUse::kIgnored && zoom != 0) return {0.0, 0.0};
  // Only a geometry that scales with zoom keeps the zoom factor. Every other use computes the
  // movie scale at x1.
  if (m_geometry.zoomUse != ZoomUse::kScaled) zoom = 0;
  const double still = StillOf(m_geometry, siaSize).scale;
  const double movie = ScaleOf(m_geometry, lvSize) * static_cast<double>(1 << zoom);
  // Returns the ratio of still scale to movie scale, followed by the still scale itself. For
  // example, still scale 1.0 with live-view scale 0.5 at x1 gives {2.0, 1.0}.
  return {still / movie, still};
}

int32_t CCoordinatesConverterModel::GetSIAWidth(tagCAM_SIA_IMAGE_SIZE size) { return StillOf(m_geometry, size).width; }

int32_t CCoordinatesConverterModel::GetSIAHeight(tagCAM_SIA_IMAGE_SIZE size) {
  return StillOf(m_geometry, size).height;
}

double CCoordinatesConverterModel::GetLVImageSizeCoef(tagCAM_LV_IMAGE_SIZE size) { return ScaleOf(m_geometry, size); }

// Index 0 to 3 gives 1, 2, 4 or 8, and an out-of-range rate gives 1.
double CCoordinatesConverterModel::GetLVZoomRateCoef(tagCAM_LV_ZOOM_RATE_VALUE rate) {
  return static_cast<double>(1 << ZoomIndex(rate));
}

int CCoordinatesConverterModel::ConvertCCDAxis(int32_t* x, int32_t* y, tagCAM_LV_ZOOM_RATE_VALUE rate) {
  if (x == nullptr || y == nullptr) return 0;
  // Geometries without a mirrored zoom origin leave the coordinates as they are and still report
  // success.
  if (!m_geometry.mirrorZoomOrigin) return 1;
  // Mirrors the point within the zoomed frame using the unbinned sensor height, then truncates.
  // For example, with width 1600 at k=2, x=100 becomes 1600-100-800 = 700.
  const double k = GetLVZoomRateCoef(rate);
  const double width = m_geometry.sensorWidth;
  const double height = m_geometry.sensorHeights[0];
  *x = ClampToInt32(std::trunc(width - *x - width / k));
  *y = ClampToInt32(std::trunc(height - *y - height / k));
  return 1;
}

// --- Models ------------------------------------------------------------------------------------

CCoordinatesConverterZQ40::CCoordinatesConverterZQ40() : CCoordinatesConverterModel(zq::parts::kGeometryZQ40) {}

CCoordinatesConverterZQ10::CCoordinatesConverterZQ10() : CCoordinatesConverterModel(zq::parts::kGeometryZQ10) {}

CCoordinatesConverterZQ10::CCoordinatesConverterZQ10(const ConverterGeometry& geometry)
    : CCoordinatesConverterModel(geometry) {}

// ZQ12 uses the ZQ10 geometry through ZQ10's geometry-taking constructor, so it differs from ZQ10
// only in its own overrides.
CCoordinatesConverterZQ12::CCoordinatesConverterZQ12() : CCoordinatesConverterZQ10(zq::parts::kGeometryZQ10) {}

int CCoordinatesConverterZQ12::ConvertTrimmingRegion(const tagCAM_RECTANGLE_EX* movie, tagCAM_RECTANGLE_EX* out,
                                                     int preCapture) {
  // Only preCapture equal to 1 selects the pre-capture still size. ZQ13 and ZQ20 accept any
  // nonzero value.
  const int32_t still = preCapture == 1 ? PreCaptureStillSize() : m_siaSize;
  // The larger still sizes of this head start a few pixels into the read-out.
  int32_t shiftX = 0;
  int32_t shiftY = 0;
  // Still size 4 shifts by twice as much as size 3 on both axes. Every other still size gets no
  // shift.
  if (still == 4) {
    shiftX = 30;
    shiftY = 12;
  } else if (still == 3) {
    shiftX = 15;
    shiftY = 6;
  }
  return ConvertTrimmingFor(movie, out, static_cast<tagCAM_SIA_IMAGE_SIZE>(still), shiftX, shiftY);
}

// Sets the starting live-view state for this model, a 1600x1200 frame with no binning, zoom or
// rotation, before any condition is applied.
CCoordinatesConverterZQ13::CCoordinatesConverterZQ13() : CCoordinatesConverterModel(zq::parts::kGeometryZQ13) {
  m_width = 1600;
  m_height = 1200;
  m_lvSize = 5;
  m_siaSize = 9;
  m_binning = 0;
  m_zoomX = 0;
  m_zoomY = 0;
  m_zoomRate = 0;
  m_orientation = 0;
}

int CCoordinatesConverterZQ13::ConvertTrimmingRegion(const tagCAM_RECTANGLE_EX* movie, tagCAM_RECTANGLE_EX* out,
                                                     int preCapture) {
  const tagCAM_SIA_IMAGE_SIZE still =
      preCapture != 0 ? PreCaptureStillSize() : static_cast<tagCAM_SIA_IMAGE_SIZE>(m_siaSize);
  return ConvertTrimmingFor(movie, out, still, 0, 0);
}

// Sets the starting live-view state of a 1360x1024 frame with no binning, zoom or rotation.
CCoordinatesConverterZQ20::CCoordinatesConverterZQ20() : CCoordinatesConverterModel(zq::parts::kGeometryZQ20) {
  m_width = 1360;
  m_height = 1024;
  m_lvSize = 1;
  m_siaSize = 2;
  m_binning = 0;
  m_zoomX = 0;
  m_zoomY = 0;
  m_zoomRate = 0;
  m_orientation = 0;
}

// The offset is the position of display rectangle 4+window minus that of rectangle window, for
// windows 0 to 2. Any other window, kNoWindow included, gives 0,0. Null outputs are skipped.
void CCoordinatesConverterZQ20::WindowOffset(int32_t window, int32_t* x, int32_t* y) const {
  int32_t dx = 0;
  int32_t dy = 0;
  if (window >= 0 && window <= 2) {
    dx = m_dispArea.rect[4 + window].x - m_dispArea.rect[window].x;
    dy = m_dispArea.rect[4 + window].y - m_dispArea.rect[window].y;
  }
  if (x != nullptr) *x = dx;
  if (y != nullptr) *y = dy;
}

int CCoordinatesConverterZQ20::ConvertToCCDCoordinates(const tagCAM_RECTANGLE_EX* movie, tagCAM_CCD_REGION* out,
                                                       int ignoreOrientation) {
  int32_t dx = 0;
  int32_t dy = 0;
  // A live-view size without a trimmed window gets a zero offset, which makes this the plain CCD
  // conversion.
  WindowOffset(WindowOfSize(m_lvSize), &dx, &dy);
  return ConvertToCCD(movie, out, ignoreOrientation, dx, dy, false);
}

int CCoordinatesConverterZQ20::ConvertRegionInCurrentLVCondition(const tagCAM_LV_CONDITION* earlier,
                                                                 const tagCAM_RECTANGLE_EX* region,
                                                                 tagCAM_RECTANGLE_EX* out, int ignoreOrientation) {
  // Missing inputs return 0 without setting an error.
  if (earlier == nullptr || region == nullptr || out == nullptr) return 0;
  const int32_t earlierOrientation = ignoreOrientation != 0 ? 0 : earlier->orientation;
  // First undoes the earlier rotation using the earlier frame size, so scaling works on unrotated
  // coordinates. With ignoreOrientation set, the earlier rotation is taken as none.
  const PlainRegion r = Unorient(*region, earlier->width, earlier->height, earlierOrientation);
  const double from = GetLVImageSizeCoef(static_cast<tagCAM_LV_IMAGE_SIZE>(earlier->imageSize));
  // A zero scale for the earlier size would divide by zero, so the conversion fails instead.
  if (from == 0.0) return 0;
  const double f = GetLVImageSizeCoef(static_cast<tagCAM_LV_IMAGE_SIZE>(m_lvSize)) / from;
  PlainRegion scaled;
  // The origin is floored and the extent is ceiled so the scaled region still covers the original.
  // For example, with f=0.5, x=3 becomes 1 and w=5 becomes 3.
  scaled.x = ClampToInt32(std::floor(static_cast<double>(r.x) * f));
  scaled.y = ClampToInt32(std::floor(static_cast<double>(r.y) * f));
  scaled.w = ClampToInt32(std::ceil(static_cast<double>(r.w) * f));
  scaled.h = ClampToInt32(std::ceil(static_cast<double>(r.h) * f));
  const int32_t orientation = EffectiveOrientation(ignoreOrientation);

  const int32_t fromWindow = WindowOfSize(earlier->imageSize);
  const int32_t toWindow = WindowOfSize(m_lvSize);
  // Handles the step from a trimmed window back to a full-frame size.
  if (fromWindow != kNoWindow && IsZQ20FullSize(m_lvSize)) {
    // From a trimmed window to the full frame: place the window's region in the frame.
    struct Window {
      int32_t window, width, height;
    };
    // The current full size picks the window and its dimensions: size 0 uses window 1 at 608x456,
    // size 1 uses window 0 at 1216x912, and size 3 uses window 2 at 304x228.
    const Window w = m_lvSize == 0 ? Window{1, 608, 456} : m_lvSize == 1 ? Window{0, 1216, 912} : Window{2, 304, 228};
    tagCAM_RECTANGLE_EX placed = Orient(scaled, w.width, w.height, orientation);
    int32_t dx = 0;
    int32_t dy = 0;
    WindowOffset(w.window, &dx, &dy);
    // Adds the offset in 64-bit arithmetic before clamping, so an edge near the int32 limit
    // saturates instead of overflowing.
    placed.left = ClampToInt32(static_cast<int64_t>(placed.left) + dx);
    placed.right = ClampToInt32(static_cast<int64_t>(placed.right) + dx);
    placed.top = ClampToInt32(static_cast<int64_t>(placed.top) + dy);
    placed.bottom = ClampToInt32(static_cast<int64_t>(placed.bottom) + dy);
    *out = placed;
    return 1;
  }
  // Handles the step from a full-frame size into a trimmed window.
  if (IsZQ20FullSize(earlier->imageSize) && toWindow != kNoWindow) {
    // From the full frame to a trimmed window: take the region relative to the window.
    struct Frame {
      int32_t width, height;
    };
    // The frame size depends on the target window: window 0 is 1360x1024, window 1 is half of that
    // and window 2 is a quarter.
    const Frame frame = toWindow == 0 ? Frame{1360, 1024} : toWindow == 1 ? Frame{680, 512} : Frame{340, 256};
    tagCAM_RECTANGLE_EX placed = Orient(scaled, frame.width, frame.height, orientation);
    int32_t dx = 0;
    int32_t dy = 0;
    WindowOffset(toWindow, &dx, &dy);
    // Subtracts the window's offset so the coordinates become relative to the window's origin.
    placed.left = ClampToInt32(static_cast<int64_t>(placed.left) - dx);
    placed.right = ClampToInt32(static_cast<int64_t>(placed.right) - dx);
    placed.top = ClampToInt32(static_cast<int64_t>(placed.top) - dy);
    placed.bottom = ClampToInt32(static_cast<int64_t>(placed.bottom) - dy);
    *out = placed;
    return 1;
  }
  *out = Orient(scaled, m_width, m_height, orientation);
  return 1;
}

// ZQ20 trims without a read-out shift for every still size.
int CCoordinatesConverterZQ20::ConvertTrimmingRegion(const tagCAM_RECTANGLE_EX* movie, tagCAM_RECTANGLE_EX* out,
                                                     int preCapture) {
  const tagCAM_SIA_IMAGE_SIZE still =
      preCapture != 0 ? PreCaptureStillSize() : static_cast<tagCAM_SIA_IMAGE_SIZE>(m_siaSize);
  return ConvertTrimmingFor(movie, out, still, 0, 0);
}
