#pragma once
// The black balancer of the PCI-board cameras: the black-balance evaluation region (head
// parameter 41), the R, G and B offsets (parameter 44) asked for and written, a per-binning
// correction of the offsets, the software black-balance mode (head offsets held at zero while the
// offsets still enter the evaluation) and the one-push calibration that sets one offset for all
// three channels so that the measured black level meets the head's target (parameter 42).
//
// Threads: setters and getters on application threads; NotifyCalibrationRequestAcceptance and
// StopCalibration on application threads and the timer thread; ExecCalibrationProcess on the
// task thread. One mutex guards the offsets and the software mode, so the task thread's
// evaluation never sees a half-switched mode; the calibration machine guards its own state.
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

// Correction kinds (0 none, 1 by binning) and modes (0 live view, 1 still image).
enum tagE_BB_CORRECTION : int32_t {};
enum tagE_BB_CORRECTION_MODE : int32_t {};

namespace zq::parts {
// The head parameter numbers of one sensor's black balance: evaluation area, target level,
// offsets.
struct BlackBalanceParamIds {
  int32_t area;
  int32_t target;
  int32_t offset;
};
// By sensor: 0 every model and the ZQ20 colour sensor, 1 the ZQ20 monochrome sensor.
ZQ_EXPORT extern const BlackBalanceParamIds kBlackBalanceParamIds[2];
}  // namespace zq::parts

class ZQ_EXPORT CBlackBalancerCore {
 public:
  virtual ~CBlackBalancerCore() = default;
  virtual int Initialize(void* reserved) = 0;
  // 0 starts the calibration; any other value starts it and waits for its end.
  virtual int CalibrateBalance(int wait) = 0;
  virtual int SetMode(int mode, tagCAM_BB_MODE bbMode) = 0;
  virtual int GetMode(int mode, tagCAM_BB_MODE* bbMode) = 0;
  virtual int SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) = 0;
  virtual int GetRegion(int mode, tagCAM_RECTANGLE_EX* region) = 0;
  virtual int SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) = 0;
  virtual int GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) = 0;
  virtual int SetRGBOffset(int mode, int16_t red, int16_t green, int16_t blue) = 0;
  virtual int GetRGBOffset(int mode, int16_t* red, int16_t* green, int16_t* blue) = 0;
  virtual int AvePixels(int mode, tagCAM_AREA_AVE_EX* average) = 0;
  virtual int NotifyCalibrationRequestAcceptance() = 0;
  virtual int ExecCalibrationProcess(int* done) = 0;
  virtual int StopCalibration() = 0;
  virtual int SetTimeout(uint32_t ms) = 0;
  virtual int SetRGBOffsetCorrection(tagE_BB_CORRECTION kind) = 0;
  virtual int CorrectCurrentRGBOffset(int mode, tagE_BB_CORRECTION_MODE correctionMode) = 0;
  virtual int SetLVBinningMode(tagCAM_LV_BINNING_MODE binning) = 0;
  virtual int SetSIABinningMode(tagCAM_SIA_BINNING_MODE binning) = 0;
  // table16, when used (kind 2), holds 4096 entries.
  virtual int SetSWBBMode(int on, const uint8_t* table8, const int16_t* table16) = 0;
  virtual int GetRGBHWOffset(int16_t* red, int16_t* green, int16_t* blue) = 0;
  virtual int SelectLUT(int32_t kind) = 0;
  virtual int SetOBCorrection(int32_t value) = 0;
  virtual int SetCustomBWCoefficient(double red, double green, double blue) = 0;
  virtual int SetBBCoefficientUse(int use) = 0;
  virtual int GetLastError(tagCAM_ERROR* error) = 0;
  virtual int GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) = 0;
  // The calibration event the camera signals when ExecCalibrationProcess reports done.
  virtual zq::platform::Event* GetCalibrationEvent() = 0;
};

class ZQ_EXPORT CBlackBalancerZQ : public CBlackBalancerCore, public CCameraPartBase {
 public:
  CBlackBalancerZQ(const tagCAM_PARTS_CONTEXT* context, int32_t acceptCount);
  ~CBlackBalancerZQ() override;

