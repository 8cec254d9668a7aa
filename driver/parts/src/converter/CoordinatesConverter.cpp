// The family conversions of the coordinates converter.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "converter/ConverterMath.h"
#include "parts/CoordinatesConverter.h"

using zq::parts::ClampToInt32;
using zq::parts::Orient;
using zq::parts::PlainRegion;
using zq::parts::Unorient;

CCoordinatesConverterZQ::CCoordinatesConverterZQ() = default;

CCoordinatesConverterZQ::~CCoordinatesConverterZQ() = default;

// Every edge must lie within [left, left + width] and [top, top + height], far edges included, so
// a rectangle ending exactly at the sensor edge passes. The check fails if the full region cannot
// be read.
int CCoordinatesConverterZQ::CheckRectInCCD(double x1, double y1, double x2, double y2) {
  tagCAM_CCD_REGION full{};
  if (GetCCDFullRegion(&full) == 0) return 0;
  const double left = full.left;
  const double right = static_cast<double>(full.left) + full.width;
  const double top = full.top;
  const double bottom = static_cast<double>(full.top) + full.height;
  const auto inside = [](double v, double low, double high) { return v >= low && v <= high; };
  return inside(x1, left, right) && inside(x2, left, right) && inside(y1, top, bottom) && inside(y2, top, bottom) ? 1
                                                                                                                  : 0;
}

// Removes the live-view orientation, adds the offsets, and scales by ccd/movie. The zoom origin is
// added only when asked. The unrounded rectangle must fit the sensor; then the origin is floored
// and the size ceiled so the result covers it. Example: coefficients 1360/680 give f = 2, so left
// 10 and right 19 become x 20 + zoomX and width 20.
int CCoordinatesConverterZQ::ConvertToCCD(const tagCAM_RECTANGLE_EX* movie, tagCAM_CCD_REGION* out,
                                          int ignoreOrientation, int32_t offsetX, int32_t offsetY, bool addZoomOrigin) {
  if (movie == nullptr || out == nullptr) return 0;
  PlainRegion r = Unorient(*movie, m_width, m_height, EffectiveOrientation(ignoreOrientation));
  r.x += offsetX;
  r.y += offsetY;
  const tagCAM_COORDINATESCONVERTCOEF coef = GetCCDCoordinatesConv(static_cast<tagCAM_LV_IMAGE_SIZE>(m_lvSize),
                                                                   static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(m_zoomRate),
                                                                   static_cast<tagCAM_LV_BINNING_MODE>(m_binning));
  // A zero movie coefficient refuses the conversion instead of dividing by zero.
  if (coef.movieX == 0 || coef.movieY == 0) return 0;
  const double fx = static_cast<double>(coef.ccdX) / coef.movieX;
  const double fy = static_cast<double>(coef.ccdY) / coef.movieY;
  const double x = static_cast<double>(r.x) * fx + (addZoomOrigin ? m_zoomX : 0);
  const double y = static_cast<double>(r.y) * fy + (addZoomOrigin ? m_zoomY : 0);
  const double w = static_cast<double>(r.w) * fx;
  const double h = static_cast<double>(r.h) * fy;
  if (CheckRectInCCD(x, y, x + w, y + h) == 0) return 0;
  out->left = ClampToInt32(std::floor(x));
  out->top = ClampToInt32(std::floor(y));
  out->width = static_cast<uint32_t>(ClampToInt32(std::ceil(w)));
  out->height = static_cast<uint32_t>(ClampToInt32(std::ceil(h)));
  return 1;
}

// The plain conversion: no offsets, with the zoom origin added.
int CCoordinatesConverterZQ::ConvertToCCDCoordinates(const tagCAM_RECTANGLE_EX* movie, tagCAM_CCD_REGION* out,
                                                     int ignoreOrientation) {
  return ConvertToCCD(movie, out, ignoreOrientation, 0, 0, true);
}

