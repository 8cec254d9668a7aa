// Region geometry of the ZQ36 head: the output-width table and the rectangle helpers.
//
// Threads: pure functions; the table is constant.
#include "firewire/ToskerRegions.h"

#include <algorithm>
#include <cstring>

namespace fwroi {
namespace {

// One row per output width. Each row halves the values of the row above, except the last column,
// which doubles.
constexpr OutputWidth kOutputWidths[] = {
    {2448, 1920, 32, 320, 256, 32, 128, 96, 1},
    {1224, 960, 16, 160, 128, 16, 64, 48, 2},
    {612, 480, 8, 80, 64, 8, 32, 24, 4},
};

// Rounds toward negative infinity; C++ division truncates toward zero. FloorTo(5, 4) = 4 and
// FloorTo(-5, 4) = -8. The step must not be zero.
int32_t FloorTo(int32_t value, int32_t step) {
  int32_t q = value / step;
  if (value % step != 0 && value < 0) --q;
  return q * step;
}
// Rounds toward positive infinity: CeilTo(5, 4) = 8 and CeilTo(-5, 4) = -4.
int32_t CeilTo(int32_t value, int32_t step) {
  int32_t q = value / step;
  if (value % step != 0 && value > 0) ++q;
  return q * step;
}
int32_t ScaleOf(int32_t width) {
  const OutputWidth* row = FindOutputWidth(width);
  // An unknown width gets scale 1, so ScaleUpROI and ScaleDownROI leave it unchanged.
  return row != nullptr ? row->sensorScale : 1;
}

// One axis of AlignROI: [low, high) within [0, full), aligned to a, at least minimum long.
void AlignAxis(int32_t& low, int32_t& high, int32_t full, int32_t a, int32_t minimum) {
  // A full-length axis stays as it is.
  if (low == 0 && high == full) return;
  low = std::max(0, FloorTo(low, a));
  // Grows outward: low is floored and the length rounded up, capped at full. With a = 32 and
  // minimum 128, the span [70, 150) becomes [64, 160), and then [64, 192) to reach the minimum.
  if ((high - low) % a != 0) high = std::min(full, low + CeilTo(high - low, a));
  if (high - low < minimum) {
    if (low + minimum > full) {
      // When growing at the top would pass full, the window ends at high instead.
      low = high - minimum;
    } else {
      high = low + minimum;
    }
  }
}

// One axis of AdjustRegionToROI's alignment: [low, high) inside [0, full), aligned to g.
void FitAreaAxis(int32_t& low, int32_t& high, int32_t full, int32_t g, int32_t minimum) {
  if (low == 0 && high == full) return;
  // Shrinks inward onto the grid, unlike AlignAxis. With g = 16 and minimum 64, the span [10, 60)
  // becomes [16, 48), then [0, 48), then [0, 64).
  low = CeilTo(low, g);
  high = FloorTo(high, g);
  // Steps low down while it stays at or above 0, otherwise steps high up. The loop ends only
  // because g is positive.
  while (high - low < minimum) {
    if (low - g < 0) {
      high += g;
    } else {
      low -= g;
    }
  }
}

// One axis of MapRegion.
void MapAxis(int32_t& low, int32_t& high, int32_t extent, int32_t a, int32_t minimum) {
  // Aligns inward and clamps into [0, extent], keeping high at or above low. Then the minimum
  // length is restored the same way as in AlignAxis.
  low = std::min(CeilTo(low, a), extent);
  high = std::max(FloorTo(high, a), low);
  low = std::max(low, 0);
  high = std::min(high, extent);
  if (high - low < minimum) {
    if (low + minimum > extent) {
      low = high - minimum;
    } else {
      high = low + minimum;
    }
  }
}

}  // namespace

const OutputWidth* OutputWidths(size_t* count) {
  // The count is optional.
  if (count != nullptr) *count = std::size(kOutputWidths);
  return kOutputWidths;
}

const OutputWidth* FindOutputWidth(int32_t width) {
  // The record width shares the sensor-width row.
  if (width == kRecordWidth) width = kSensorWidth;
  for (const OutputWidth& row : kOutputWidths) {
    if (row.width == width) return &row;
  }
  return nullptr;
}

FwRect ScaleUpROI(int32_t width, const FwRect& in) {
  const int32_t s = ScaleOf(width);
  return {in.left * s, in.top * s, in.right * s, in.bottom * s};
}

FwRect ScaleDownROI(int32_t width, const FwRect& in) {
  const int32_t s = ScaleOf(width);
  // The division truncates, so ScaleUpROI(ScaleDownROI(r)) can come out smaller than r.
  return {in.left / s, in.top / s, in.right / s, in.bottom / s};
}

bool RegionInside(const FwRect& outer, const FwRect& inner) {
  // The inner rectangle is in the outer's local coordinates: its right and bottom are measured
  // from the outer's left and top.
  return inner.left >= 0 && inner.top >= 0 && outer.left + inner.right <= outer.right &&
         outer.top + inner.bottom <= outer.bottom;
}

FwRect OffsetRegion(const FwRect& from, const FwRect& to, const FwRect& region) {
  // Shifts the region by the difference of the two origins, from minus to.
  const int32_t dx = from.left - to.left;
  const int32_t dy = from.top - to.top;
  return {region.left + dx, region.top + dy, region.right + dx, region.bottom + dy};
}

bool CheckROIBounds(const FwRect& roi, int32_t referenceWidth) {
  const OutputWidth* row = FindOutputWidth(referenceWidth);
  // The height comes from the reference width's row.
  const int32_t referenceHeight = row != nullptr ? row->height : kSensorWidth;
  // An ROI reaching left of or above the frame is out of limits as well.
  return roi.left >= 0 && roi.top >= 0 && roi.left < roi.right && roi.top < roi.bottom && roi.right <= referenceWidth &&
         roi.right - roi.left <= referenceWidth && roi.bottom <= referenceHeight &&
         roi.bottom - roi.top <= referenceHeight;
}

FwRect AlignROI(int32_t width, const FwRect& roi) {
  const OutputWidth* row = FindOutputWidth(width);
  // An unknown width is aligned using the first row. Each axis is aligned on its own.
  if (row == nullptr) row = &kOutputWidths[0];
  FwRect out = roi;
  AlignAxis(out.left, out.right, row->width, row->roiAlignment, row->roiMinWidth);
  AlignAxis(out.top, out.bottom, row->height, row->roiAlignment, row->roiMinHeight);
  return out;
}

bool CheckROIGeometry(const FwRect& region, int32_t liveWidth) {
  const OutputWidth* known = FindOutputWidth(liveWidth);
  OutputWidth row = known != nullptr ? *known : kOutputWidths[0];
  // An unknown live width uses the first row, but with an area alignment of 8.
  if (known == nullptr) row.areaAlignment = 8;
  const int32_t g = row.areaAlignment;
  const int32_t w = region.right - region.left;
  const int32_t h = region.bottom - region.top;
  return region.left < region.right && region.top < region.bottom && region.left % g == 0 && region.top % g == 0 &&
         (w == row.width || w % g == 0) && h % g == 0 && region.left >= 0 && region.top >= 0 &&
         region.left <= row.width - row.areaMinWidth && region.top <= row.height - row.areaMinHeight &&
         w >= row.areaMinWidth && w <= row.width && h >= row.areaMinHeight && h <= row.height;
}

FwRect AdjustRegionToROI(int32_t width, int32_t height, const FwRect& roi, FwRect region) {
  const OutputWidth* row = FindOutputWidth(width);
  if (row == nullptr) row = &kOutputWidths[0];
  const FwRect local = AlignROI(width, roi);
  const int32_t localWidth = (local.right - local.left) / row->sensorScale;
  const int32_t localHeight = (local.bottom - local.top) / row->sensorScale;
  // First pulls right and bottom back when the ROI origin plus the region's end passes the sensor.
  // Then it clips them to the aligned ROI's size in output units. Finally each axis is aligned
  // inward by FitAreaAxis.
  if (roi.left + region.right > kSensorWidth) region.right += local.left - region.left - roi.left;
  if (roi.top + region.bottom > kSensorHeight) region.bottom += local.top - region.top - roi.top;
  if (region.right + local.left - roi.left > localWidth) region.right = local.left + localWidth - roi.left;
  if (region.bottom + local.top - roi.top > localHeight) region.bottom = local.top + localHeight - roi.top;
  FitAreaAxis(region.left, region.right, width, row->areaAlignment, row->areaMinWidth);
  FitAreaAxis(region.top, region.bottom, height, row->areaAlignment, row->areaMinHeight);
  return region;
}

FwRect MapRegion(int32_t alignment, const FwRect& from, const FwRect& to, const FwRect& region) {
  const int32_t dx = to.left - from.left;
  const int32_t dy = to.top - from.top;
  // Shifts by to minus from, then fits each axis into the extent of from.
  FwRect out{region.left + dx, region.top + dy, region.right + dx, region.bottom + dy};
  MapAxis(out.left, out.right, from.right - from.left, alignment, kMapMinWidth);
  MapAxis(out.top, out.bottom, from.bottom - from.top, alignment, kMapMinHeight);
  return out;
}

bool CropRegion(const uint8_t* source, uint8_t* destination, const FwRect& inner, const FwRect& outer,
                int32_t bytesPerPixel) {
  if (source == nullptr || destination == nullptr || bytesPerPixel <= 0) return false;
  // Rejects an empty inner rectangle or one not wholly inside the outer.
  if (inner.left < outer.left || inner.top < outer.top || inner.right > outer.right || inner.bottom > outer.bottom ||
      inner.left >= inner.right || inner.top >= inner.bottom) {
    return false;
  }
  const size_t sourceStride = static_cast<size_t>(outer.right - outer.left) * static_cast<size_t>(bytesPerPixel);
  const size_t rowBytes = static_cast<size_t>(inner.right - inner.left) * static_cast<size_t>(bytesPerPixel);
  const size_t x = static_cast<size_t>(inner.left - outer.left) * static_cast<size_t>(bytesPerPixel);
  // The source rows are as wide as the outer rectangle; the destination rows are packed at the
  // inner width. Each row is copied with one memcpy.
  for (int32_t y = inner.top; y < inner.bottom; ++y) {
    const uint8_t* from = source + static_cast<size_t>(y - outer.top) * sourceStride + x;
    std::memcpy(destination + static_cast<size_t>(y - inner.top) * rowBytes, from, rowBytes);
  }
  return true;
}

}  // namespace fwroi
