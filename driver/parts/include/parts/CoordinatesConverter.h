#pragma once
// The coordinates converter: holds a camera's current live-view geometry (image size, binning,
// zoom, orientation, still-image size) and converts regions between the application's live-view
// ("movie") coordinates, sensor (CCD) coordinates and still-image coordinates. Each camera (each
// sensor channel of ZQ20) owns one; the other parts reach it through their parts context.
//
// CCoordinatesConverterZQ is the family class; each model class supplies the sensor and scale
// tables (operations 20 to 27). CCoordinatesConverterZQ10 serves ZQ10 and ZQ11, and
// CCoordinatesConverterZQ12 derives from it. The converter has no error pair: every conversion
// answers 1 or 0, and a refused conversion writes nothing.
//
// Zoom rates are 0 to 3 (x1, x2, x4, x8). SetLVZoom refuses any other rate, and the scale
// lookups answer an unknown rate with the x1 entry, so no table is read out of range.
//
// Threads: the owner changes the geometry from its application threads with live view paused
// (or under its live-view mutex); the other parts convert on the application threads and on the
// task thread. The fields are plain 32-bit values that the owner changes only between frames.
#include <cstdint>

#include "driver/CamEnums.h"
#include "driver/CamTypes.h"
#include "parts/PartsTypes.h"
#include "platform/Export.h"
#include "platform/Types.h"

namespace zq::parts {
struct ConverterGeometry;
}

class ZQ_EXPORT CCoordinatesConverterZQ {
 public:
  CCoordinatesConverterZQ(const CCoordinatesConverterZQ&) = delete;
  CCoordinatesConverterZQ& operator=(const CCoordinatesConverterZQ&) = delete;
  virtual ~CCoordinatesConverterZQ();

  // 1. A movie region to sensor coordinates; 0 when it does not lie inside the sensor (or for a
  // null pointer), with out untouched. ignoreOrientation nonzero: orientation 0 is used.
  virtual int ConvertToCCDCoordinates(const tagCAM_RECTANGLE_EX* movie, tagCAM_CCD_REGION* out, int ignoreOrientation);
  // 2. A sensor region to movie coordinates (truncating toward zero); 1 (0 for a null pointer).
  virtual int ConvertToMovieCoordinates(const tagCAM_CCD_REGION* ccd, tagCAM_RECTANGLE_EX* out, int ignoreOrientation);
  // 3. A region given under an earlier live-view condition, re-expressed for the current one.
  virtual int ConvertRegionInCurrentLVCondition(const tagCAM_LV_CONDITION* earlier, const tagCAM_RECTANGLE_EX* region,
                                                tagCAM_RECTANGLE_EX* out, int ignoreOrientation);
  // 4. A movie region to still-image coordinates; preCapture selects the model's pre-capture
  // still size (the family takes only 1 as set).
  virtual int ConvertTrimmingRegion(const tagCAM_RECTANGLE_EX* movie, tagCAM_RECTANGLE_EX* out, int preCapture);
  // 5. ConvertTrimmingRegion with pre-capture 1.
  virtual int ConvertTrimmingRegionForPreCaptureImage(const tagCAM_RECTANGLE_EX* movie, tagCAM_RECTANGLE_EX* out);
  // 6, 7. Inclusive pixel rectangle <-> rectangle with exclusive right and bottom.
  virtual int ConvertPixelRegionToLineRegion(tagCAM_RECTANGLE_EX region, tagRECT* out);
  virtual int ConvertLineRegionToPixelRegion(tagRECT region, tagCAM_RECTANGLE_EX* out);
  // 8 to 17. The geometry the conversions use; getters skip null outputs.
  virtual int SetLVImageSize(int32_t width, int32_t height, tagCAM_LV_IMAGE_SIZE size);
  virtual int GetLVImageSize(int32_t* width, int32_t* height, tagCAM_LV_IMAGE_SIZE* size);
  virtual int SetLVBinningMode(tagCAM_LV_BINNING_MODE binning);
  virtual int GetLVBinningMode(tagCAM_LV_BINNING_MODE* binning);
  // Refuses (0, nothing stored) a zoom rate outside 0 to 3.
  virtual int SetLVZoom(int32_t x, int32_t y, tagCAM_LV_ZOOM_RATE_VALUE rate);
  virtual int GetLVZoom(int32_t* x, int32_t* y, tagCAM_LV_ZOOM_RATE_VALUE* rate);
  virtual int SetLVOrientation(tagCAM_IP_ORIENTATION orientation);
  virtual int GetLVOrientation(tagCAM_IP_ORIENTATION* orientation);
  virtual int SetSIAImageSize(tagCAM_SIA_IMAGE_SIZE size);
  virtual int GetSIAImageSize(tagCAM_SIA_IMAGE_SIZE* size);
  // 18. The whole sensor in movie coordinates.
  virtual int GetMovieFullRegion(tagCAM_RECTANGLE_EX* out);
  // 19. Copies the 128-byte display area; 0 for null (the old area stays).
  virtual int SetDispArea(const tagCAM_ZQ_DISP_AREA* area);

