#pragma once
// The white balancer: the white-balance evaluation region (head parameter 34), the R, G and B
// gains (parameter 37, 1/128 steps) and the one-push calibration that makes the region neutral on
// a live frame. CWhiteBalancerZQ10 serves ZQ10 and ZQ11 (averages from parameter 36),
// CWhiteBalancerZQ12 reads the white-balance sums of the camera's image-information record.
// CWhiteBalancerZQ40 (monochrome) answers not supported.
//
// Gains are rounded to 1/128 before they are encoded, so a gain always reads back as the nearest
// step (never with the fraction wrapped into the unused bit 7).
//
// Threads: setters and getters on application threads; NotifyCalibrationRequestAcceptance and
// StopCalibration on application threads and the timer thread (live-view time-out);
// ExecCalibrationProcess on the task thread. The calibration state is guarded by the calibration
// machine; the gains by their own mutex (a calibration on the task thread sets them while an
// application thread may read them); the region is changed only by setters refused while a
// calibration runs.
#include <cstdint>
#include <mutex>

#include "driver/CamEnums.h"
#include "driver/CamTypes.h"
#include "parts/CalibrationMachine.h"
#include "parts/CameraPartBase.h"
#include "parts/FooterRegionPart.h"
#include "parts/PartsTypes.h"
#include "platform/Event.h"
#include "platform/Export.h"
#include "platform/ThreadSafety.h"

namespace zq::parts {
// The area averages of white-balance sums (phase order): each sum scaled to 0-255 against the
// largest, green the mean of its two phases; all 0 when every sum is 0.
ZQ_EXPORT tagCAM_AREA_AVE_EX WbAveragesFromSums(const uint64_t sums[4]);
// The gain words G/R, 1.0, G/B (1/128 steps) of white-balance sums; false for a red or blue sum
// of 0 or a gain of 8 or more.
ZQ_EXPORT bool WbGainWordsFromSums(const uint64_t sums[4], uint16_t words[3]);
}  // namespace zq::parts

class ZQ_EXPORT CWhiteBalancerCore {
 public:
  virtual ~CWhiteBalancerCore() = default;
  virtual int Initialize(void* reserved) = 0;
  // 0 starts a one-push calibration; 1 starts it and waits for its end.
  virtual int CalibrateBalance(int mode) = 0;
  virtual int SetMode(int mode, tagCAM_WB_MODE wbMode) = 0;
  virtual int GetMode(int mode, tagCAM_WB_MODE* wbMode) = 0;
  virtual int SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) = 0;
  virtual int GetRegion(int mode, tagCAM_RECTANGLE_EX* region) = 0;
  virtual int SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) = 0;
  virtual int GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) = 0;
  virtual int SetRGBGain(int mode, double red, double green, double blue) = 0;
  virtual int GetRGBGain(int mode, double* red, double* green, double* blue) = 0;
  virtual int AvePixels(int mode, tagCAM_AREA_AVE_EX* average) = 0;
  virtual int NotifyCalibrationRequestAcceptance() = 0;
  virtual int ExecCalibrationProcess(int* done) = 0;
  virtual int StopCalibration() = 0;
  virtual int SetTimeout(uint32_t ms) = 0;
  virtual int GetLastError(tagCAM_ERROR* error) = 0;
  virtual int GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) = 0;
  // The calibration event the camera signals when ExecCalibrationProcess reports done.
  virtual zq::platform::Event* GetCalibrationEvent() = 0;
};

// The family class: error pair, accept count and the calibration machine.
class ZQ_EXPORT CWhiteBalancerZQ : public CWhiteBalancerCore, public CCameraPartBase {
 public:
  CWhiteBalancerZQ(const tagCAM_PARTS_CONTEXT* context, int32_t acceptCount);
  ~CWhiteBalancerZQ() override;

  int Initialize(void* reserved) override;
  int GetLastError(tagCAM_ERROR* error) override;
  int GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) override;
  zq::platform::Event* GetCalibrationEvent() override;

  int32_t AcceptCount() const { return m_machine.AcceptCount(); }
  bool IsCalibrating() const { return m_machine.IsCalibrating(); }
  // The calibration time-out in ms (0: no timer).
  uint32_t CalibrationTimeout() const { return m_machine.Timeout(); }

 protected:
  CCalibrationMachine m_machine;
};

class ZQ_EXPORT CWhiteBalancerZQ40 : public CWhiteBalancerZQ {
 public:
  explicit CWhiteBalancerZQ40(const tagCAM_PARTS_CONTEXT* context);
  int CalibrateBalance(int mode) override;
  int SetMode(int mode, tagCAM_WB_MODE wbMode) override;
  int GetMode(int mode, tagCAM_WB_MODE* wbMode) override;
  int SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetRGBGain(int mode, double red, double green, double blue) override;
  int GetRGBGain(int mode, double* red, double* green, double* blue) override;
  int AvePixels(int mode, tagCAM_AREA_AVE_EX* average) override;
  int NotifyCalibrationRequestAcceptance() override;
  int ExecCalibrationProcess(int* done) override;
  int StopCalibration() override;
  int SetTimeout(uint32_t ms) override;

