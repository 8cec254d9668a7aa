#pragma once
// The exposure controllers of the PCI-board models:
//   - CExposureControllerZQ40: the monochrome head, with its 600 s shutter table, gained
//     exposure, CCD sensitivity (long exposures up to 60 s) and the AE category parameter;
//   - CExposureControllerZQ10 (and ZQ11, ZQ12 through it): the ZQ10 shutter table;
//   - CExposureControllerZQ11: gained exposure, real exposure limit and custom luminance
//     weights, and the slower step rates (every fifth frame);
//   - CExposureControllerZQ12: the area averages taken from the frame footer record.
//
// Threads: as CExposureControllerZQ.
#include <atomic>
#include <cstdint>

#include "driver/CamTypes.h"
#include "parts/ExposureController.h"
#include "parts/ExposureTime.h"
#include "platform/Export.h"

class ZQ_EXPORT CExposureControllerZQ40 : public CExposureControllerZQ {
 public:
  explicit CExposureControllerZQ40(const tagCAM_PARTS_CONTEXT* context);
  ~CExposureControllerZQ40() override;

  int SetMode(int mode, tagCAM_EXP_MODE expMode) override;
  int SetManualShutterSpeed(int mode, tagCAM_RATIONAL* time) override;
  int SetGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gained) override;
  int GetGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) override;
  int SetCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE sensitivity) override;
  int GetCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE* sensitivity) override;
  int SetAeValueOffset(int mode, int32_t offset) override;
  int SetRealExposureLimit(int mode, tagCAM_RATIONAL* limit) override;
  int GetRealExposureLimit(int mode, tagCAM_RATIONAL* limit) override;
  int SetCustomBWCoefficient(double red, double green, double blue) override;
  int SetAECoefficientUse(int use) override;

  // Limits the exposure to seconds: a longer AE time (automatic modes, after which the AE status
  // is 0) or manual time is set to the limit. Under the exposure mutex.
  int ConditionExposure(uint32_t seconds);

 protected:
  int GetFuncEnable(int32_t functionId, int32_t state) const override;
  int CheckGetISOValue(int32_t iso, uint16_t* code) const override;
  int CheckGetISO(uint16_t code, int32_t* iso) const override;
  int32_t GetAutoPauseWaitCount(int width, int height) const override;
  int TakeManualTimeForAutomatic() override;
  int BeforeModeCommit(int32_t newMode) override;

 private:
  std::atomic<int32_t> m_gainedExposureMode{0};
  std::atomic<int32_t> m_ccdSensitivityMode{0};
  CExposureTimeZQ40BW m_timeTable;
};

class ZQ_EXPORT CExposureControllerZQ10 : public CExposureControllerZQ {
 public:
  explicit CExposureControllerZQ10(const tagCAM_PARTS_CONTEXT* context);
  ~CExposureControllerZQ10() override;

  int SetMode(int mode, tagCAM_EXP_MODE expMode) override;
  int SetManualShutterSpeed(int mode, tagCAM_RATIONAL* time) override;
  // Not on this head: kCAM_NOT_SUPPORTED.
  int SetGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gained) override;
  int GetGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) override;
  int SetCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE sensitivity) override;
  int GetCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE* sensitivity) override;
  // Accepted and ignored.
  int SetAeValueOffset(int mode, int32_t offset) override;
  int SetRealExposureLimit(int mode, tagCAM_RATIONAL* limit) override;
  int GetRealExposureLimit(int mode, tagCAM_RATIONAL* limit) override;
  int SetCustomBWCoefficient(double red, double green, double blue) override;
  int SetAECoefficientUse(int use) override;

 protected:
  int GetFuncEnable(int32_t functionId, int32_t state) const override;
  int CheckGetISOValue(int32_t iso, uint16_t* code) const override;
  int CheckGetISO(uint16_t code, int32_t* iso) const override;
  int32_t GetAutoPauseWaitCount(int width, int height) const override;

 private:
  CExposureTimeZQ10 m_timeTable;
};

class ZQ_EXPORT CExposureControllerZQ11 : public CExposureControllerZQ10 {
 public:
  explicit CExposureControllerZQ11(const tagCAM_PARTS_CONTEXT* context);
  ~CExposureControllerZQ11() override;

  int SetGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gained) override;
  int GetGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) override;
  int SetRealExposureLimit(int mode, tagCAM_RATIONAL* limit) override;
  int GetRealExposureLimit(int mode, tagCAM_RATIONAL* limit) override;
  int SetCustomBWCoefficient(double red, double green, double blue) override;
  int SetAECoefficientUse(int use) override;

 protected:
  int GetAvePixelsData(tagCAM_AREA_AVE_EX* out) override;
  void ResetAEExecCounterAll() override;
  void ResetAEExecCounter(tagCAM_EXP_MODE mode) override;
  int32_t GetAutoPauseWaitCount(int width, int height) const override;
  // With the use flag exactly 1, all three averages become the weighted luminance (0 to 255).
  void ApplyLuminanceWeights(tagCAM_AREA_AVE_EX* averages) const;

  std::atomic<int32_t> m_gainedExposureMode{0};
  std::atomic<double> m_weights[3] = {1.0, 1.0, 1.0};
  std::atomic<int32_t> m_weightUse{0};
};

class ZQ_EXPORT CExposureControllerZQ12 : public CExposureControllerZQ11 {
 public:
  // record: the camera's record of the last live frame (read only, not owned).
  CExposureControllerZQ12(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO* record);
  ~CExposureControllerZQ12() override;

 protected:
  int GetAvePixelsData(tagCAM_AREA_AVE_EX* out) override;

 private:
  const CAM_IMAGE_INFO* m_record;
};