  // 20 to 27, per model.
  virtual int GetCCDFullRegion(tagCAM_CCD_REGION* out) = 0;
  virtual tagCAM_COORDINATESCONVERTCOEF GetCCDCoordinatesConv(tagCAM_LV_IMAGE_SIZE size, tagCAM_LV_ZOOM_RATE_VALUE rate,
                                                              tagCAM_LV_BINNING_MODE binning) = 0;
  virtual tagCAM_TRIMMINGREGION_CONVERTCOEF GetTrimmingRegionConv(tagCAM_LV_ZOOM_RATE_VALUE rate,
                                                                  tagCAM_LV_IMAGE_SIZE lvSize,
                                                                  tagCAM_SIA_IMAGE_SIZE siaSize) = 0;
  virtual int32_t GetSIAWidth(tagCAM_SIA_IMAGE_SIZE size) = 0;
  virtual int32_t GetSIAHeight(tagCAM_SIA_IMAGE_SIZE size) = 0;
  // Movie pixels per sensor pixel at zoom x1.
  virtual double GetLVImageSizeCoef(tagCAM_LV_IMAGE_SIZE size) = 0;
  virtual double GetLVZoomRateCoef(tagCAM_LV_ZOOM_RATE_VALUE rate) = 0;
  // A zoom origin between user and sensor axes (in place).
  virtual int ConvertCCDAxis(int32_t* x, int32_t* y, tagCAM_LV_ZOOM_RATE_VALUE rate) = 0;

  const tagCAM_ZQ_DISP_AREA& DispArea() const { return m_dispArea; }

 protected:
  CCoordinatesConverterZQ();

  // 28. Whether x1..x2 and y1..y2 lie inside the full sensor region (bounds inclusive).
  int CheckRectInCCD(double x1, double y1, double x2, double y2);

  // The conversion to sensor coordinates with a window offset (in movie pixels, added after the
  // orientation is undone) and with or without the zoom origin.
  int ConvertToCCD(const tagCAM_RECTANGLE_EX* movie, tagCAM_CCD_REGION* out, int ignoreOrientation, int32_t offsetX,
                   int32_t offsetY, bool addZoomOrigin);
  // Steps 2, 3 and 5 of the trimming conversion for still size S, with the model's shift of the
  // moved left and top.
  int ConvertTrimmingFor(const tagCAM_RECTANGLE_EX* movie, tagCAM_RECTANGLE_EX* out, tagCAM_SIA_IMAGE_SIZE still,
                         int32_t shiftX, int32_t shiftY);
  // The still size of a pre-capture image (2 unless a model says otherwise).
  virtual tagCAM_SIA_IMAGE_SIZE PreCaptureStillSize() const;
  // The orientation the conversions apply.
  int32_t EffectiveOrientation(int ignoreOrientation) const { return ignoreOrientation != 0 ? 0 : m_orientation; }

  // Converter state, in this order.
  int32_t m_zoomRate = 0;
  int32_t m_width = 680;
  int32_t m_height = 512;
  int32_t m_binning = 0;
  int32_t m_lvSize = 0;
  int32_t m_zoomX = 0;
  int32_t m_zoomY = 0;
  int32_t m_orientation = 0;
  int32_t m_siaSize = 1;
  tagCAM_ZQ_DISP_AREA m_dispArea{};
};

