#pragma once
// The focus indicator: a focus region sent to the head (parameter 48) and, per live frame, the
// head's focus measurement turned into a relative indicator that starts at 80 and re-bases
// itself. CFocusIndicatorZQ (ZQ40, ZQ10, ZQ11) reads the measurement from parameter 49 and pauses
// while a new region waits for the next live-view start or continuation; CFocusIndicatorZQ12
// takes it from the focus sum of the camera's image-information record.
//
// Threads: CalculateIndicatorValue and CancelWaitingIndicatorCalculation on the task thread, the
// other operations on application threads. The values are atomics: a reader may see them one
// frame old, never torn. The region is changed only by SetRegion (application threads).
#include <atomic>
#include <cstdint>

#include "driver/CamEnums.h"
#include "driver/CamTypes.h"
#include "parts/CameraPartBase.h"
#include "parts/FooterRegionPart.h"
#include "parts/PartsTypes.h"
#include "platform/Export.h"

namespace zq::parts {
// The head parameter of the focus area by sensor: 0 every model and the ZQ20 colour sensor, 1 the
// ZQ20 monochrome sensor.
ZQ_EXPORT extern const int32_t kFocusAreaParamIds[2];
}  // namespace zq::parts

class ZQ_EXPORT CFocusIndicatorCore {
 public:
  virtual ~CFocusIndicatorCore() = default;
  virtual int Initialize(void* reserved) = 0;
  virtual int GetIndicatorValue(int mode, int32_t* indicator, int32_t* maximum, int32_t* raw, int32_t* peakRaw) = 0;
  virtual int GetIndicator32Value(int mode, int32_t* indicator, int32_t* maximum, uint32_t* value,
                                  uint32_t* peakValue) = 0;
  virtual int SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) = 0;
  virtual int GetRegion(int mode, tagCAM_RECTANGLE_EX* region) = 0;
  virtual int SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) = 0;
  virtual int GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) = 0;
  virtual int Reset(int mode) = 0;
  virtual int AvePixels(int mode, tagCAM_AREA_AVE_EX* average) = 0;
  virtual int CalculateIndicatorValue() = 0;
  virtual int Start(int mode) = 0;
  virtual int Stop(int mode) = 0;
  virtual int CancelWaitingIndicatorCalculation() = 0;
  virtual int GetLastError(tagCAM_ERROR* error) = 0;
  virtual int GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) = 0;
};

class ZQ_EXPORT CFocusIndicatorZQ : public CFocusIndicatorCore, public CCameraPartBase {
 public:
  explicit CFocusIndicatorZQ(const tagCAM_PARTS_CONTEXT* context);
  ~CFocusIndicatorZQ() override;

  int Initialize(void* reserved) override;
  int GetIndicatorValue(int mode, int32_t* indicator, int32_t* maximum, int32_t* raw, int32_t* peakRaw) override;
  int GetIndicator32Value(int mode, int32_t* indicator, int32_t* maximum, uint32_t* value,
                          uint32_t* peakValue) override;
  int SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) override;
  int Reset(int mode) override;
  int AvePixels(int mode, tagCAM_AREA_AVE_EX* average) override;
  int CalculateIndicatorValue() override;
  int Start(int mode) override;
  int Stop(int mode) override;
  int CancelWaitingIndicatorCalculation() override;
  int GetLastError(tagCAM_ERROR* error) override;
  int GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) override;

  bool IsWaiting() const { return m_waiting.load(); }

 protected:
  virtual int SetFcsAreaToFW(uint16_t* words, int32_t bytes);
  // The raw focus value of this frame (0 to 255); 0 with the pair set on a head failure. measured
  // false: nothing to measure this frame.
  virtual int MeasureRaw(uint32_t* raw, bool* measured);
  // Indicator from raw, the re-base rule, the maximum (steps 1 to 4 of every model).
  void UpdateIndicator(uint32_t raw);
  int32_t ConvertToIndicatorValue(uint32_t raw);
  void ResetIndicatorValueToBase();
  void ResetIndicatorValueProcess();

  // The head parameter of the focus area for the indicator's sensor (set once by the constructors).
  int32_t m_areaParam = zq::parts::kFocusAreaParamIds[0];
  std::atomic<int32_t> m_indicator{0};
  std::atomic<int32_t> m_maximum{0};
  tagCAM_RECTANGLE_EX m_region{0, 0, 679, 511};
  tagCAM_LV_CONDITION m_condition{};
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_waiting{false};
  std::atomic<uint32_t> m_base{0};
  std::atomic<uint32_t> m_raw{0};
  std::atomic<uint32_t> m_peakRaw{0};
  bool m_watching = false;
  int32_t m_remembered = 0;
  uint32_t m_watchTick = 0;
};

class ZQ_EXPORT CFocusIndicatorZQ12 : public CFocusIndicatorZQ {
 public:
  CFocusIndicatorZQ12(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO* record);

  int GetIndicator32Value(int mode, int32_t* indicator, int32_t* maximum, uint32_t* value,
                          uint32_t* peakValue) override;
  int AvePixels(int mode, tagCAM_AREA_AVE_EX* average) override;
  int Reset(int mode) override;
  int Start(int mode) override;

 protected:
  int MeasureRaw(uint32_t* raw, bool* measured) override;
  void ResetIndicators();

 protected:
  // The 32-bit focus value of a frame: the last one and the peak.
  void RecordValue(uint32_t value);

 private:
  const CAM_IMAGE_INFO* m_record;
  std::atomic<uint32_t> m_value{0};
  std::atomic<uint32_t> m_peakValue{0};
};

// ZQ13: the focus sum of the CIF3 footer record (64-bit sum, no exposure gain); the sensor area
// is written only when it changed, and SetRegion2 / GetRegion2 re-apply a region ignoring the
// orientation.
class ZQ_EXPORT CFocusIndicatorZQ13 : public CFooterRegionPart<CFocusIndicatorZQ12> {
 public:
  CFocusIndicatorZQ13(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record);

  int AvePixels(int mode, tagCAM_AREA_AVE_EX* average) override;

 protected:
  int MeasureRaw(uint32_t* raw, bool* measured) override;
  int SetRegionWith(int mode, const tagCAM_RECTANGLE_EX* region, int ignoreOrientation, bool cached) override;
};

// ZQ20, one per sensor channel (sensor 0 colour, 1 monochrome): ZQ13 with the region
// (0, 0, 1359, 1023); the monochrome sensor's focus area is a head parameter of its own
// (kFocusAreaParamIds by sensor).
class ZQ_EXPORT CFocusIndicatorZQ20 : public CFocusIndicatorZQ13 {
 public:
  CFocusIndicatorZQ20(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record, int32_t sensor);

  int32_t Sensor() const { return m_sensor; }

 private:
  int32_t m_sensor;
};