  int Initialize(void* reserved) override;
  int CalibrateBalance(int wait) override;
  int SetMode(int mode, tagCAM_BB_MODE bbMode) override;
  int GetMode(int mode, tagCAM_BB_MODE* bbMode) override;
  int SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetRGBOffset(int mode, int16_t red, int16_t green, int16_t blue) override;
  int GetRGBOffset(int mode, int16_t* red, int16_t* green, int16_t* blue) override;
  int AvePixels(int mode, tagCAM_AREA_AVE_EX* average) override;
  int NotifyCalibrationRequestAcceptance() override;
  int ExecCalibrationProcess(int* done) override;
  int StopCalibration() override;
  int SetTimeout(uint32_t ms) override;
  int SetRGBOffsetCorrection(tagE_BB_CORRECTION kind) override;
  int CorrectCurrentRGBOffset(int mode, tagE_BB_CORRECTION_MODE correctionMode) override;
  int SetLVBinningMode(tagCAM_LV_BINNING_MODE binning) override;
  int SetSIABinningMode(tagCAM_SIA_BINNING_MODE binning) override;
  int SetSWBBMode(int on, const uint8_t* table8, const int16_t* table16) override;
  int GetRGBHWOffset(int16_t* red, int16_t* green, int16_t* blue) override;
  int SelectLUT(int32_t kind) override;
  int SetOBCorrection(int32_t value) override;
  int SetCustomBWCoefficient(double red, double green, double blue) override;
  int SetBBCoefficientUse(int use) override;
  int GetLastError(tagCAM_ERROR* error) override;
  int GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) override;
  zq::platform::Event* GetCalibrationEvent() override;

  bool IsCalibrating() const { return m_machine.IsCalibrating(); }
  // The calibration time-out in ms (0: no timer).
  uint32_t CalibrationTimeout() const { return m_machine.Timeout(); }
  // The coefficient of a correction kind (0, 1) and binning (0 to 3); 1 outside the table.
  static double GetOffsetCorrectionCoef(int32_t kind, int32_t binning);

 protected:
  virtual int CalibrateBalance();
  int CheckOffsetRange(uint16_t red, uint16_t green, uint16_t blue);
  // Writes the offsets (zeros while software black balance is on) and stores them as asked for
  // and written. Caller holds m_offsetMutex.
  int WriteRGBOffsetLocked(int16_t red, int16_t green, int16_t blue) ZQ_REQUIRES(m_offsetMutex);
  int SetCorrectedRGBOffset(int16_t red, int16_t green, int16_t blue, int32_t correctionMode);
  int SetBlackBalanceOffsetToFW(uint16_t* words, int32_t bytes);
  int SetBBAreaToFW(uint16_t* words, int32_t bytes);
  int GetBBTargetValue(uint16_t* out, int32_t* bytes);
  // The levels of the area (parameter 43), with software black balance and weights applied.
  int GetBBEvaluation(tagCAM_AREA_AVE_EX* out);
  void GetBBValueAvePixels(tagCAM_AREA_AVE_EX* inOut) const;
  int CheckCall(BalanceOperation operation, int mode);
  // The calibration offset of levels against the head's target, both scaled: the largest level
  // times the correction coefficient, minus the target, as a signed 16-bit value.
  int32_t CalibrationOffset(const tagCAM_AREA_AVE_EX& levels, uint16_t target, int32_t scale) const;
  // Sets the offset on all three channels; an offset out of range fails as a failed calibration.
  int ApplyCalibrationOffset(int16_t offset);

  // The head parameter numbers of the balancer's sensor (set once by the constructors).
  const zq::parts::BlackBalanceParamIds* m_paramIds = &zq::parts::kBlackBalanceParamIds[0];
  // Offsets must lie below this (as unsigned 16-bit values).
  uint16_t m_offsetLimit = 1024;
  CCalibrationMachine m_machine;
  int32_t m_mode = 0;
  tagCAM_RECTANGLE_EX m_region{0, 0, 679, 511};
  tagCAM_LV_CONDITION m_condition{};
  mutable zq::platform::Mutex m_offsetMutex;
  int16_t m_asked[3] ZQ_GUARDED_BY(m_offsetMutex) = {0, 0, 0};
  int16_t m_written[3] ZQ_GUARDED_BY(m_offsetMutex) = {0, 0, 0};
  int32_t m_correctionKind ZQ_GUARDED_BY(m_offsetMutex) = 0;
  int32_t m_lvBinning ZQ_GUARDED_BY(m_offsetMutex) = 0;
  int32_t m_siaBinning ZQ_GUARDED_BY(m_offsetMutex) = 0;
  bool m_swbb ZQ_GUARDED_BY(m_offsetMutex) = false;
  int32_t m_lutKind = 1;
  const uint8_t* m_table8 = nullptr;
  const int16_t* m_table16 = nullptr;
  int32_t m_obCorrection = 0;
  double m_weights[3] = {0.299, 0.587, 0.114};
  bool m_useWeights = false;
};

// ZQ13: offsets up to 4095, default region (0, 0, 1599, 1199), levels from the black-balance
// values of the CIF3 footer record, the area written only when it changed (SetRegion2 always
// writes, ignoring the orientation), and a calibration whose target exceeds the level fails.
class ZQ_EXPORT CBlackBalancerZQ13 : public CFooterRegionPart<CBlackBalancerZQ> {
 public:
  CBlackBalancerZQ13(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record, int32_t acceptCount);

  using CBlackBalancerZQ::CalibrateBalance;
  int AvePixels(int mode, tagCAM_AREA_AVE_EX* average) override;

 protected:
  int CalibrateBalance() override;
  int SetRegionWith(int mode, const tagCAM_RECTANGLE_EX* region, int ignoreOrientation, bool cached) override;
};

// ZQ20, one per sensor channel (sensor 0 colour, 1 monochrome): ZQ13 with the region
// (0, 0, 1359, 1023); the monochrome sensor's area, target and offsets are head parameters of
// its own (kBlackBalanceParamIds by sensor).
class ZQ_EXPORT CBlackBalancerZQ20 : public CBlackBalancerZQ13 {
 public:
  CBlackBalancerZQ20(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record, int32_t acceptCount,
                     int32_t sensor);

  int32_t Sensor() const { return m_sensor; }

 private:
  int32_t m_sensor;
};
