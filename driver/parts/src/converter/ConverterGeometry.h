#pragma once
// The sensor and scale tables of one converter model (the data behind operations 20 to 27).
// An id a table does not list falls to the table's fallback entry.
#include <cstdint>

namespace zq::parts {

// Movie pixels per sensor pixel (at zoom x1) of one live-view size id.
struct LiveViewScale {
  int32_t size;
  double scale;
};

// One still-image size id: its width, height and still pixels per sensor pixel.
struct StillImageSize {
  int32_t size;
  int32_t width;
  int32_t height;
  double scale;
};

// How a model's tables use the zoom rate.
enum class ZoomUse {
  kScaled,       // both tables scale by the zoom
  kTrimIgnored,  // the coefficient table scales by the zoom, the trimming table ignores it
  kIgnored,      // coefficients ignore the zoom; trimming entries for a zoom above x1 are zero
};

struct ConverterGeometry {
  int32_t sensorWidth;
  const int32_t* sensorHeights;  // by binning mode
  int32_t binningCount;          // binning modes the tables index; others use binning 0
  const LiveViewScale* liveViewScales;
  int32_t liveViewScaleCount;
  double liveViewFallbackScale;
  const StillImageSize* stillSizes;
  int32_t stillSizeCount;
  StillImageSize stillFallback;
  int32_t preCaptureStillSize;
  ZoomUse zoomUse;
  bool mirrorZoomOrigin;  // ConvertCCDAxis mirrors the origin (ZQ40)
};

extern const ConverterGeometry kGeometryZQ40;
extern const ConverterGeometry kGeometryZQ10;  // also ZQ11 and ZQ12
extern const ConverterGeometry kGeometryZQ13;
extern const ConverterGeometry kGeometryZQ20;

}  // namespace zq::parts
