#pragma once
// Region geometry of the ZQ36 head (2448 x 1920 sensor, output widths 2448, 1224 and 612): the
// table of output widths with their alignments and minimum sizes, and the rectangle helpers that
// align regions of interest, fit measuring areas into them and crop converted frames.
// Rectangles are {left, top, right, bottom} with right and bottom exclusive.
//
// Threads: pure functions over caller values and buffers; any thread may call them.
#include <cstddef>
#include <cstdint>

#include "firewire/BrambelCameraObj.h"
#include "platform/Export.h"

namespace fwroi {

constexpr int32_t kSensorWidth = 2448;
constexpr int32_t kSensorHeight = 1920;
constexpr FwRect kFullSensor{0, 0, kSensorWidth, kSensorHeight};
// The record width, which counts as the full width in the region rules.
constexpr int32_t kRecordWidth = 408;
// The smallest measuring area MapRegion leaves.
constexpr int32_t kMapMinWidth = 32;
constexpr int32_t kMapMinHeight = 24;

// One output width of the head and the constants of its region rules.
struct OutputWidth {
  int32_t width, height;
  int32_t roiAlignment, roiMinWidth, roiMinHeight;
  int32_t areaAlignment, areaMinWidth, areaMinHeight;
  int32_t sensorScale;
};

// The three output widths, widest first.
ZQ_EXPORT const OutputWidth* OutputWidths(size_t* count);
// The row of an output width (the record width counts as the full width); null for another width.
ZQ_EXPORT const OutputWidth* FindOutputWidth(int32_t width);

// Output coordinates to sensor coordinates (x2 at 1224, x4 at 612, a copy otherwise) and back
// (integer division).
ZQ_EXPORT FwRect ScaleUpROI(int32_t width, const FwRect& in);
ZQ_EXPORT FwRect ScaleDownROI(int32_t width, const FwRect& in);
inline FwRect ScaleDownRegion(int32_t width, const FwRect& in) { return ScaleDownROI(width, in); }

// inner, relative to outer's origin, fits inside outer.
ZQ_EXPORT bool RegionInside(const FwRect& outer, const FwRect& inner);
// The region moved by (from.left - to.left, from.top - to.top).
ZQ_EXPORT FwRect OffsetRegion(const FwRect& from, const FwRect& to, const FwRect& region);
inline bool IsNotFullFrame(const FwRect& r) { return !(r == kFullSensor); }

// An ROI asked for at the given output width lies inside that width's frame and is not empty.
ZQ_EXPORT bool CheckROIBounds(const FwRect& roi, int32_t referenceWidth);
// The ROI widened to the width's ROI alignment and minimum size (the full frame is kept).
ZQ_EXPORT FwRect AlignROI(int32_t width, const FwRect& roi);
// A measuring area obeys the area alignment, minimum size and limits of the live width.
ZQ_EXPORT bool CheckROIGeometry(const FwRect& region, int32_t liveWidth);
// A measuring area given in the application's coordinates, fitted into the aligned live ROI
// (roi: the requested live ROI in sensor coordinates) and to the area alignment and minimum.
ZQ_EXPORT FwRect AdjustRegionToROI(int32_t width, int32_t height, const FwRect& roi, FwRect region);
// The region moved from one ROI's origin to another's, aligned to a, kept inside from's size and
// at least 32 x 24.
ZQ_EXPORT FwRect MapRegion(int32_t alignment, const FwRect& from, const FwRect& to, const FwRect& region);
// Copies inner out of an image of outer's size (rows packed) into packed destination rows. False
// when inner does not lie within outer or a buffer is null (nothing written).
ZQ_EXPORT bool CropRegion(const uint8_t* source, uint8_t* destination, const FwRect& inner, const FwRect& outer,
                          int32_t bytesPerPixel);

}  // namespace fwroi