// Inverse of ConvertToCCD: subtract the zoom origin, scale by movie/ccd, truncate, and apply the
// current orientation. Example: x 20 + zoomX with width 20 at 1360/680 gives left 10 and right 19.
int CCoordinatesConverterZQ::ConvertToMovieCoordinates(const tagCAM_CCD_REGION* ccd, tagCAM_RECTANGLE_EX* out,
                                                       int ignoreOrientation) {
  if (ccd == nullptr || out == nullptr) return 0;
  const tagCAM_COORDINATESCONVERTCOEF coef = GetCCDCoordinatesConv(static_cast<tagCAM_LV_IMAGE_SIZE>(m_lvSize),
                                                                   static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(m_zoomRate),
                                                                   static_cast<tagCAM_LV_BINNING_MODE>(m_binning));
  if (coef.ccdX == 0 || coef.ccdY == 0) return 0;
  // std::trunc: a region left of the zoom origin rounds toward zero, not down.
  PlainRegion r;
  r.x = ClampToInt32(std::trunc((static_cast<double>(ccd->left) - m_zoomX) * coef.movieX / coef.ccdX));
  r.y = ClampToInt32(std::trunc((static_cast<double>(ccd->top) - m_zoomY) * coef.movieY / coef.ccdY));
  r.w = ClampToInt32(std::trunc(static_cast<double>(ccd->width) * coef.movieX / coef.ccdX));
  r.h = ClampToInt32(std::trunc(static_cast<double>(ccd->height) * coef.movieY / coef.ccdY));
  *out = Orient(r, m_width, m_height, EffectiveOrientation(ignoreOrientation));
  return 1;
}

// The region is unoriented with the earlier image size and orientation. r0 and r1 are the products
// of the image-size and zoom-rate coefficients, earlier and now, and f = r1 / r0 scales the
// region. The shift of the zoom origin is removed at the current factor r1. Example: r0 0.5, r1
// 1.0 and an unchanged zoom origin turn x 10, width 10 into x 20, width 20.
int CCoordinatesConverterZQ::ConvertRegionInCurrentLVCondition(const tagCAM_LV_CONDITION* earlier,
                                                               const tagCAM_RECTANGLE_EX* region,
                                                               tagCAM_RECTANGLE_EX* out, int ignoreOrientation) {
  if (earlier == nullptr || region == nullptr || out == nullptr) return 0;
  const int32_t earlierOrientation = ignoreOrientation != 0 ? 0 : earlier->orientation;
  const PlainRegion r = Unorient(*region, earlier->width, earlier->height, earlierOrientation);
  const double r0 = GetLVImageSizeCoef(static_cast<tagCAM_LV_IMAGE_SIZE>(earlier->imageSize)) *
                    GetLVZoomRateCoef(static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(earlier->zoomRate));
  const double r1 = GetLVImageSizeCoef(static_cast<tagCAM_LV_IMAGE_SIZE>(m_lvSize)) *
                    GetLVZoomRateCoef(static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(m_zoomRate));
  if (r0 == 0.0) return 0;
  const double f = r1 / r0;
  PlainRegion moved;
  moved.x =
      ClampToInt32(std::floor(static_cast<double>(r.x) * f - r1 * (static_cast<double>(m_zoomX) - earlier->zoomX)));
  moved.y =
      ClampToInt32(std::floor(static_cast<double>(r.y) * f - r1 * (static_cast<double>(m_zoomY) - earlier->zoomY)));
  moved.w = ClampToInt32(std::ceil(static_cast<double>(r.w) * f));
  moved.h = ClampToInt32(std::ceil(static_cast<double>(r.h) * f));
  *out = Orient(moved, m_width, m_height, EffectiveOrientation(ignoreOrientation));
  return 1;
}

