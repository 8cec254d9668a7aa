#pragma once
// The records and enumerations that the control parts share with the camera that owns them:
// the parts context, the live-view geometry values, the sensor and coordinate-conversion records
// of the coordinates converter, and the exposure adjustment mode.
//
// Thread-safe: plain types.
#include <cstddef>
#include <cstdint>

#include "driver/CamEnums.h"
#include "driver/CamTypes.h"

class CVirtualCamera;
class CCoordinatesConverterZQ;
class CErrorConverterZQ;

// Live-view image size by id (the models give each id a width, height and scale: 0 680 x 512,
// 1 1360 x 1024, 2 170 x 128, 3 340 x 256 on the ZQ10 family; 4 and 5 on ZQ13; 6 to 8 the
// trimmed windows of ZQ20).
enum tagCAM_LV_IMAGE_SIZE : int32_t {};
// Live-view zoom rate by id: 0 to 3 for x1, x2, x4, x8.
enum tagCAM_LV_ZOOM_RATE_VALUE : int32_t {};
constexpr int32_t kLvZoomRateCount = 4;
// Still-image size by id (the models give each id a width, height and scale).
enum tagCAM_SIA_IMAGE_SIZE : int32_t {};
// How the exposure adjustment takes effect: 0 not applied, 1 by the head, 2 by image gain.
enum tagE_EXP_ADJUSTMENT_MODE : int32_t {};

// A sensor region: left and top (signed), width and height.
struct tagCAM_CCD_REGION {
  int32_t left;
  int32_t top;
  uint32_t width;
  uint32_t height;
};
static_assert(sizeof(tagCAM_CCD_REGION) == 16);

// Sensor units and movie units in x, then in y: one movie pixel spans ccdX / movieX sensor pixels
// across and ccdY / movieY down.
struct tagCAM_COORDINATESCONVERTCOEF {
  uint32_t ccdX;
  uint32_t movieX;
  uint32_t ccdY;
  uint32_t movieY;
};
static_assert(sizeof(tagCAM_COORDINATESCONVERTCOEF) == 16);

// Still-image pixels per movie pixel (scale), and still-image pixels per sensor pixel (applied to
// the zoom origin).
struct tagCAM_TRIMMINGREGION_CONVERTCOEF {
  double scale;
  double offsetFactor;
};
static_assert(sizeof(tagCAM_TRIMMINGREGION_CONVERTCOEF) == 16);

// One rectangle of the display area: x, y, width, height.
struct tagCAM_ZQ_DISP_RECT {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// The display area of a two-sensor head: rectangles 0 to 3 the full read-out (binning 0, 1, 2,
// then a pixel-shift region), 4 to 7 the trimmed read-out in the same order (128 bytes).
struct tagCAM_ZQ_DISP_AREA {
  tagCAM_ZQ_DISP_RECT rect[8];
};
static_assert(sizeof(tagCAM_ZQ_DISP_AREA) == 128);

// The live-view condition under which a region was given: twelve 32-bit values in this order.
// The region of interest is all 0 when there is none.
struct tagCAM_LV_CONDITION {
  int32_t width;
  int32_t height;
  int32_t imageSize;    // tagCAM_LV_IMAGE_SIZE
  int32_t binningMode;  // tagCAM_LV_BINNING_MODE
  int32_t zoomX;
  int32_t zoomY;
  int32_t zoomRate;     // tagCAM_LV_ZOOM_RATE_VALUE
  int32_t orientation;  // tagCAM_IP_ORIENTATION
  int32_t roiLeft;
  int32_t roiTop;
  int32_t roiRight;
  int32_t roiBottom;
};
static_assert(sizeof(tagCAM_LV_CONDITION) == 48);
static_assert(offsetof(tagCAM_LV_CONDITION, zoomRate) == 24);

// What a camera hands to every part it builds: the board, the coordinates converter and the
// error converter, in this order. A part copies the three pointers while it is constructed and
// never owns or deletes what they point to.
struct tagCAM_PARTS_CONTEXT {
  CVirtualCamera* board;
  CCoordinatesConverterZQ* converter;
  CErrorConverterZQ* errorConverter;
};
static_assert(sizeof(tagCAM_PARTS_CONTEXT) == 3 * sizeof(void*));
