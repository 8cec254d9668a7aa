#pragma once
// The region-of-interest controller of the CIF3 cameras: it limits the sensor read-out to a band
// of whole lines around the user's live-view rectangle. The band (the line window) starts on a
// multiple of 16 lines and is a multiple of 64 lines long, up to the model's line block; beyond
// that, or with line read-out off, the whole height is read. The controller sends the window to
// the head (parameter 79, or 158 for the monochrome sensor of ZQ20) and keeps the rectangle's
// position inside it, from which the live-view code cuts the rectangle out.
//
// CROIControllerZQ serves ZQ13; CROIControllerZQ20 one sensor channel of ZQ20.
//
// Threads: the owner's application threads, with its live-view mutex held and live view paused
// around SetROI; the live-view code asks for the copy geometry from the same threads or the task
// thread under the same mutex. No lock of its own.
#include <cstdint>

#include "parts/CameraPartBase.h"
#include "parts/PartsTypes.h"
#include "platform/Export.h"

class ZQ_EXPORT CROIControllerCore {
 public:
  virtual ~CROIControllerCore() = default;
  // 1. region null: the whole live-view image. lineReadout 0 reads the whole height.
  virtual int SetROI(int mode, const tagCAM_RECTANGLE_EX* region, int lineReadout) = 0;
  // 2. The stored ROI under the current live-view condition, and the line read-out flag (null
  // skips it).
  virtual int GetROI(int mode, tagCAM_RECTANGLE_EX* region, int* lineReadout) = 0;
  // 3. Whether the last ROI was not the whole live-view image.
  virtual int IsROIActive() = 0;
  // 4. The ROI inside the line window, in live-view coordinates of the given image type.
  virtual int GetLVROI(tagCAM_RECTANGLE_EX* out, int32_t imageType) = 0;
  // 5. The line window as a rectangle, with the right edge of binned image types.
  virtual int GetROIForImageType(tagCAM_RECTANGLE_EX* out, int32_t imageType) = 0;
  // 6. The stored ROI in sensor coordinates under the current live-view condition.
  virtual int GetROIRegion(int mode, tagCAM_CCD_REGION* out) = 0;
  virtual int GetLastError(tagCAM_ERROR* error) = 0;
  virtual int GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) = 0;
  // 9. The largest window (in lines) read as a band at the converter's current binning.
  virtual int32_t GetLineBlockSize() = 0;
  // 10, 11. Conversions with orientation ignored.
  virtual int ConvertToCCDRegion(tagCAM_CCD_REGION* out, const tagCAM_RECTANGLE_EX* region) = 0;
  virtual int ConvertToMovieRegion(tagCAM_RECTANGLE_EX* out, const tagCAM_CCD_REGION* region) = 0;
  // 12. Writes the window words {first line, line count} to the head.
  virtual int SetROIToFW(uint16_t* words, int32_t bytes) = 0;
};

class ZQ_EXPORT CROIControllerZQ : public CROIControllerCore, public CCameraPartBase {
 public:
  explicit CROIControllerZQ(const tagCAM_PARTS_CONTEXT* context);
  ~CROIControllerZQ() override;

  int SetROI(int mode, const tagCAM_RECTANGLE_EX* region, int lineReadout) override;
  int GetROI(int mode, tagCAM_RECTANGLE_EX* region, int* lineReadout) override;
  int IsROIActive() override;
  int GetLVROI(tagCAM_RECTANGLE_EX* out, int32_t imageType) override;
  int GetROIForImageType(tagCAM_RECTANGLE_EX* out, int32_t imageType) override;
  int GetROIRegion(int mode, tagCAM_CCD_REGION* out) override;
  int GetLastError(tagCAM_ERROR* error) override;
  int GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) override;
  int32_t GetLineBlockSize() override;
  int ConvertToCCDRegion(tagCAM_CCD_REGION* out, const tagCAM_RECTANGLE_EX* region) override;
  int ConvertToMovieRegion(tagCAM_RECTANGLE_EX* out, const tagCAM_CCD_REGION* region) override;
  int SetROIToFW(uint16_t* words, int32_t bytes) override;

  // The line window as {first line, line count}, and the ROI's place in it (sensor units, top
  // relative to the first line), as last set.
  void LineWindow(int32_t* first, int32_t* count) const;
  tagCAM_CCD_REGION PositionInWindow() const { return m_position; }

 protected:
  // The head parameter that takes the window.
  virtual int32_t WindowParameter() const;
  // Whether SetROI places the ROI in the window with orientation ignored.
  virtual bool PositionIgnoresOrientation(int lineReadout) const;
  // The window {first line, count} for a region; 0 with the error pair set when the region does
  // not lie on the sensor.
  int ComputeLineWindow(const tagCAM_RECTANGLE_EX& region, int lineReadout, int32_t* first, int32_t* count);
  // The current live-view condition of the converter.
  tagCAM_LV_CONDITION CurrentCondition() const;
  // Converts with the converter's orientation set to 0 for the call.
  int ConvertToCCDWithoutOrientation(const tagCAM_RECTANGLE_EX& region, tagCAM_CCD_REGION* out);

  tagCAM_RECTANGLE_EX m_roi{};
  tagCAM_RECTANGLE_EX m_window{};
  tagCAM_LV_CONDITION m_condition{};
  tagCAM_CCD_REGION m_position{};
  int32_t m_lineReadout = 1;
  int32_t m_active = 0;
  int32_t m_windowFirst = 0;
  int32_t m_windowCount = 0;
};

class ZQ_EXPORT CROIControllerZQ20 : public CROIControllerZQ {
 public:
  // sensor: 0 colour, 1 monochrome.
  CROIControllerZQ20(const tagCAM_PARTS_CONTEXT* context, int32_t sensor);

  int GetLVROI(tagCAM_RECTANGLE_EX* out, int32_t imageType) override;
  int GetROIForImageType(tagCAM_RECTANGLE_EX* out, int32_t imageType) override;
  int32_t GetLineBlockSize() override;
  int ConvertToCCDRegion(tagCAM_CCD_REGION* out, const tagCAM_RECTANGLE_EX* region) override;
  int ConvertToMovieRegion(tagCAM_RECTANGLE_EX* out, const tagCAM_CCD_REGION* region) override;

  int32_t Sensor() const { return m_sensor; }

 protected:
  int32_t WindowParameter() const override;
  bool PositionIgnoresOrientation(int lineReadout) const override;

 private:
  int32_t m_sensor;
};