// The model classes. Each answers operations 20 to 27 from its own tables.
class ZQ_EXPORT CCoordinatesConverterModel : public CCoordinatesConverterZQ {
 public:
  int GetCCDFullRegion(tagCAM_CCD_REGION* out) override;
  tagCAM_COORDINATESCONVERTCOEF GetCCDCoordinatesConv(tagCAM_LV_IMAGE_SIZE size, tagCAM_LV_ZOOM_RATE_VALUE rate,
                                                      tagCAM_LV_BINNING_MODE binning) override;
  tagCAM_TRIMMINGREGION_CONVERTCOEF GetTrimmingRegionConv(tagCAM_LV_ZOOM_RATE_VALUE rate, tagCAM_LV_IMAGE_SIZE lvSize,
                                                          tagCAM_SIA_IMAGE_SIZE siaSize) override;
  int32_t GetSIAWidth(tagCAM_SIA_IMAGE_SIZE size) override;
  int32_t GetSIAHeight(tagCAM_SIA_IMAGE_SIZE size) override;
  double GetLVImageSizeCoef(tagCAM_LV_IMAGE_SIZE size) override;
  double GetLVZoomRateCoef(tagCAM_LV_ZOOM_RATE_VALUE rate) override;
  int ConvertCCDAxis(int32_t* x, int32_t* y, tagCAM_LV_ZOOM_RATE_VALUE rate) override;

 protected:
  explicit CCoordinatesConverterModel(const zq::parts::ConverterGeometry& geometry);
  tagCAM_SIA_IMAGE_SIZE PreCaptureStillSize() const override;
  const zq::parts::ConverterGeometry& Geometry() const { return m_geometry; }

 private:
  const zq::parts::ConverterGeometry& m_geometry;
};

// ZQ40: a 1360 x 1024 sensor whose zoom origin is mirrored (ConvertCCDAxis).
class ZQ_EXPORT CCoordinatesConverterZQ40 : public CCoordinatesConverterModel {
 public:
  CCoordinatesConverterZQ40();
};

// ZQ10 and ZQ11: a 1360 x 1024 sensor.
class ZQ_EXPORT CCoordinatesConverterZQ10 : public CCoordinatesConverterModel {
 public:
  CCoordinatesConverterZQ10();

 protected:
  explicit CCoordinatesConverterZQ10(const zq::parts::ConverterGeometry& geometry);
};

// ZQ12: as ZQ10, with the still trimming region moved for still sizes 3 and 4.
class ZQ_EXPORT CCoordinatesConverterZQ12 : public CCoordinatesConverterZQ10 {
 public:
  CCoordinatesConverterZQ12();
  int ConvertTrimmingRegion(const tagCAM_RECTANGLE_EX* movie, tagCAM_RECTANGLE_EX* out, int preCapture) override;
};

// ZQ13: a 1600 x 1200 sensor; starts at 1600 x 1200 (live-view size 5) and still size 9.
class ZQ_EXPORT CCoordinatesConverterZQ13 : public CCoordinatesConverterModel {
 public:
  CCoordinatesConverterZQ13();
  int ConvertTrimmingRegion(const tagCAM_RECTANGLE_EX* movie, tagCAM_RECTANGLE_EX* out, int preCapture) override;
};

// ZQ20 (one per sensor channel): a 1360 x 1024 sensor with trimmed live-view windows (sizes 6 to
// 8) placed by the display area; no zoom.
class ZQ_EXPORT CCoordinatesConverterZQ20 : public CCoordinatesConverterModel {
 public:
  CCoordinatesConverterZQ20();
  int ConvertToCCDCoordinates(const tagCAM_RECTANGLE_EX* movie, tagCAM_CCD_REGION* out, int ignoreOrientation) override;
  int ConvertRegionInCurrentLVCondition(const tagCAM_LV_CONDITION* earlier, const tagCAM_RECTANGLE_EX* region,
                                        tagCAM_RECTANGLE_EX* out, int ignoreOrientation) override;
  int ConvertTrimmingRegion(const tagCAM_RECTANGLE_EX* movie, tagCAM_RECTANGLE_EX* out, int preCapture) override;

  // The origin of trimmed window k (0 full, 1 half, 2 quarter scale) inside the full frame:
  // display rectangle 4 + k minus rectangle k.
  void WindowOffset(int32_t window, int32_t* x, int32_t* y) const;
};