// The table gives the scale and a zoom-origin factor. A mirrored or flipped image is measured back
// from the still's far edge, and then the shift is subtracted instead of added. The orientation
// comes straight from m_orientation, with no ignore flag. Example: scale 2, zero zoom origin, no
// mirroring, left 10 and right 19 give 20..39.
int CCoordinatesConverterZQ::ConvertTrimmingFor(const tagCAM_RECTANGLE_EX* movie, tagCAM_RECTANGLE_EX* out,
                                                tagCAM_SIA_IMAGE_SIZE still, int32_t shiftX, int32_t shiftY) {
  if (movie == nullptr || out == nullptr) return 0;
  const tagCAM_TRIMMINGREGION_CONVERTCOEF conv = GetTrimmingRegionConv(
      static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(m_zoomRate), static_cast<tagCAM_LV_IMAGE_SIZE>(m_lvSize), still);
  const double h = conv.scale;
  const double l = conv.offsetFactor;
  const bool mirrored = m_orientation == 2 || m_orientation == 3;
  const bool flipped = m_orientation == 1 || m_orientation == 3;
  const double left = mirrored ? GetSIAWidth(still) - (static_cast<double>(m_width) - movie->left) * h - m_zoomX * l
                               : m_zoomX * l + movie->left * h;
  const double top = flipped ? GetSIAHeight(still) - (static_cast<double>(m_height) - movie->top) * h - m_zoomY * l
                             : m_zoomY * l + movie->top * h;
  const int64_t movedLeft = static_cast<int64_t>(ClampToInt32(std::trunc(left))) + (mirrored ? -shiftX : shiftX);
  const int64_t movedTop = static_cast<int64_t>(ClampToInt32(std::trunc(top))) + (flipped ? -shiftY : shiftY);
  const double width = static_cast<double>(std::llabs(static_cast<int64_t>(movie->right) - movie->left) + 1);
  const double height = static_cast<double>(std::llabs(static_cast<int64_t>(movie->top) - movie->bottom) + 1);
  out->left = ClampToInt32(movedLeft);
  out->top = ClampToInt32(movedTop);
  out->right = ClampToInt32(movedLeft + ClampToInt32(std::trunc(width * h)) - 1);
  out->bottom = ClampToInt32(movedTop + ClampToInt32(std::trunc(height * h)) - 1);
  return 1;
}

// Only preCapture == 1 selects the pre-capture still size; any other value uses the current
// m_siaSize.
int CCoordinatesConverterZQ::ConvertTrimmingRegion(const tagCAM_RECTANGLE_EX* movie, tagCAM_RECTANGLE_EX* out,
                                                   int preCapture) {
  const tagCAM_SIA_IMAGE_SIZE still =
      preCapture == 1 ? PreCaptureStillSize() : static_cast<tagCAM_SIA_IMAGE_SIZE>(m_siaSize);
  return ConvertTrimmingFor(movie, out, still, 0, 0);
}

int CCoordinatesConverterZQ::ConvertTrimmingRegionForPreCaptureImage(const tagCAM_RECTANGLE_EX* movie,
                                                                     tagCAM_RECTANGLE_EX* out) {
  ConvertTrimmingRegion(movie, out, 1);
  return 1;
}

// Turns inclusive right and bottom edges into exclusive ones, for example 10..19 into 10..20.
// Clamping keeps an edge already at the 32-bit maximum from wrapping.
int CCoordinatesConverterZQ::ConvertPixelRegionToLineRegion(tagCAM_RECTANGLE_EX region, tagRECT* out) {
  if (out == nullptr) return 0;
  out->left = region.left;
  out->top = region.top;
  out->right = ClampToInt32(static_cast<int64_t>(region.right) + 1);
  out->bottom = ClampToInt32(static_cast<int64_t>(region.bottom) + 1);
  return 1;
}

// Inverse of the above: exclusive edges become inclusive, so 10..20 becomes 10..19.
int CCoordinatesConverterZQ::ConvertLineRegionToPixelRegion(tagRECT region, tagCAM_RECTANGLE_EX* out) {
  if (out == nullptr) return 0;
  out->left = region.left;
  out->top = region.top;
  out->right = ClampToInt32(static_cast<int64_t>(region.right) - 1);
  out->bottom = ClampToInt32(static_cast<int64_t>(region.bottom) - 1);
  return 1;
}

// These setters store values without checks. Getters skip any null output.
int CCoordinatesConverterZQ::SetLVImageSize(int32_t width, int32_t height, tagCAM_LV_IMAGE_SIZE size) {
  m_width = width;
  m_height = height;
  m_lvSize = size;
  return 1;
}