 private:
  int NotSupported();
};

class ZQ_EXPORT CWhiteBalancerZQ10 : public CWhiteBalancerZQ {
 public:
  CWhiteBalancerZQ10(const tagCAM_PARTS_CONTEXT* context, int32_t acceptCount);
  ~CWhiteBalancerZQ10() override;

  int CalibrateBalance(int mode) override;
  int SetMode(int mode, tagCAM_WB_MODE wbMode) override;
  int GetMode(int mode, tagCAM_WB_MODE* wbMode) override;
  int SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetRGBGain(int mode, double red, double green, double blue) override;
  int GetRGBGain(int mode, double* red, double* green, double* blue) override;
  int AvePixels(int mode, tagCAM_AREA_AVE_EX* average) override;
  int NotifyCalibrationRequestAcceptance() override;
  int ExecCalibrationProcess(int* done) override;
  int StopCalibration() override;
  int SetTimeout(uint32_t ms) override;

  // The gain word of one gain (1/128 steps; the fraction in bits 0 to 6), and back.
  static uint16_t EncodeGain(double gain);
  static double DecodeGain(uint16_t word);

 protected:
  // The evaluation of a one-push calibration on the current frame.
  virtual int CalibrateBalance();
  // Writes three gain words to the head (skipped without a board) and stores the decoded gains.
  int WriteGainWords(const uint16_t words[3]);
  // The one-push calibration from the white-balance sums of a frame footer (R, G1, G2, B).
  int CalibrateFromSums(const uint64_t sums[4]);

  // The permission table and the call-mode rule: 0 with the pair set when refused.
  int CheckCall(BalanceOperation operation, int mode);

  // The gains: written by a calibration on the task thread while GetRGBGain may read them.
  mutable zq::platform::Mutex m_gainMutex;
  double m_gain[3] ZQ_GUARDED_BY(m_gainMutex) = {1.0, 1.0, 1.0};
  tagCAM_RECTANGLE_EX m_region{0, 0, 679, 511};
  int32_t m_mode = 2;
  tagCAM_LV_CONDITION m_condition{};
};

class ZQ_EXPORT CWhiteBalancerZQ12 : public CWhiteBalancerZQ10 {
 public:
  CWhiteBalancerZQ12(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO* record, int32_t acceptCount);

  using CWhiteBalancerZQ10::CalibrateBalance;
  int AvePixels(int mode, tagCAM_AREA_AVE_EX* average) override;

 protected:
  int CalibrateBalance() override;

 private:
  const CAM_IMAGE_INFO* m_record;
};

// ZQ13: averages from the white-balance sums of the CIF3 footer record; the area is written only
// when it changed (SetRegion2 always writes, ignoring the orientation).
class ZQ_EXPORT CWhiteBalancerZQ13 : public CFooterRegionPart<CWhiteBalancerZQ10> {
 public:
  CWhiteBalancerZQ13(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record, int32_t acceptCount);

  using CWhiteBalancerZQ10::CalibrateBalance;
  int AvePixels(int mode, tagCAM_AREA_AVE_EX* average) override;

 protected:
  int CalibrateBalance() override;
  int SetRegionWith(int mode, const tagCAM_RECTANGLE_EX* region, int ignoreOrientation, bool cached) override;
};

// ZQ20, one per sensor channel (sensor 0 colour, 1 monochrome). The colour sensor behaves as
// ZQ13 with the region (0, 0, 1359, 1023); the monochrome sensor has no white balance: its
// calibration, mode, region, gain and averaging operations answer not supported before any
// other check (SetRegion2 / GetRegion2 and the live-view steps stay as ZQ13's).
class ZQ_EXPORT CWhiteBalancerZQ20 : public CWhiteBalancerZQ13 {
 public:
  CWhiteBalancerZQ20(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record, int32_t acceptCount,
                     int32_t sensor);

  int CalibrateBalance(int mode) override;
  int SetMode(int mode, tagCAM_WB_MODE wbMode) override;
  int GetMode(int mode, tagCAM_WB_MODE* wbMode) override;
  int SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  // The region as ZQ13's GetRegion gives it, on either sensor.
  int GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetRGBGain(int mode, double red, double green, double blue) override;
  int GetRGBGain(int mode, double* red, double* green, double* blue) override;
  int AvePixels(int mode, tagCAM_AREA_AVE_EX* average) override;

  int32_t Sensor() const { return m_sensor; }

 protected:
  using CWhiteBalancerZQ13::CalibrateBalance;

 private:
  bool IsMonochrome() const;
  int NotSupported();

  int32_t m_sensor;
};