int CCoordinatesConverterZQ::GetLVImageSize(int32_t* width, int32_t* height, tagCAM_LV_IMAGE_SIZE* size) {
  if (width != nullptr) *width = m_width;
  if (height != nullptr) *height = m_height;
  if (size != nullptr) *size = static_cast<tagCAM_LV_IMAGE_SIZE>(m_lvSize);
  return 1;
}

int CCoordinatesConverterZQ::SetLVBinningMode(tagCAM_LV_BINNING_MODE binning) {
  m_binning = binning;
  return 1;
}

int CCoordinatesConverterZQ::GetLVBinningMode(tagCAM_LV_BINNING_MODE* binning) {
  if (binning != nullptr) *binning = static_cast<tagCAM_LV_BINNING_MODE>(m_binning);
  return 1;
}

// Only the zoom setter validates. A rate outside [0, kLvZoomRateCount) returns 0 and leaves the
// origin and rate unchanged.
int CCoordinatesConverterZQ::SetLVZoom(int32_t x, int32_t y, tagCAM_LV_ZOOM_RATE_VALUE rate) {
  if (rate < 0 || rate >= kLvZoomRateCount) return 0;
  m_zoomX = x;
  m_zoomY = y;
  m_zoomRate = rate;
  return 1;
}

int CCoordinatesConverterZQ::GetLVZoom(int32_t* x, int32_t* y, tagCAM_LV_ZOOM_RATE_VALUE* rate) {
  if (x != nullptr) *x = m_zoomX;
  if (y != nullptr) *y = m_zoomY;
  if (rate != nullptr) *rate = static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(m_zoomRate);
  return 1;
}

int CCoordinatesConverterZQ::SetLVOrientation(tagCAM_IP_ORIENTATION orientation) {
  m_orientation = orientation;
  return 1;
}

int CCoordinatesConverterZQ::GetLVOrientation(tagCAM_IP_ORIENTATION* orientation) {
  if (orientation != nullptr) *orientation = static_cast<tagCAM_IP_ORIENTATION>(m_orientation);
  return 1;
}

int CCoordinatesConverterZQ::SetSIAImageSize(tagCAM_SIA_IMAGE_SIZE size) {
  m_siaSize = size;
  return 1;
}

int CCoordinatesConverterZQ::GetSIAImageSize(tagCAM_SIA_IMAGE_SIZE* size) {
  if (size != nullptr) *size = static_cast<tagCAM_SIA_IMAGE_SIZE>(m_siaSize);
  return 1;
}

// The whole sensor seen in movie coordinates. The zoom origin, after ConvertCCDAxis, is scaled by
// the size and zoom coefficients and negated, so the origin of the sensor lies left of and above
// the movie. Edges are truncated toward zero.
int CCoordinatesConverterZQ::GetMovieFullRegion(tagCAM_RECTANGLE_EX* out) {
  if (out == nullptr) return 0;
  const auto rate = static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(m_zoomRate);
  const double k = GetLVZoomRateCoef(rate);
  const double s = GetLVImageSizeCoef(static_cast<tagCAM_LV_IMAGE_SIZE>(m_lvSize));
  int32_t x0 = m_zoomX;
  int32_t y0 = m_zoomY;
  ConvertCCDAxis(&x0, &y0, rate);
  const double left = -(s * k * x0);
  const double top = -(s * k * y0);
  out->left = ClampToInt32(std::trunc(left));
  out->top = ClampToInt32(std::trunc(top));
  out->right = ClampToInt32(std::trunc(m_width * k + left - 1));
  out->bottom = ClampToInt32(std::trunc(m_height * k + top - 1));
  return 1;
}

int CCoordinatesConverterZQ::SetDispArea(const tagCAM_ZQ_DISP_AREA* area) {
  if (area == nullptr) return 0;
  std::memcpy(&m_dispArea, area, sizeof(m_dispArea));
  return 1;
}

// The fixed still size that ConvertTrimmingRegion uses when preCapture is 1.
tagCAM_SIA_IMAGE_SIZE CCoordinatesConverterZQ::PreCaptureStillSize() const {
  return static_cast<tagCAM_SIA_IMAGE_SIZE>(2);
}
